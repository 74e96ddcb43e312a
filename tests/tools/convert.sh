#!/usr/bin/env bash
# Tests of 'zelk convert' against the built binary ($1). Inputs and expected
# outputs are printf formats (\xHH for a byte); outputs are compared byte for byte.
set -euo pipefail

zelk=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/testlib.bash"

# expect NAME INPUT EXPECTED_OUTPUT EXPECTED_STATUS ARGS...
# Runs 'zelk convert ARGS' on INPUT; a failing status must come with a message
# on standard error and nothing on standard output.
expect() {
  local name=$1 input=$2 want=$3 status=$4
  shift 4
  local rc=0
  printf "$input" | "$zelk" convert "$@" >"$dir/out" 2>"$dir/err" || rc=$?
  printf "$want" >"$dir/want"
  if ! cmp -s "$dir/out" "$dir/want"; then
    fail "$name: output [$(od -An -tx1 "$dir/out")] wanted [$(od -An -tx1 "$dir/want")]"
  fi
  if [ "$rc" -ne "$status" ]; then
    fail "$name: exit status $rc, wanted $status ($(cat "$dir/err"))"
  fi
  if [ "$status" -ne 0 ] && ! grep -q '^zelk convert: ' "$dir/err"; then
    fail "$name: no message on standard error"
  fi
  if [ "$status" -eq 0 ] && [ -s "$dir/err" ]; then
    fail "$name: unexpected message: $(cat "$dir/err")"
  fi
}

# roundtrip NAME TEXT ENC: UTF-8 TEXT to ENC and back gives TEXT again.
roundtrip() {
  local name=$1 text=$2 enc=$3
  printf "$text" >"$dir/text"
  if ! "$zelk" convert --from utf-8 --to "$enc" "$dir/text" >"$dir/mid" ||
     ! "$zelk" convert --from "$enc" --to utf-8 <"$dir/mid" >"$dir/back" ||
     ! cmp -s "$dir/text" "$dir/back"; then
    fail "$name: round trip through $enc gave [$(od -An -tx1 "$dir/back")]"
  fi
}

# Conversions with known bytes.
expect "utf-8 to utf-16le"      'h\xc3\xa9!' 'h\x00\xe9\x00!\x00' 0 --from utf-8 --to utf-16le
expect "utf-16be pair to utf-8" '\xd8\x3d\xde\x00' '\xf0\x9f\x98\x80' 0 --from utf-16be --to utf-8
expect "utf-16le pair to utf-8" '\x3d\xd8\x00\xde' '\xf0\x9f\x98\x80' 0 --from utf-16le --to utf-8
expect "utf-8 to utf-32"        'a\xf0\x9f\x98\x80' 'a\x00\x00\x00\x00\xf6\x01\x00' 0 --from utf-8 --to utf-32
expect "upper-case names, = form" 'ok' 'o\x00k\x00' 0 --from=UTF-8 --to=UTF-16LE
expect "empty input"            '' '' 0 --from utf-8 --to utf-32

# The byte-order mark: written in machine order (little-endian here), read in
# either order, machine order without one.
expect "utf-16 output has a mark" 'A' '\xff\xfeA\x00' 0 --from utf-8 --to utf-16
expect "utf-16 input FE FF"       '\xfe\xff\x00A\x00B' 'AB' 0 --from utf-16 --to utf-8
expect "utf-16 input FF FE"       '\xff\xfeA\x00B\x00' 'AB' 0 --from utf-16 --to utf-8
expect "utf-16 input without mark" 'A\x00' 'A' 0 --from utf-16 --to utf-8

# Characters the target cannot represent become "?".
expect "ascii output"           'caf\xc3\xa9' 'caf?' 0 --from utf-8 --to ascii
expect "ascii input 0x80+"      'caf\xe9' 'caf?' 0 --from ascii --to utf-8
expect "above U+10FFFF to utf-16" '\x00\x00\x11\x00' '?\x00' 0 --from utf-32 --to utf-16le

roundtrip "cyrillic" '\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82' utf-16be
roundtrip "cjk"      '\xe6\xbc\xa2\xe5\xad\x97' utf-16
roundtrip "emoji"    '\xf0\x9f\x98\x80\xf0\x9f\x8e\x89' utf-32
roundtrip "mixed"    'a\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80' utf-16le

# Input that cannot be converted: status 1, a message, nothing written.
expect "lone low surrogate"     '\x00\xdc' '' 1 --from utf-16le --to utf-8
expect "lone high surrogate"    'a\x00\x00\xd8b\x00' '' 1 --from utf-16le --to utf-8
expect "cut-off utf-16 unit"    'a\x00b' '' 1 --from utf-16le --to utf-8
expect "cut-off utf-8 sequence" 'ab\xe2\x82' '' 1 --from utf-8 --to utf-16le
expect "cut-off utf-8 to utf-8" 'ab\xe2\x82' '' 1 --from utf-8 --to utf-8
expect "cut-off utf-32 unit"    'a\x00\x00\x00b' '' 1 --from utf-32 --to utf-8
expect "NUL character"          'a\x00\x00\x00b\x00' '' 1 --from utf-16le --to utf-8
expect "long-form NUL in utf-8" 'a\xc0\x80b' '' 1 --from utf-8 --to utf-16le
expect "surrogate to utf-16"    '\x00\xd8\x00\x00' '' 1 --from utf-32 --to utf-16le
expect "missing file"           '' '' 1 --from utf-8 --to utf-8 "$dir/no-such-file"

# A failed write is a failure, not a success.
if [ -w /dev/full ]; then
  rc=0
  printf 'abc' | "$zelk" convert --from utf-8 --to utf-16le >/dev/full 2>"$dir/err" || rc=$?
  [ "$rc" -eq 1 ] && [ -s "$dir/err" ] || fail "write to a full device: exit status $rc"
fi

# Usage errors: status 2.
expect "unknown encoding"       'x' '' 2 --from latin-1 --to utf-8
expect "missing --to"           'x' '' 2 --from utf-8
expect "extra argument"         'x' '' 2 --from utf-8 --to utf-8 a b
expect "unknown option"         'x' '' 2 --from utf-8 --to utf-8 --fast
expect "option without value"   'x' '' 2 --from utf-8 --to

# --help describes the command on standard output and succeeds.
rc=0
"$zelk" convert --help >"$dir/help" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "--help: exit status $rc"
for word in ascii utf-8 utf-16 utf-16be utf-16le utf-32 '"?"' 'Exit status'; do
  grep -qF -- "$word" "$dir/help" || fail "--help does not mention $word"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all zelk convert tests passed"
