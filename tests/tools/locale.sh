#!/usr/bin/env bash
# zelk locale: the user's default from the POSIX locale variables and what
# names normalise to. Usage: locale.sh ZELK_BINARY
set -euo pipefail
zelk=$1
unset LC_ALL LC_MESSAGES LANG

source "$(dirname "$0")/testlib.bash"

# expect "VARIABLES" LINE...: zelk locale with the names of the lines prints them.
check() {
  local vars=$1 names=() expected
  shift
  expected=$(printf '%s\n' "$@")
  for line in "${@:2}"; do names+=("${line%%: *}"); done
  local got
  got=$(env $vars "$zelk" locale "${names[@]}")
  [[ $got == "$expected" ]] || fail "with '$vars': got"$'\n'"$got"$'\n'"expected"$'\n'"$expected"
}

check "LANG=C" "default: en_US (directory en-US)"
check "LANG=de_DE.UTF-8" "default: de_DE (directory de-DE)" \
  "de-de: de_DE (directory de-DE)" \
  "DE_de: de_DE (directory de-DE)" \
  "pt-br: pt_BR (directory pt-BR)" \
  "en-GB: en_GB, not supported (directory de-DE)" \
  "deu: de_DE (directory de-DE)" \
  "xyz: en_US (directory en-US)" \
  "de_DE.UTF-8: (none) (directory de-DE)"
check "LC_ALL=nl_NL.UTF-8 LANG=de_DE" "default: nl_NL (directory nl-NL)" \
  "fr_FR: fr_FR (directory fr-FR)" "sv_SE: sv_SE, not supported (directory nl-NL)"
check "LC_MESSAGES=ja_JP LANG=de_DE" "default: ja_JP (directory ja-JP)"

help=$("$zelk" locale --help) || fail "--help exited non-zero"
grep -q 'LC_MESSAGES' <<<"$help" || fail "--help does not name the variables"
"$zelk" --help | grep -q '^  locale ' || fail "zelk --help does not list locale"

exit $((failures > 0))
