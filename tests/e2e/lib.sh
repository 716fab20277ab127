# Helpers shared by the end-to-end scripts.
# Usage in a script: source "$(dirname "$0")/lib.sh"; TVOS=$1 SETUP=$2 SRC=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

make_workdir() {
  WORK=$(mktemp -d)
  trap 'cleanup' EXIT
  cd "$WORK"
  # A session of its own, so that a game running elsewhere for this user is not "the
  # first instance" of this test's game.
  export XDG_RUNTIME_DIR="$WORK"
}

cleanup() {
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  cd /
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

# Starts Xvfb on a free display and exports DISPLAY; exits 77 (skipped) without Xvfb.
# Xvfb picks the display number itself (-displayfd), so parallel tests never share one.
start_xvfb() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
  # The X libraries that SDL loads are unloaded again at exit, so what they keep for the
  # process shows up as leaks without a stack that could be suppressed.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  local out="$WORK/.xvfb-display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    if [ -s "$out" ]; then
      export DISPLAY=:$(head -n 1 "$out")
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.05
  done
  fail "could not start Xvfb"
}

# Starts openbox on the Xvfb display, as a player's desktop would frame and place windows;
# exits 77 (skipped) without it. Returns once the manager has taken the screen.
# On a loaded machine openbox has been seen to end at once, unable to open the display that
# had just answered: it is started again, up to three times.
start_wm() {
  command -v openbox >/dev/null && command -v xprop >/dev/null || exit 77
  local try
  for try in 1 2 3; do
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 1 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
      kill -0 "$WM_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$WM_PID" 2>/dev/null && break  # running but not managing: no second try helps
  done
  fail "openbox did not start: $(cat "$WORK/openbox.log")"
}

# A work folder and a player's desktop: Xvfb with openbox, sound to the dummy driver.
start_desktop() {
  make_workdir
  start_xvfb
  start_wm
  export SDL_AUDIODRIVER=dummy
}

# Prints "X Y TITLE HEIGHT" of a managed window's frame: its outer top-left corner on the
# screen, the height of its title bar and its outer height.
frame_position() {
  local win=$1 info ax ay h left top bottom
  info=$(xwininfo -id "$win")
  ax=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  ay=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  h=$(awk '/Height:/ {print $NF}' <<<"$info")
  read -r left _ top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((ax - ${left:-0})) $((ay - ${top:-0})) ${top:-0} $((h + ${top:-0} + ${bottom:-0}))"
}

# Gives a window the keyboard on a bare X server (no window manager): the keyboard follows
# the pointer.
focus_window() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus "$1" 2>/dev/null
}

# Starts the game ($1) in the work folder and waits for its start-up dialog: sets GAME_PID
# and DIALOG; the game's messages go to $WORK/game.log.
start_game_dialog() {
  "$1" 2>"$WORK/game.log" &
  GAME_PID=$!
  DIALOG=$(wait_window "起動メニュー") || fail "no start-up dialog: $(cat "$WORK/game.log")"
  sleep 0.3
}

# Waits until a window whose name matches appears; prints its id.
wait_window() {
  # A sanitizer build on a busy machine can take many seconds to show its first window.
  local pattern=$1 id deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits for a process to end within N seconds; sets EXIT_CODE.
wait_exit() {
  local pid=$1 secs=$2
  for _ in $(seq 1 $((secs * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      EXIT_CODE=$?
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Desktop tests of the game window: keys a player presses, and pictures of the window.
# start_sample_game TVOS SRC BUILD: the sample data in $WORK/sample (the current folder from
# then on), the start-up dialog confirmed, and the game window in $win, focused; the shots
# go to $SHOTS (TVOS_SHOT_DIR keeps them).
# A fresh work folder with the sample data built by the game's build folder $BUILD (the
# folder of $1), entered with no display and SDL's dummy drivers.
enter_headless_sample() {
  BUILD=$(cd "$(dirname "$1")" && pwd)
  make_workdir
  "$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
  cd "$WORK/sample"
  unset DISPLAY WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
}

start_sample_game() {
  "$2/tools/make-sample-data" "$3" "$WORK/sample" >/dev/null || fail "no sample data"
  cd "$WORK/sample"
  SHOTS=${TVOS_SHOT_DIR:-$WORK/shots}
  mkdir -p "$SHOTS"
  start_game_dialog "$1"
  xdotool windowactivate --sync "$DIALOG" 2>/dev/null
  xdotool key --clearmodifiers Return
  win=$(wait_window "^TARNVALE Ostrelline Kevrane \$") || fail "no game window: $(cat "$WORK/game.log")"
  xdotool windowactivate --sync "$win" 2>/dev/null
}
# start_keyed_sample_game TVOS SRC: start_sample_game for a test that plays by keys and
# looks at the shots with ImageMagick, on a desktop of its own; skipped without ImageMagick
# and in the sanitizer build, which draws too slowly for the key timing.
start_keyed_sample_game() {
  BUILD=$(cd "$(dirname "$1")" && pwd)
  grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && exit 77
  start_desktop
  command -v import >/dev/null && command -v compare >/dev/null || exit 77
  start_sample_game "$1" "$2" "$BUILD"
}
alive() { kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }
# From the game's start by keys to character select of VERSUS, PLAYER VS CPU.
to_player_vs_cpu() {
  to_main_menu
  tap s  # VERSUS
  tap c
  settle
  tap s  # PLAYER VS CPU
  tap c
}
# Ends the game by TERM: it must exit with 0.
end_game() {
  kill -TERM "$GAME_PID"
  wait_exit "$GAME_PID" 30 || fail "the game did not end on TERM"
  GAME_PID=
  [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
}
tap() {  # held for a few frames, so that a frame's poll sees it
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.25
}
previous=
# shot NAME: the picture of window $win into $SHOTS once it is neither black nor the last
# one (a slow build may take a while to draw the next screen); fails after 20 seconds.
shot() {
  local file="$SHOTS/$1.png" mean diff deadline=$((SECONDS + 20))
  while :; do
    import -window "$win" "$file" 2>/dev/null || import -window root "$file"
    mean=$(convert "$file" -colorspace Gray -format "%[fx:mean]" info:)
    diff=1
    [ -n "$previous" ] && diff=$(compare -metric AE "$previous" "$file" null: 2>&1 || true)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' && [ "${diff%% *}" != "0" ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "$1 is black (mean $mean) or shows the screen before"
    sleep 0.2
  done
  previous=$file
}

# The ports that something on this machine uses now, TCP or UDP, one a line.
used_ports() {
  awk 'NR > 1 { split($2, a, ":"); print strtonum("0x" a[2]) }' /proc/net/tcp /proc/net/tcp6 /proc/net/udp \
    /proc/net/udp6 2>/dev/null | sort -u
}
# Sets TCP and UDP (= TCP + 1) to two ports that nothing uses now.
pick_port_pair() {
  local used
  used=" $(used_ports | tr '\n' ' ') "
  while :; do
    TCP=$((20000 + RANDOM % 29000)) UDP=$((TCP + 1))
    case "$used" in *" $TCP "* | *" $UDP "*) continue ;; esac
    return 0
  done
}
tcp_listening() {  # TCP port $1 in state LISTEN
  awk -v h="$(printf '%04X' "$1")" 'NR > 1 { split($2, a, ":"); if (a[2] == h && $4 == "0A") f = 1 } END { exit !f }' \
    /proc/net/tcp
}

# Escape held ends the game of $GAME_PID with code 0, or the test fails.
escape_ends_game() {
  xdotool keydown Escape
  wait_exit $GAME_PID 20 || { xdotool keyup Escape; fail "the game did not end on Escape"; }
  xdotool keyup Escape
  GAME_PID=
  [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
}

# settle [SECS]: waits until window $win shows one picture, not black, for a second, so that
# a menu that takes keys only once it has faded in is open, however slowly the build draws
# frames. The settled picture becomes the one the next shot must differ from. Without SECS
# it fails after 30 seconds; with SECS it returns 1 after that many.
# keep NAME: the settled picture as shot NAME.
# With SETTLE_CROP set (an ImageMagick crop, e.g. 60%x100%+0+0) only that part of the
# window must settle: a screen with an animation elsewhere settles too.
keep() { cp "$previous" "$SHOTS/$1.png"; }
settle_grab() {
  import -window "$win" "$1" 2>/dev/null || import -window root "$1"
  [ -z "${SETTLE_CROP:-}" ] || convert "$1" -crop "$SETTLE_CROP" +repage "$1"
}
settle() {
  local file="$SHOTS/.settle.png" last="$SHOTS/.settle-last.png" same=0 diff mean deadline=$((SECONDS + ${1:-30}))
  settle_grab "$last"
  while [ "$same" -lt 4 ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      [ -n "${1:-}" ] && return 1
      fail "the screen did not settle"
    fi
    sleep 0.25
    settle_grab "$file"
    diff=$(compare -metric AE "$last" "$file" null: 2>&1 || true)
    mean=$(convert "$file" -colorspace Gray -format "%[fx:mean]" info:)
    if [ "${diff%% *}" = "0" ] && awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }'; then
      same=$((same + 1))
    else
      same=0
    fi
    mv "$file" "$last"
  done
  previous=$last
}
# press KEY [THEN]: a tap on a screen that is still between presses, which the game is seen
# to take: the window (SETTLE_CROP's part of it) changes, then THEN runs (settle unless
# given: the next press starts from a still screen). A menu takes no key while it is still
# moving its cursor, and a slow build moves it for longer than a tap's pause: a tap that
# changed nothing within five seconds is tapped again, as a player would.
press() {
  local before="$SHOTS/.press-before.png" now="$SHOTS/.press-now.png" diff deadline
  settle_grab "$before"
  for _ in 1 2 3; do
    tap "$1"
    deadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$deadline" ]; do
      settle_grab "$now"
      diff=$(compare -metric AE "$before" "$now" null: 2>&1 || true)
      if [ "${diff%% *}" != "0" ]; then
        ${2:-settle}
        return 0
      fi
      sleep 0.1
    done
  done
  fail "key $1 changed nothing on the screen"
}
# to_main_menu: from the game's start by keys through the opening and the title to the main
# menu, kept as shots title and main-menu once it takes keys.
to_main_menu() {
  sleep 2.5
  tap c  # the opening to the title
  sleep 1
  shot title
  tap c  # the title to the main menu
  shot main-menu
  settle  # keys count once the menu has faded in
  keep main-menu
}

# Copies of the sample set for a host (on the ports TCP and UDP of pick_port_pair) and for a
# client whose history entry 0 names the host at TCP port $2 (the host's own, or a relay's)
# and UDP; both with key delay 4 and two entries per packet.
make_net_peer_folders() {  # BUILD client-tcp-port
  "$SRC/tools/make-sample-data" "$1" "$WORK/sample" >/dev/null || fail "no sample data"
  local side
  for side in host client; do
    cp -r "$WORK/sample" "$WORK/$side"
    mkdir -p "$WORK/$side/System" "$WORK/$side/run"
  done
  printf 'Version 1\r\nUseServerTCPPort %d\r\nUseServerUDPPort %d\r\nKeyDelay 4\r\nSendKeySize 2\r\n' "$TCP" "$UDP" \
    >"$WORK/host/System/NetConnect.dat"
  {
    printf 'Version 1\r\nKeyDelay 4\r\nSendKeySize 2\r\nHistory\r\n'
    printf '127.000.000.001:%05d,%05d-%08X,%08X\r\n' "$2" "$UDP" "$(date -u +%Y%m%d)" 120000
  } >"$WORK/client/System/NetConnect.dat"
}
