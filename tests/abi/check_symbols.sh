#!/usr/bin/env bash
# Compares the dynamic symbols that a shared library defines with the expected
# list: the union of the *.txt files in a folder, one demangled name per line
# (blank lines and lines starting with # are ignored). Prints both differences.
set -euo pipefail
lib=$1
dir=$2
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT

cat "$dir"/*.txt | sed -e 's/[[:space:]]*$//' | grep -v -e '^$' -e '^#' | LC_ALL=C sort -u >"$expected"
# Defined dynamic symbols, demangled, without the loader's own entries and
# without the ODR indicators that AddressSanitizer adds for exported variables.
nm -D --defined-only -C "$lib" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' |
  grep -v -x -e '_init' -e '_fini' -e '_edata' -e '_end' -e '__bss_start' -e '__odr_asan\..*' |
  LC_ALL=C sort -u >"$actual"

if ! diff -u "$expected" "$actual" >/dev/null; then
  echo "exported symbols differ from the expected list"
  echo "--- missing (expected, not exported):"
  LC_ALL=C comm -23 "$expected" "$actual"
  echo "--- unexpected (exported, not expected):"
  LC_ALL=C comm -13 "$expected" "$actual"
  exit 1
fi
echo "exported symbols: $(wc -l <"$actual") as expected"
