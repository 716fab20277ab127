#!/usr/bin/env bash
# The pictures that the shipped set's title, main menu, option, command list, select, stage
# select, VS and next-stage map screens load are painted ones, none a labelled test card
# (the test-card painter marks its files with a text chunk), and each fighter brings its own
# animated select figure. Only the sample steps that write these screens are run.
source "$(dirname "$0")/lib.sh"
make_workdir
SRC=$3
BUILD=$(cd "$(dirname "$1")" && pwd)
out="$WORK/sample"
mkdir -p "$out"
for step in 45-title 85-menus 85-select 90-vs 91-screens; do
  bash "$SRC/tools/sample/$step.sh" "$BUILD" "$out" >/dev/null || fail "sample step $step"
  # The select step leaves the unit tests' cards, which the screens step paints over: one is
  # kept aside to show that the mark is found where it was written.
  if [ "$step" = 85-select ]; then cp "$out/grp/c_sel_KV/csel_Chain00.png" "$WORK/card.png"; fi
done
grep -q -a 'tvos test card' "$WORK/card.png" || fail "the select step's test card carries no mark"

folders=(grp/logo grp/title_KV grp/MainMenu grp/option grp/command grp/c_sel_KV grp/BgSelect grp/vsdemo_KV
  grp/nextstage_KV)
count=0
for f in "${folders[@]}"; do
  n=$(find "$out/$f" -name '*.png' | wc -l)
  [ "$n" -gt 0 ] || fail "no pictures in $f"
  count=$((count + n))
done
cards=$(cd "$out" && find "${folders[@]}" -name '*.png' -exec grep -l -a 'tvos test card' {} + || true)
[ -z "$cards" ] || fail "test cards still shipped: $(echo "$cards" | tr '\n' ' ')"

for name in Swift Bastion; do
  for file in "csel_$name.txt" "csel_$name.vdx" "csel_$name.bpc" "$name.pal"; do
    [ -s "$out/data/_csel/$file" ] || fail "no select figure file $file"
  done
done
# Stale command lists of the old roster's names are gone.
[ -z "$(find "$out/grp/command" -name '_cl_Sample*')" ] || fail "command lists of the old roster are shipped"
echo "ok: $count pictures of the menus and screens, none a test card; both select figures"
