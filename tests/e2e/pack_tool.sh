#!/usr/bin/env bash
# The pack builder packs a folder (plain and scrambled) and compresses a text; the game's
# own reader, through the tool's load command, gets every text back, packs first and the
# ".EX3" form before the plain name. Also builds the sample data set and reads its pack.
source "$(dirname "$0")/lib.sh"
SRC=$3
PACK=$4
BUILD=$5
make_workdir
mkdir -p in/data in/表示
printf 'type table\r\n' > in/data/_Type.txt
printf '日本語のテキスト\r\n' > in/表示/文字.txt
head -c 70000 /dev/urandom | base64 > in/data/big.txt
"$PACK" pack plain.p in >/dev/null || fail "pack plain"
"$PACK" pack --scramble --seed 0x1234 scr.p in >/dev/null || fail "pack scrambled"
grep -q '_Type.txt' plain.p || fail "plain names are not plain"
grep -q '_Type.txt' scr.p && fail "scrambled names are readable"
for p in plain.p scr.p; do
  "$PACK" list "$p" | grep -q '表示\\文字.txt' || fail "$p: list lacks the Japanese name"
  [ "$("$PACK" load "$p" -- '.\data\_TYPE.TXT')" = "$(cat in/data/_Type.txt)" ] || fail "$p: _Type.txt"
  [ "$("$PACK" load "$p" -- '.\表示\文字.txt')" = "$(cat in/表示/文字.txt)" ] || fail "$p: Japanese"
  "$PACK" load "$p" -- '.\data\big.txt' | cmp -s - in/data/big.txt || fail "$p: big.txt"
done
# ".EX3" on disk beats the plain name in a pack.
mkdir -p data
printf 'from ex3\r\n' > ex3-src.txt
"$PACK" ex3 ex3-src.txt data/_Type.EX3 || fail "ex3"
[ "$("$PACK" load scr.p -- '.\data\_Type.txt')" = "$(cat ex3-src.txt)" ] || fail "ex3 did not win"
# A damaged pack is refused.
head -c 40 scr.p > short.p
"$PACK" load short.p -- '.\data\_Type.txt' 2>/dev/null && fail "short pack accepted"
# The sample data set holds a real pack that the game's reader opens.
"$SRC/tools/make-sample-data" "$BUILD" sample >/dev/null || fail "sample data"
(cd sample && "$PACK" load ./0000.p -- '.\System\HeaderReplayVS.txt' | grep -q 'Ext=.rep') ||
  fail "sample pack"
echo "ok"
