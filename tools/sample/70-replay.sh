# The replay screens' pictures and the versus result menu's help texts: the 640x480
# background ".\grp\replay\rep_BG", the row icon sheet ".\grp\replay\rep_icon00" (cells of
# 32x24: column 0 normal, 1 another version; row 0 the parent folder, 1 a folder, 2 a
# replay), the large (128x64) and small (40x16) pictures of both players for the character
# ids 0 to 3, and ".\Information\VSResultInfo.ini" with ".\InformationNet\VSResultInfoNet.ini".
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "70-replay: ffmpeg is missing" >&2; exit 1; }
mkdir -p "$out/grp/replay/rep_cha" "$out/grp/replay/rep_cha_s" "$out/Information" "$out/InformationNet"

picture() {  # size file geq-filter
  ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=$1,format=rgba,geq=$3" -frames:v 1 "$2"
}

# A deep wine field with a faint grid and a darker strip where the information panel lies.
picture 640x480 "$out/grp/replay/rep_BG.png" "\
r='40+16*lt(mod(X,32),1)+16*lt(mod(Y,32),1)+X/32-20*between(Y,340,480)':\
g='8+8*lt(mod(X,32),1)+8*lt(mod(Y,32),1)':\
b='24+12*lt(mod(X,32),1)+12*lt(mod(Y,32),1)+Y/24':a='255'"

# An up arrow, a folder with its tab, and a film frame; the second column in light red.
shape="(eq(floor(Y/24),0)*(between(mod(Y,24),4,13)*lt(abs(mod(X,32)-16),mod(Y,24)-3)+between(mod(X,32),13,19)*between(mod(Y,24),14,20))\
+eq(floor(Y/24),1)*(between(mod(X,32),4,28)*between(mod(Y,24),8,20)+between(mod(X,32),4,13)*between(mod(Y,24),5,8))\
+eq(floor(Y/24),2)*between(mod(X,32),5,27)*between(mod(Y,24),4,20)*not(between(mod(X,32),9,23)*between(mod(Y,24),8,16)))"
picture 64x72 "$out/grp/replay/rep_icon00.png" "\
r='255':g='if(lt(X,32),230,110)':b='if(lt(X,32),150,110)':a='255*gt($shape,0)'"

# Each character id its own hue; the first player's pictures lean left, the second's right.
hues=("230:90:60" "60:140:230" "80:200:100" "210:190:60")
for id in 0 1 2 3; do
  IFS=: read -r cr cg cb <<<"${hues[id]}"
  for p in 1 2; do
    lean=$([ "$p" = 1 ] && echo "X" || echo "(W-X)")
    picture 128x64 "$out/grp/replay/rep_cha/rip_cha${p}P_0${id}.png" "\
r='$cr*(0.5+0.5*$lean/W)':g='$cg*(0.5+0.5*$lean/W)':b='$cb*(0.5+0.5*$lean/W)':\
a='255*lt(abs(X-W/2)+abs(Y-H/2)*2,60)'"
    picture 40x16 "$out/grp/replay/rep_cha_s/rip_cha${p}P_s0${id}.png" "\
r='$cr':g='$cg':b='$cb':a='255*gt(mod($lean+Y,10),2)'"
  done
done

help() {  # file last-item-key last-item-text
  {
    printf '[Font]\r\nHeight = 20\r\n[Information]\r\n'
    printf 'ONCE_AGAIN = Fight the same match again.\r\n'
    printf 'CHARACTER_SELECT = Choose the fighters again.\r\n'
    printf 'SAVE_REPLAY = Save this match as a replay file.\r\n'
    printf 'REPLAY_FILE_SELECT = Back to the list of replay files.\r\n'
    printf '%s = %s\r\n' "$2" "$3"
  } > "$1"
}
help "$out/Information/VSResultInfo.ini" RETURN_TITLE "Back to the main menu."
help "$out/InformationNet/VSResultInfoNet.ini" EXIT_VS_GAME "Leave this network match for the network menu."
