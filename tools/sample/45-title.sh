# The main menu's help texts: ".\Information\GameMenuInfo.ini" with a help text for each key
# of the main menu. The opening logos, the title's two logo layers and the main menu's
# background are painted by tools/screens-sample (91-screens.sh).
set -euo pipefail
out=$2
mkdir -p "$out/Information"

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
