#!/usr/bin/env bash
# zelk path info: the fields it prints for files, directories and missing paths
# on drive C and on a drive D mapped through ZELK_PORT_DRIVES, and its usage
# errors. Usage: path.sh ZELK_BINARY
set -euo pipefail
zelk=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
root=$(cd "$root" && pwd -P)
mkdir -p "$root/c/dir.d" "$root/d/sub"
printf 'hello' >"$root/c/f.txt"
export ZELK_PORT_DRIVES="D=$root/d"
croot="C:${root//\//\\}"   # the scratch root in drive form

source "$(dirname "$0")/testlib.bash"

# expect PATH FIELD VALUE...: zelk path info PATH prints "FIELD: VALUE".
expect() {
  local path=$1 out
  shift
  if ! out=$("$zelk" path info "$path"); then
    fail "zelk path info '$path' exited non-zero"
    return
  fi
  while (($#)); do
    local got
    got=$(sed -n "s/^$1: *//p" <<<"$out")
    [[ $got == "$2" ]] || fail "'${path:0:80}': $1 is '${got:0:80}', expected '${2:0:80}'"
    shift 2
  done
}

expect "C:${root}/c/f.txt" \
  path "$croot\\c\\f.txt" directory "$croot\\c" 'base name' f.txt extension txt \
  absolute yes 'absolute form' "$croot\\c\\f.txt" exists yes kind file size 5 \
  readable yes writable yes native "$root/c/f.txt"
expect 'D:\sub' \
  directory 'D:' extension '(none)' exists yes kind directory size 0 native "$root/d/sub"
expect 'D:/sub/new/x.tar.gz' \
  path 'D:\sub\new\x.tar.gz' extension gz exists no kind none size 0 readable no \
  writable no native "$root/d/sub/new/x.tar.gz"
expect "$croot\\c\\dir.d\\file" extension '(none)' exists no native "$root/c/dir.d/file"
expect 'Q:\x' absolute yes exists no kind none native '(none)'
expect '\\server\share' absolute no exists no native '(none)'

# Relative paths: the absolute form joins the working directory; the native
# path is resolved the way the library resolves it.
(
  cd "$root/c"
  expect 'f.txt' directory '(none)' absolute no 'absolute form' "$croot\\c\\f.txt" \
    kind file native "$root/c/f.txt"
  expect 'dir.d/missing' path 'dir.d\missing' 'absolute form' "$croot\\c\\dir.d\\missing" \
    native "$root/c/dir.d/missing"
  exit "$failures"
) || failures=$((failures + $?))

# Control characters are printed escaped, inside double quotes, so that a path
# cannot forge lines: the block keeps its twelve lines and its one "exists".
out=$("$zelk" path info $'C:/tmp/x\nexists: yes')
[[ $(wc -l <<<"$out") == 12 ]] || fail "a line feed in a path changed the number of lines"
[[ $(grep -c '^exists:' <<<"$out") == 1 ]] || fail "a line feed in a path forged an exists line"
expect $'C:/tmp/x\nexists: yes' path '"C:\\tmp\\x\nexists: yes"' exists no
printf 'x' >"$root/c/new"$'\n'"line"
expect "$croot\\c\\new"$'\n'"line" exists yes kind file native "\"$root/c/new\\nline\""
expect $'tab\there' path '"tab\there"'
expect $'C:\\a\x7f\xc2\x9b' path '"C:\\a\x7F\xC2\x9B"'
# Bytes outside well-formed UTF-8 are escaped too (a lone 0x9B is a control on
# a terminal that reads bytes singly); well-formed text is printed as it is.
expect $'C:\\caf\xc3\xa9\xe2\x82\xac' path $'C:\\caf\xc3\xa9\xe2\x82\xac'
expect $'C:\\x\x9b[31m' path '"C:\\x\x9B[31m"'
expect $'C:\\cut\xe2\x82' path '"C:\\cut\xE2\x82"' 'base name' '"cut\xE2\x82"'
expect $'C:\\sur\xed\xa0\x80' path '"C:\\sur\xED\xA0\x80"'
expect '"quoted' path '"\"quoted"' 'base name' '"\"quoted"'
expect 'C:\plain"quote' path 'C:\plain"quote'

# Long paths: many components below a missing directory, many separators (a
# native name longer than the system takes, so it does not exist, but the walk
# still reaches the root), and many components that are all entered. Each must
# finish well inside the test's timeout: the native path is found in one walk.
many=a$(printf '\\a%.0s' {1..33000})
expect "$croot\\c\\$many" exists no native "$root/c/${many//\\//}"
expect "C:$(printf '/%.0s' {1..100000})" exists no native /
expect "C:$(printf '\\..%.0s' {1..1300})\\tmp" exists yes kind directory native /tmp

# "--" ends the options, so a path may be called --help.
out=$("$zelk" path info -- --help) || fail "path info -- --help exited non-zero"
grep -qx 'path:          --help' <<<"$out" || fail "path info -- --help did not show the path --help"

blocks=$("$zelk" path info 'D:\sub' 'Q:\x' | grep -c '^path:' || true)
[[ $blocks == 2 ]] || fail "two paths gave $blocks blocks"

help=$("$zelk" path info --help) || fail "--help exited non-zero"
grep -q 'native:' <<<"$help" || fail "--help does not describe the native field"
"$zelk" --help | grep -q '^  path ' || fail "zelk --help does not list path"

for args in "path" "path frob x" "path info"; do
  rc=0
  # shellcheck disable=SC2086
  "$zelk" $args >/dev/null 2>&1 || rc=$?
  [[ $rc == 2 ]] || fail "zelk $args exited $rc, expected 2"
done

# Arguments quoted in messages are escaped as well: one message stays three lines.
rc=0
err=$("$zelk" path $'frob\nzelk path: done' 2>&1 >/dev/null) || rc=$?
[[ $rc == 2 && $(wc -l <<<"$err") == 3 ]] || fail "a line feed in an argument forged a message line"
grep -qF "unknown subcommand '\"frob\\nzelk path: done\"'" <<<"$err" ||
  fail "the unknown subcommand is not shown escaped: $err"

exit $((failures > 0))
