# Sourced by the run and test scripts: a Wine prefix of the project's own with
# a persistent wineserver, and an Xvfb of our own when asked for or when there
# is no display. Everything started here is ended on exit, by its id, on
# every way out: each prefix and the display join the list that the exit trap
# stops before anything of theirs is started, so that a failure under set -e
# (or a signal) halfway through leaves no server and no display behind.
#   wine_session_start PREFIX [fresh] [own-display]

wine_session_xvfb_pid=
wine_session_prefix=
wine_session_extra_prefixes=()

wine_session_stop() {
  local prefix
  for prefix in "$wine_session_prefix" ${wine_session_extra_prefixes[@]+"${wine_session_extra_prefixes[@]}"}; do
    [[ -n $prefix ]] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  if [[ -n $wine_session_xvfb_pid ]]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
  fi
}

wine_session_start() {
  local prefix=$1 fresh=${2:-} own_display=${3:-}
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX=$prefix
  wine_session_prefix=$prefix
  trap wine_session_stop EXIT
  # A signal ends the script through exit, so that the exit trap runs too.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM

  if [[ -n $own_display || -z ${DISPLAY:-} ]]; then
    local fd_file
    fd_file=$(mktemp)
    # -displayfd: Xvfb picks a free display number and writes it to us.
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    wine_session_xvfb_pid=$!
    local waited=0
    while [[ ! -s $fd_file ]]; do
      sleep 0.1
      waited=$((waited + 1))
      if ((waited > 300)) || ! kill -0 "$wine_session_xvfb_pid" 2>/dev/null; then
        echo "wine session: Xvfb did not start within 30 s" >&2
        return 1
      fi
    done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
  fi

  wine_prefix_prepare "$prefix" "$fresh" 96
}

# A prefix with a persistent wineserver, the stand-in for Segoe UI (a free
# sans-serif under the Windows file names) and the given DPI. Made under the
# session's display, so that Wine takes its screen size from it.
#   wine_prefix_prepare PREFIX fresh|reuse DPI
wine_prefix_prepare() {
  local prefix=$1 fresh=$2 dpi=$3
  # On the exit trap's list before its server starts.
  local known
  for known in "$wine_session_prefix" ${wine_session_extra_prefixes[@]+"${wine_session_extra_prefixes[@]}"}; do
    [[ $known == "$prefix" ]] && break
  done
  [[ $known == "$prefix" ]] || wine_session_extra_prefixes+=("$prefix")
  if [[ $fresh == fresh ]]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    # A test that died while it held a folder immutable must not block this.
    [[ -d $prefix ]] && chattr -R -i "$prefix" >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  # Its output away from the script's: a server left running must not hold a pipe of the caller.
  WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1
  if [[ ! -f $prefix/system.reg ]]; then
    # Wine links the shell folders (Desktop, Documents, ...) into the home
    # folder when it creates a prefix: a prefix gets a home of its own, so
    # that what tests put on the Desktop stays inside it.
    mkdir -p "$prefix/home/Desktop"
    WINEPREFIX=$prefix HOME=$prefix/home wineboot -i >/dev/null 2>&1
    local fonts=$prefix/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/segoeui.ttf"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$fonts/segoeuib.ttf"
    # A program that crashes ends at once: Wine's own crash debugger would
    # keep the test runner's output pipe open, and the run would wait for it.
    WINEPREFIX=$prefix wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d 'cmd.exe /c exit' /f >/dev/null 2>&1
    if [[ $dpi != 96 ]]; then
      WINEPREFIX=$prefix wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      WINEPREFIX=$prefix wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    fi
  fi
}

# The Windows form (Z:\...) of a Unix path, for arguments to Wine programs.
wine_path() {
  winepath -w "$1" 2>/dev/null
}
