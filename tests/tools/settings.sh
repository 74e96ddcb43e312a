#!/usr/bin/env bash
# zelk settings: lists, gets, sets and removes values through the settings
# store; a set merges with what others saved; missing values, malformed files
# and refused names fail with a message and status 1; --shared gives mode 0666.
# Usage: settings.sh ZELK_BINARY
set -euo pipefail
zelk=$1
export ZELK_PORT_MUTEX_PREFIX="zelktools.settings.$$"
dir=$(mktemp -d)
cleanup() { rm -rf "$dir" /dev/shm/"$ZELK_PORT_MUTEX_PREFIX".*; }
trap cleanup EXIT
source "$(dirname "$0")/testlib.bash"
status() {  # status COMMAND...: the exit status, output discarded
  local rc=0
  "$@" >/dev/null 2>"$dir/err" || rc=$?
  echo "$rc"
}
f=$dir/app.xml

# set creates the file (and its directory); get and the listing read it back.
"$zelk" settings "$dir/sub/new.xml" set A x 1
expect "set makes the directory" "1" "$("$zelk" settings "$dir/sub/new.xml" get A x)"
"$zelk" settings "$f" set Window Width 640
"$zelk" settings "$f" set Window Title 'My  App'
"$zelk" settings "$f" set Paths Home 'C:\Users\me'
expect "get" "640" "$("$zelk" settings "$f" get Window Width)"
expect "white space is condensed" "My App" "$("$zelk" settings "$f" get Window Title)"
expect "listing" $'[Window]\nTitle = My App\nWidth = 640\n\n[Paths]\nHome = C:\\Users\\me' "$("$zelk" settings "$f")"
expect "file bytes" '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<ZelkSettings>
    <Section Name="Window">
        <Data Key="Width">640</Data>
        <Data Key="Title">My App</Data>
    </Section>
    <Section Name="Paths">
        <Data Key="Home">C:\Users\me</Data>
    </Section>
</ZelkSettings>' "$(cat "$f")"
# Control characters are shown escaped.
"$zelk" settings "$f" set Odd tab $'a\tb'
expect "escaped value" '"a\tb"' "$("$zelk" settings "$f" get Odd tab)"

# A set merges with what another store saved meanwhile.
"$zelk" settings "$f" set Window Height 480 &
"$zelk" settings "$f" set Window Depth 24 &
wait
expect "both parallel sets kept" "480 24" "$("$zelk" settings "$f" get Window Height) $("$zelk" settings "$f" get Window Depth)"

# remove and remove-section.
"$zelk" settings "$f" remove Window Depth
expect "removed value" 1 "$(status "$zelk" settings "$f" get Window Depth)"
grep -q "no value Window/Depth" "$dir/err" || fail "missing value message: $(cat "$dir/err")"
"$zelk" settings "$f" remove-section Odd
expect "removed section" "" "$("$zelk" settings "$f" | grep -F '[Odd]' || true)"

# Failures: status 1 with a message.
expect "remove of a missing value" 1 "$(status "$zelk" settings "$f" remove Window Nothing)"
expect "refused name" 1 "$(status "$zelk" settings "$f" set 'a/b' x 1)"
grep -q "refused" "$dir/err" || fail "refused message: $(cat "$dir/err")"
expect "empty value" 1 "$(status "$zelk" settings "$f" set A x '')"
expect "missing file" 1 "$(status "$zelk" settings "$dir/none.xml")"
grep -q "no such file" "$dir/err" || fail "missing file message: $(cat "$dir/err")"
printf '<ZelkSettings><Section Name="A">' >"$dir/bad.xml"
expect "malformed file" 1 "$(status "$zelk" settings "$dir/bad.xml" get A x)"
grep -q "not well-formed" "$dir/err" || fail "malformed message: $(cat "$dir/err")"
expect "set on a malformed file" 1 "$(status "$zelk" settings "$dir/bad.xml" set A x 1)"
expect "malformed file untouched" '<ZelkSettings><Section Name="A">' "$(cat "$dir/bad.xml")"
mkdir "$dir/adir"
expect "a directory" 1 "$(status "$zelk" settings "$dir/adir")"
"$zelk" settings "$dir/one.xml" set A x 1
expect "removing the last value is not saved" 1 "$(status "$zelk" settings "$dir/one.xml" remove A x)"
expect "last value kept" "1" "$("$zelk" settings "$dir/one.xml" get A x)"

# Usage errors: status 2.
expect "no file" 2 "$(status "$zelk" settings)"
expect "unknown action" 2 "$(status "$zelk" settings "$f" frob)"
expect "get without name" 2 "$(status "$zelk" settings "$f" get A)"
expect "set without value" 2 "$(status "$zelk" settings "$f" set A x)"

# --shared: mode 0666 whatever the umask; without it the umask's mode.
(umask 077 && "$zelk" settings --shared "$dir/shared.xml" set A x 1)
expect "shared mode" 666 "$(stat -c %a "$dir/shared.xml")"
(umask 077 && "$zelk" settings "$dir/private.xml" set A x 1)
expect "umask mode" 600 "$(stat -c %a "$dir/private.xml")"

exit $((failures > 0))
