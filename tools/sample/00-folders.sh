# The folders the game expects beside its data.
out=$2
mkdir -p "$out/System" "$out/ReplayVS" "$out/RepDummy" "$out/ScreenShot" "$out/log"
