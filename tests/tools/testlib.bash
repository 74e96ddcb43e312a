# testlib.bash - what the zelk tool scripts share (sourced, not a test itself):
# a failure counter, and the comparison of an actual result with the expected
# (a script with a comparison of its own defines its expect after sourcing).
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # expect DESCRIPTION EXPECTED ACTUAL
  [[ $3 == "$2" ]] || fail "$1: got '$3', expected '$2'"
}
