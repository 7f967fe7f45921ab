#!/usr/bin/env bash
# Runs the quick suite (ctest --preset host -LE long) from a copy of this checkout inside a
# folder only its owner may enter, as a root user's clone in their home (/root) lies: the
# tests that drop to nobody must find what they run all the same.
#   private_clone.sh [KEEP_DIR]   KEEP_DIR: where to make the private folder (default: the
#                                 system's temporary folder); it is removed when all pass
# The copy is this checkout's commit with its uncommitted files laid over it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
private=$(mktemp -d --tmpdir="${1:-${TMPDIR:-/tmp}}" roi-private-XXXXXX)
chmod 0700 "$private"
/usr/bin/python3 - "$root" "$private/checkout" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + "/tests/reproducible")
from check_reproducible import second_checkout
second_checkout(sys.argv[1], sys.argv[2])
PY
cd "$private/checkout"
status=0
{ cmake --preset host >/dev/null && cmake --build --preset host >/dev/null &&
  ctest --preset host -LE long; } || status=$?
if [[ $status == 0 ]]; then
  rm -rf "$private"
else
  echo "private_clone: FAILED (status $status); the copy is kept in $private" >&2
fi
exit $status
