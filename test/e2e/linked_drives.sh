#!/bin/bash
# Drives V: and W: of the Wine prefix in $WINEPREFIX, each linked to an empty folder of its own
# below $WINEPREFIX/linked-drives: the same files under another drive letter, as `subst` or a
# mapped network drive gives them. Made here, before the tests start, because a link a test
# program made itself through Wine is seen only after a while, and not at all when Wine drops
# the start of the program that makes it.
set -euo pipefail
: "${WINEPREFIX:?linked_drives.sh: WINEPREFIX is not set (tools/wineenv.sh sets it)}"
dir="$WINEPREFIX/linked-drives"
case "${1:-}" in
up)
  for letter in v w; do
    mkdir -p "$dir/$letter"
    ln -sfn "$dir/$letter" "$WINEPREFIX/dosdevices/$letter:"
  done
  ;;
down)
  for letter in v w; do rm -f "$WINEPREFIX/dosdevices/$letter:"; done
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 up|down" >&2
  exit 2
  ;;
esac
