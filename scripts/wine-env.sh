# Wine environment for running the Windows build's programs on Linux. Source this file, then
#   wine_env_start   fresh 64-bit prefix under /tmp, persistent wineserver, Xvfb display
#   wine_env_stop    stops the wineserver and Xvfb and removes the prefix
# wine_env_start is wine_env_begin (the environment and the display, at once) followed by
# wine_env_boot (6 to 9 s of wineboot); a caller may run the boot in the background while
# it builds, as long as it waits for it before the first Windows program.
# The prefix never lies inside the clone (it is about 700 MB). wine_env_stop is safe to call
# more than once and from an EXIT trap.

wine_env_prefix=""
wine_env_xvfb_pid=""

wine_env_start() {
  wine_env_begin && wine_env_boot
}

wine_env_begin() {
  wine_env_prefix=$(mktemp -d /tmp/halvern-wine.XXXXXX)
  export WINEPREFIX="$wine_env_prefix"
  export WINEARCH=win64
  export WINEDEBUG=${HALVERN_WINEDEBUG:--all}
  # No .NET or HTML engine: their installers would stall the first start.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  # A display of our own, for the editor window; console programs need none. 24-bit colour
  # and a screen large enough for the 664 x 410 editor. Xvfb picks a free display number
  # itself and writes it to the file, so runs side by side never share or fight over one.
  local numfile i
  numfile=$(mktemp /tmp/halvern-xvfb.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  wine_env_xvfb_pid=$!
  for i in $(seq 1 100); do
    [ -s "$numfile" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(tr -dc '0-9' <"$numfile")"
  rm -f "$numfile"
  [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start" >&2; return 1; }
}

wine_env_boot() {
  # The persistent server goes first, so that wineboot and every test share it and each
  # later process starts in about 0.1 s.
  wineserver -p
  timeout 120 wineboot -i >/dev/null 2>&1 || return 1
  # Unmanaged windows: without a window manager every DestroyWindow would otherwise wait 2 s.
  timeout 30 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || return 1
  # A crashing test must end with its exit code, not wait on a modal crash dialog.
  timeout 30 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || return 1
}

wine_env_stop() {
  if [ -n "$wine_env_prefix" ]; then
    WINEPREFIX="$wine_env_prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$wine_env_prefix" timeout 10 wineserver -w >/dev/null 2>&1 || true
    rm -rf "$wine_env_prefix"
    wine_env_prefix=""
  fi
  if [ -n "$wine_env_xvfb_pid" ]; then
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wait "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=""
  fi
}
