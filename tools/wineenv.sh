# Sourced by test.sh and run.sh: a fresh Wine prefix for this run, one wineserver kept
# alive across every program it runs, and an X display (Xvfb when none is given).
# Sets WINEPREFIX, DISPLAY, LANG, WINEDEBUG; wine_stop ends what wine_start started.

wine_start() {
  local want_xvfb=$1
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$want_xvfb" = 1 ] || [ -z "${DISPLAY:-}" ]; then
    # Xvfb takes a free display itself and names it once it accepts connections: runs
    # started side by side (by any user) never end up sharing one display.
    local named
    named=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
    TARNWICK_XVFB=$!
    for _ in $(seq 100); do [ -s "$named" ] && break; sleep 0.1; done
    DISPLAY=":$(cat "$named")"
    rm -f "$named"
    [ "$DISPLAY" != ":" ] || { echo "wineenv.sh: Xvfb did not start" >&2; return 1; }
    export DISPLAY
  fi
  WINEPREFIX=$(mktemp -d /tmp/tarnwick-wine.XXXXXX)
  export WINEPREFIX
  wineboot -i >/dev/null 2>&1
  # Windows fills glyphs a font lacks (the step marks) from linked fonts; so does this prefix.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v 'MS Shell Dlg' /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >/dev/null 2>&1
  # No window manager runs on Xvfb: without this Wine waits for one each time a window closes.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  # Start the prefix's own services now, detached from any test's output pipe, so a test
  # program's end is not held up by services that inherited its output.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  # Likewise the desktop process, held open for the whole run (test/support/desk_hold.cpp).
  local hold
  hold="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/out/mingw/test/support/desk_hold.exe"
  if [ -f "$hold" ]; then
    local ready="$WINEPREFIX/desktop-held"
    wine "$hold" "Z:${ready//\//\\}" >/dev/null 2>&1 </dev/null &
    for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
  fi
}

wine_stop() {
  wineserver -k 2>/dev/null || true
  [ -n "${TARNWICK_XVFB:-}" ] && kill "$TARNWICK_XVFB" 2>/dev/null || true
  # a run cut short can leave the tests' small drive mounted in the prefix
  [ -n "${WINEPREFIX:-}" ] && case "$WINEPREFIX" in
    /tmp/tarnwick-wine.*)
      mountpoint -q "$WINEPREFIX/small-drive" 2>/dev/null && umount "$WINEPREFIX/small-drive" 2>/dev/null
      # and the tests' folders on another file system (test/support/drive.cpp)
      rm -rf "/dev/shm/$(basename "$WINEPREFIX")"-*
      rm -rf "$WINEPREFIX" ;;
  esac
  return 0
}
