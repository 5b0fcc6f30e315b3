#!/usr/bin/env bash
# Runs a command with a desktop keyring of its own: a session bus
# (dbus-run-session) with gnome-keyring-daemon unlocked by a test password,
# its keyrings in a scratch folder, TOLVANE_TEST_KEYRING=1 set. Exits 77
# with the reason on standard output when such a keyring cannot start (the
# test counts as skipped).
#
#   login/tests/with_keyring.sh COMMAND [ARGUMENTS...]
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p -m 0700 "$scratch/data" "$scratch/runtime"
export XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/runtime TOLVANE_TEST_KEYRING=1
exec dbus-run-session -- bash -c '
  printf "test password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 ||
    { echo "skipped: gnome-keyring-daemon did not start"; exit 77; }
  printf probe | secret-tool store --label=probe tolvane-test probe 2>/dev/null ||
    { echo "skipped: the keyring does not answer"; exit 77; }
  secret-tool clear tolvane-test probe
  exec "$@"
' with_keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
