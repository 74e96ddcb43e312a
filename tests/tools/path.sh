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

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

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
    [[ $got == "$2" ]] || fail "'$path': $1 is '$got', expected '$2'"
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

exit $((failures > 0))
