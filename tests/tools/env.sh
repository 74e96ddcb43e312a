#!/usr/bin/env bash
# zelk env: the custom environment's variable, file and status (with the reason
# of a failed read), and the locations resolved with and without one.
# Usage: env.sh ZELK_BINARY
set -euo pipefail
zelk=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
root=$(cd "$root" && pwd -P)
croot="C:${root//\//\\}"   # the scratch root in drive form
unset VELTRANE_ZELK_THINCLIENT_ENV VELTRANE_ZELK_CUSTOM_ENV ZELK_PORT_REGISTRY \
  ZELK_PORT_NO_KNOWN_FOLDER_PATH LC_ALL LC_MESSAGES LANG
export ZELK_PORT_COMMON_FILES=$root/common ZELK_PORT_COMMON_APPDATA=$root/data \
  ZELK_PORT_LOCAL_APPDATA=$root/local

source "$(dirname "$0")/testlib.bash"

# expect OUTPUT FIELD VALUE...: OUTPUT has the line "FIELD: VALUE".
expect() {
  local out=$1
  shift
  while (($#)); do
    local got
    got=$(sed -n "s/^$1: //p" <<<"$out")
    [[ $got == "$2" ]] || fail "$1 is '$got', expected '$2'"
    shift 2
  done
}

cs="$croot\\common\\Veltrane Shared\\Zelk\\R10\\"
pd="$croot\\data\\Veltrane\\Zelk\\"
out=$("$zelk" env --locale fr-fr)
expect "$out" 'custom environment' 'not in force' variable '(none)' file '(none)' \
  status '1 no custom environment' 'thin client' no locale fr-fr \
  ZELK_COMMON_BIN "$cs" ZELK_COMMON_LOCALIZED_DATA "${cs}fr-FR\\" ZELK_LOG_FILE "${pd}R10\\" \
  ZELK_ASR_FILE "${pd}ASR\\" ZELK_PIT_FILE "$pd" ZELK_USER_SETTINGS_FILE "$croot\\local\\Veltrane\\Zelk\\" \
  ZELK_APPLICATION_RESOURCE '(none)' 'local user data' "$croot\\local\\Veltrane\\Zelk\\"
[[ $(grep -c '^ZELK_' <<<"$out") == 13 ]] || fail "expected 13 location lines"
out=$("$zelk" env)
expect "$out" locale '(none)' ZELK_COMMON_LOCALIZED_DATA "$cs"

# The registry file gives the common-files directory.
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"CommonFilesDir"="D:\\\\Common"\r\n' \
  >"$root/registry.reg"
out=$(ZELK_PORT_REGISTRY=$root/registry.reg "$zelk" env)
expect "$out" ZELK_COMMON_BIN 'D:\Common\Veltrane Shared\Zelk\R10\'

# A custom environment in force replaces every default.
cat >"$root/custom.xml" <<'XML'
<?xml version="1.0"?>
<ZELKCUSTOMENV>
  <PLATFORM OS="Windows">
    <KEY ID="ZELK_COMMON_BIN_LOCATION"><STRING>$ZT_ROOT\bin</STRING></KEY>
    <KEY ID="ZELK_WEBDEPOT_FILE_LOCATION"><STRING>D:/depot</STRING></KEY>
    <KEY ID="ZELK_APPLICATION_ERROR_LOG_FILE"><STRING>D:\logs\app.log</STRING></KEY>
  </PLATFORM>
</ZELKCUSTOMENV>
XML
out=$(ZT_ROOT='E:\root' VELTRANE_ZELK_THINCLIENT_ENV="$croot\\custom.xml" "$zelk" env --locale de_DE)
expect "$out" 'custom environment' 'in force' variable VELTRANE_ZELK_THINCLIENT_ENV \
  file "$croot\\custom.xml" status '0 read' 'thin client' yes \
  ZELK_COMMON_BIN 'E:\root\bin\' ZELK_WEBDEPOT_FILE 'D:/depot/de-DE/' ZELK_LOG_FILE '(none)' \
  ZELK_APPLICATION_ERROR_LOG 'D:\logs\app.log'

# Failed reads and their reasons.
mkdir "$root/dir.xml"
mkfifo "$root/fifo.xml"
printf '<ZELKCUSTOMENV>\n<PLATFORM>\n</ZELKCUSTOMENV>\n' >"$root/bad.xml"
head -c $((16 * 1024 * 1024 + 1)) /dev/zero | tr '\0' ' ' >"$root/big.xml"
for case in "missing.xml|missing" "dir.xml|not a regular file" "fifo.xml|not a regular file" \
  "big.xml|too large" "bad.xml|not well-formed at line 3"; do
  file=${case%%|*} reason=${case#*|}
  out=$(VELTRANE_ZELK_CUSTOM_ENV="$croot\\$file" "$zelk" env)
  expect "$out" 'custom environment' 'not in force' variable VELTRANE_ZELK_CUSTOM_ENV \
    status "3 custom environment file failed: $reason" ZELK_PIT_FILE "$pd"
done
out=$(VELTRANE_ZELK_THINCLIENT_ENV="$croot\\missing.xml" VELTRANE_ZELK_CUSTOM_ENV="$croot\\custom.xml" "$zelk" env)
expect "$out" variable VELTRANE_ZELK_THINCLIENT_ENV status '2 thin-client file failed: missing'

help=$("$zelk" env --help) || fail "--help exited non-zero"
grep -q 'not well-formed' <<<"$help" || fail "--help does not describe the reasons"
"$zelk" --help | grep -q '^  env ' || fail "zelk --help does not list env"
for args in "env frob" "env --locale"; do
  rc=0
  # shellcheck disable=SC2086
  "$zelk" $args >/dev/null 2>&1 || rc=$?
  [[ $rc == 2 ]] || fail "zelk $args exited $rc, expected 2"
done

exit $((failures > 0))
