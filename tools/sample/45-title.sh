# The opening and title pictures and the main menu's: the two 640x480 opening logos
# ".\grp\logo\logo00" and "logo01", the two 640x256 title logo layers
# ".\grp\title_KV\title_mainlogo00" and "01" (transparent around their lettering), the
# 640x480 main menu background ".\grp\MainMenu\Menu_Bg", and ".\Information\GameMenuInfo.ini"
# with a help text for each key of the main menu.
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "45-title: ffmpeg is missing" >&2; exit 1; }
font=$(fc-match -f '%{file}' IPAGothic 2>/dev/null || true)
[ -f "$font" ] || { echo "45-title: no font for the labels (fonts-ipafont-gothic)" >&2; exit 1; }
mkdir -p "$out/grp/logo" "$out/grp/title_KV" "$out/grp/MainMenu" "$out/Information"

# picture SIZE FILE GEQ LABEL SIZE_OF_LABEL Y_OF_LABEL: a geq field with a centred label.
picture() {
  ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=$1,format=rgba,geq=$3" \
    -vf "drawtext=fontfile=$font:text='$4':fontsize=$5:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=$6" \
    -frames:v 1 "$2"
}

# Two maker logos: a warm and a cold field, each with a ring.
picture 640x480 "$out/grp/logo/logo00.png" \
  "r='60+120*lt(abs(hypot(X-320,Y-200)-120),6)':g='30+60*lt(abs(hypot(X-320,Y-200)-120),6)':b='20':a='255'" \
  "SAMPLE LOGO 1" 40 360
picture 640x480 "$out/grp/logo/logo01.png" \
  "r='20':g='40+80*lt(abs(hypot(X-320,Y-200)-100),8)':b='70+140*lt(abs(hypot(X-320,Y-200)-100),8)':a='255'" \
  "SAMPLE LOGO 2" 40 360
# The title's two layers over the movie: the game's name, then its subtitle.
picture 640x256 "$out/grp/title_KV/title_mainlogo00.png" "r='255':g='220':b='120':a='0'" "TVOS" 120 40
picture 640x256 "$out/grp/title_KV/title_mainlogo01.png" "r='255':g='255':b='255':a='0'" "SAMPLE DATA TITLE" 32 190
# A slate field with soft bands, lighter on the left where the menu stands.
picture 640x480 "$out/grp/MainMenu/Menu_Bg.png" "\
r='30+20*lt(mod(Y,64),32)+40*lt(X,300)':g='36+20*lt(mod(Y,64),32)+40*lt(X,300)':b='60+30*lt(mod(Y,64),32)+40*lt(X,300)':a='255'" \
  "sample main menu background" 18 452

help=(
  ARCADE_MODE "Fight a route of CPU opponents alone."
  VERSUS "Versus modes: against a player, against the CPU, CPU against CPU, replays, network."
  TRAINING_MODE "Practise against a dummy with the training settings."
  OPTION_MODE "Change the game's settings."
  RANKING_VIEW "See the score ranking of the arcade mode."
  RETURN_TITLE "Go back to the title screen."
  EXIT_GAME "End the game."
  VS_PLAYER "Two players fight each other."
  VS_CPU "Fight against a CPU opponent."
  VS_CvC "Watch two CPU players fight."
  VS_REPLAY "Watch a saved versus replay."
  NET_TEST "Play versus over the network."
  VS_RETURN "Back to the main menu."
)
{
  printf '[Font]\r\nHeight = 20\r\n[Information]\r\n'
  for ((i = 0; i < ${#help[@]}; i += 2)); do printf '%s = %s\r\n' "${help[i]}" "${help[i + 1]}"; done
} > "$out/Information/GameMenuInfo.ini"
