#!/bin/bash
# Drive S: of the Wine prefix in $WINEPREFIX as a drive too small for what a test writes to
# it: `up` mounts a 16 MB tmpfs inside the prefix and links it as the drive, `down` takes both
# away. Mounting needs root; the build registers this only for a root run.
set -euo pipefail
: "${WINEPREFIX:?small_drive.sh: WINEPREFIX is not set (tools/wineenv.sh sets it)}"
dir="$WINEPREFIX/small-drive"
link="$WINEPREFIX/dosdevices/s:"
case "${1:-}" in
up)
  mkdir -p "$dir"
  mountpoint -q "$dir" || mount -t tmpfs -o "size=16m,mode=0755,uid=$(id -u),gid=$(id -g)" tarnwick-small-drive "$dir"
  ln -sfn "$dir" "$link"
  ;;
down)
  rm -f "$link"
  if mountpoint -q "$dir"; then umount "$dir"; fi
  rmdir "$dir" 2>/dev/null || true
  ;;
*)
  echo "usage: $0 up|down" >&2
  exit 2
  ;;
esac
