#!/usr/bin/env bash
# The select screen of the real game on the shipped sample set shows the two fighters'
# portraits: by keys under a desktop (player 1: W/A/S/D, C decide), VERSUS, PLAYER VS CPU,
# then the cursor on character 0 (Swift) and one cell to the right (Bastion). Each shot's
# left preview holds many pixels of its fighter's body colour (Swift teal, Bastion crimson)
# and a fifth as many of the other's at most, and the two previews differ.
# TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
start_keyed_sample_game "$1" "$3"

# The left preview's area, clear of the grid in the middle.
PREVIEW=176x400+0+40
# Pixels of the preview area whose channels lie as in a fighter's body colour (the shading
# scales the colour): teal has green and blue well over red, crimson red well over both.
teal() {
  convert "$SHOTS/$1.png" -crop "$PREVIEW" +repage \
    -fx '(g - r > 0.2 && b - r > 0.2 && abs(g - b) < 0.12) ? 1 : 0' -format "%[fx:round(mean * w * h)]" info:
}
crimson() {
  convert "$SHOTS/$1.png" -crop "$PREVIEW" +repage \
    -fx '(r - g > 0.3 && r - b > 0.3 && abs(g - b) < 0.12) ? 1 : 0' -format "%[fx:round(mean * w * h)]" info:
}

to_player_vs_cpu
# The previews slide in and the picture loader fills them: wait for a still preview.
sleep 3
SETTLE_CROP=$PREVIEW settle 20 || true
shot select-swift
alive
tap d  # one character to the right
sleep 2
SETTLE_CROP=$PREVIEW settle 20 || true
shot select-bastion
alive

swift_teal=$(teal select-swift) swift_crimson=$(crimson select-swift)
bastion_teal=$(teal select-bastion) bastion_crimson=$(crimson select-bastion)
echo "Swift's preview: $swift_teal teal, $swift_crimson crimson; Bastion's: $bastion_teal teal, $bastion_crimson crimson"
# The other fighter's colour may linger a little while the previous preview fades out.
[ "$swift_teal" -gt 3000 ] && [ $((swift_crimson * 5)) -lt "$swift_teal" ] ||
  fail "character 0's preview is not Swift in teal"
[ "$bastion_crimson" -gt 3000 ] && [ $((bastion_teal * 5)) -lt "$bastion_crimson" ] ||
  fail "character 1's preview is not Bastion in crimson"
diff=$(compare -metric AE -fuzz 5% "$SHOTS/select-swift.png" "$SHOTS/select-bastion.png" null: 2>&1 || true)
[ "${diff%% *}" -gt 10000 ] || fail "the two previews look alike ($diff pixels changed)"
end_game
echo "ok: character select shows Swift's and Bastion's portraits"
