# Shared by the checks of the shipped set's fighters: builds the sample set in a fresh work
# folder and runs the CPU match driver in it, headless. Arguments as for every e2e script:
# the game, the installer, the source folder, then the driver.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
SRC=$3 MATCH=$4
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
cd "$WORK/sample"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=

# run_match SECONDS [DRIVER ARGUMENT]: the driver's output in $WORK/match.out.
run_match() {
  timeout "$1" "$MATCH" ${2:-} >"$WORK/match.out" 2>"$WORK/match.err" || fail "exit $?: $(cat "$WORK/match.err")"
}
