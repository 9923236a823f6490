# Sourced by the shell checks of the component and package tiers.
failures=0

# fail TEXT...: says what failed and counts it; the check ends non-zero when any did.
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# win PATH: the path as a Windows program under Wine sees it, on the Z: drive.
win() { printf 'Z:%s' "${1//\//\\}"; }
