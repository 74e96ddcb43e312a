#!/usr/bin/env bash
# zelk run: arguments arrive unchanged, input and output are relayed, the exit
# status is the child's, and --split shows the library's argument splitting.
# Usage: run.sh ZELK_BINARY
set -euo pipefail
zelk=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
source "$(dirname "$0")/testlib.bash"

# Arguments with blanks, quotes, backslashes and non-ASCII text reach the child.
out=$("$zelk" run printf '[%s]' 'a b' 'say "hi"' 'back\slash\' 'grün' '')
expect "arguments" '[a b][say "hi"][back\slash\][grün][]' "$out"
# Drive form and native form name the same program.
expect "drive form" "x" "$("$zelk" run 'C:\bin\echo' x)"
expect "native form" "x" "$("$zelk" run /bin/echo x)"

# Input to end of file, output and standard error, more than a pipe holds.
expect "relay" 200000 "$(seq 1 200000 | "$zelk" run cat | wc -l | tr -d ' ')"
expect "stderr" "err" "$("$zelk" run sh -c 'echo err >&2' 2>/dev/null)"

# Exit status: the child's, 128 + N for signal N, 127 when nothing launches.
set +e
"$zelk" run sh -c 'exit 7'; expect "exit status" 7 $?
"$zelk" run sh -c 'kill -TERM $$'; expect "signal" 143 $?
"$zelk" run /nonexistent/program 2>/dev/null; expect "missing program" 127 $?
"$zelk" run 2>/dev/null; expect "usage" 2 $?
"$zelk" run --split 2>/dev/null; expect "split usage" 2 $?
set -e

# The library's splitting rules.
expect "split" $'a\nb c\nd e\nab"c\nd"' "$("$zelk" run --split "a \"b c\" 'd e' ab\"c d\"")"
expect "split empty" "" "$("$zelk" run --split "\"\" ''")"
"$zelk" run --help | grep -q 'usage: zelk run' || fail "--help"
# After PROGRAM, --help belongs to the program.
expect "help passed on" "--help" "$("$zelk" run /bin/sh -c 'printf "%s\n" "$0"' --help)"

((failures == 0)) && echo "zelk run: all checks passed"
exit $((failures > 0))
