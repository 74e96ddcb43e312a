#!/usr/bin/env bash
# zelk lock: runs a command under a named mutex, excludes a second zelk lock
# (and gives up after -w), passes the command's status, and takes over a mutex
# whose holder was killed. Usage: lock.sh ZELK_BINARY
set -euo pipefail
zelk=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
export ZELK_PORT_MUTEX_PREFIX="zelktools.$$"
scratch=$(mktemp -d)
cleanup() {
  rm -rf "$scratch"
  rm -f /dev/shm/"$ZELK_PORT_MUTEX_PREFIX".*
}
trap cleanup EXIT
source "$(dirname "$0")/testlib.bash"

expect "runs the command" "inside" "$("$zelk" lock name -- echo inside)"
set +e
"$zelk" lock name -- sh -c 'exit 9'; expect "command status" 9 $?
"$zelk" lock name -- /nonexistent 2>/dev/null; expect "missing command" 127 $?
"$zelk" lock name 2>/dev/null; expect "no command" 2 $?
"$zelk" lock name -w x -- true 2>/dev/null; expect "bad -w" 2 $?
"$zelk" lock 'a\b' -- true 2>/dev/null; expect "refused name" 2 $?
set -e

# A holder in the background: -w gives up with status 1 and a message; without
# -w the second waits until the holder is done.
"$zelk" lock held -- sh -c "touch '$scratch/in'; sleep 1" &
holder=$!
for _ in $(seq 100); do [[ -e $scratch/in ]] && break; sleep 0.05; done
set +e
msg=$("$zelk" lock held -w 200 -- echo never 2>&1); expect "-w status" 1 $?
set -e
[[ $msg == *"still held"* ]] || fail "-w message: '$msg'"
expect "-w 0 while held" "1" "$("$zelk" lock held -w 0 -- true 2>/dev/null; echo $?)"
expect "waits for the holder" "after" "$("$zelk" lock held -- echo after)"
wait "$holder"

# Exclusion: 4 scripts adding one to a file 50 times each, under the mutex.
echo 0 >"$scratch/count"
for _ in 1 2 3 4; do
  (for _ in $(seq 50); do
    "$zelk" lock counter -- sh -c "n=\$(cat '$scratch/count'); echo \$((n + 1)) >'$scratch/count'"
  done) &
done
wait
expect "exact count" 200 "$(cat "$scratch/count")"

# A holder killed with SIGKILL: the next zelk lock gets the mutex.
rm -f "$scratch/in"
"$zelk" lock killed -- sh -c "echo \$\$ >'$scratch/command.pid'; touch '$scratch/in'; exec sleep 30" &
holder=$!
for _ in $(seq 100); do [[ -e $scratch/in ]] && break; sleep 0.05; done
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
expect "after a killed holder" "mine" "$("$zelk" lock killed -w 5000 -- echo mine)"
kill -KILL "$(cat "$scratch/command.pid")" 2>/dev/null || true  # the orphaned command

"$zelk" lock --help | grep -q 'usage: zelk lock' || fail "--help"
# After --, --help belongs to the command.
expect "help passed on" "--help" "$("$zelk" lock zelk-help-test -- /bin/sh -c 'printf "%s\n" "$0"' --help)"
((failures == 0)) && echo "zelk lock: all checks passed"
exit $((failures > 0))
