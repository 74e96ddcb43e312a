#!/usr/bin/env bash
# Output that cannot be written is a failure for every zelk command and for
# every --help: standard output on a full device or closed, the command must
# exit 1 with a message on standard error, not 0. A new subcommand adds its
# rows to the table. Usage: output.sh ZELK_BINARY
set -euo pipefail
zelk=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'abc' >"$dir/in.txt"
printf '<ZelkSettings><Section Name="A"><Data Key="x">1</Data></Section></ZelkSettings>' >"$dir/s.xml"

source "$(dirname "$0")/testlib.bash"

# Each row: the message prefix, then the arguments.
cases=(
  "zelk:--help"
  "zelk:-h"
  "zelk convert:convert --help"
  "zelk convert:convert --from utf-8 --to utf-16le $dir/in.txt"
  "zelk path:path --help"
  "zelk path:path info --help"
  "zelk path:path info C:/tmp"
  "zelk path:path info C:/tmp C:/ D:/x"
  "zelk env:env"
  "zelk env:env --locale de_DE"
  "zelk locale:locale"
  "zelk locale:locale de-de DEU xx"
  "zelk run:run --split a"
  "zelk run:run /bin/echo relayed"
  "zelk lock:lock zelk-output-test -- /bin/echo held"
  "zelk settings:settings $dir/s.xml"
  "zelk settings:settings $dir/s.xml get A x"
)

# Every command that zelk --help lists is checked with --help at least.
listed=0
while read -r name _; do
  cases+=("zelk $name:$name --help")
  listed=$((listed + 1))
done < <("$zelk" --help | sed -n '/^commands:/,/^$/s/^  //p')
[[ $listed -ge 2 ]] || fail "zelk --help lists $listed commands"

for row in "${cases[@]}"; do
  prefix=${row%%:*}
  read -ra args <<<"${row#*:}"
  # The command works with a good standard output ...
  rc=0
  "$zelk" "${args[@]}" >"$dir/out" 2>"$dir/err" || rc=$?
  [[ $rc == 0 && -s $dir/out ]] || fail "zelk ${args[*]}: exit status $rc or no output"
  # ... and fails, saying so, when it cannot write it.
  for target in full closed; do
    rc=0
    if [[ $target == full ]]; then
      [[ -w /dev/full ]] || continue
      "$zelk" "${args[@]}" >/dev/full 2>"$dir/err" || rc=$?
    else
      "$zelk" "${args[@]}" >&- 2>"$dir/err" || rc=$?
    fi
    [[ $rc == 1 ]] || fail "zelk ${args[*]} with standard output $target: exit status $rc"
    grep -q "^$prefix: cannot write the output: " "$dir/err" ||
      fail "zelk ${args[*]} with standard output $target: message '$(cat "$dir/err")'"
  done
done

# Closed standard error as well: the status still tells.
rc=0
"$zelk" path info C:/tmp >&- 2>&- || rc=$?
[[ $rc == 1 ]] || fail "both outputs closed: exit status $rc"

exit $((failures > 0))
