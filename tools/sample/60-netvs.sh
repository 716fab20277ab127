# The network versus screens' texts and background: the select word table (81 words, 42
# the count line with one "%d"), the kill-information word table (13 words), the help
# texts of the menus' item ids, and the 640x480 background ".\grp\net_vs_select\net_vs_BG".
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "60-netvs: ffmpeg is missing" >&2; exit 1; }
mkdir -p "$out/InformationNet" "$out/grp/net_vs_select"

words() {  # file word...: each word quoted, then the end marker (two backslashes each side)
  local file=$1
  shift
  {
    printf '// %s: word n is entry n, counted from 0\r\n' "$(basename "$file")"
    for w in "$@"; do printf '"%s"\r\n' "${w//\\/\\\\}"; done
    printf '"\\\\\\\\END\\\\\\\\"\r\n'
  } > "$file"
}

words "$out/InformationNet/NetVSSelectWord.ini" \
  "IP ADDRESS : " "TCP PORT : " "UDP PORT : " "DATE : " "HISTORY" \
  "HOST ADDRESS" "GLOBAL ADDRESS : " "LOCAL ADDRESS : " "TCP PORT : " "UDP PORT : " \
  "Enter the TCP port to accept clients on." "Enter the UDP port to accept clients on." \
  "Enter the address of the host." "Enter the TCP port of the host." "Enter the UDP port of the host." \
  "NO HISTORY" "No host has been connected to yet." \
  "NO HOST ON THE CLIPBOARD" "The clipboard holds no host (address:tcp,udp)." \
  "OK" "CANCEL" "PLEASE WAIT" "RETRY" "RETURN" "RETURN TO MENU" "CLOSE" "CONTINUE" "RETURN TO MATCHING" \
  "CREATING HOST" "CONNECTING TO HOST" "Please wait..." \
  "MESSAGE" \
  "Waiting for a client..." "Exchanging greetings..." "Checking the connection..." "Starting the game..." \
  "The connection was refused." "Measuring the line..." \
  "AUTO MATCHING" "Press cancel to stop." "Logging in to the matching server..." "Waiting for an opponent..." \
  "%d players online" \
  "MATCHING" "Connecting to the opponent..." "An opponent was found." \
  "Stop matching?" "STOP" "KEEP WAITING" \
  "The host could not be started." "No reply from the host." "The host is busy." \
  "The host runs another version." "The connection was lost." "The address could not be reached." \
  "The port could not be opened." "The client left." "The connection timed out." \
  "The other side sent bad data." "The connection was closed." \
  "" \
  "The network could not be started." "An error occurred." "The opponent could not be reached." \
  "The network game ended with an error." \
  "" "" \
  "The line is too slow for a network game." "The host did not answer the line test." \
  "The matching server refused the login." "The matching server did not answer." \
  "Another login uses this machine." "This machine cannot be reached from outside." \
  "The matching server ended the session." "The matching server is full." \
  "The game as host failed." "The game as client failed." "The game failed before it began." \
  "The opponent could not connect." \
  "" \
  "The matching session ended."

words "$out/InformationNet/NetVSKillInfoWord.ini" \
  "QUESTION" "NETWORK VERSUS" "PLAY TIME  " \
  "RETURN TO NETWORK MENU" "RETURN TO NETWORK MENU" "RETURN TO MATCHING" \
  "PLEASE WAIT" "Waiting for the other player..." \
  "You ended the network game." "The other player ended the network game." \
  "The connection to the other player was lost." \
  "End the network game?" "Go back to character select?"

help=(
  NET_VS_ROOT__P2P_DIRECT "Play against a friend: host a game or connect to one by its address."
  NET_VS_ROOT__MATCHING "Let the matching server find an opponent."
  NET_VS_ROOM "Not available."
  NET_VS_ROOT__RETURN_TITLE "Leave network versus for the main menu."
  NET_VS_P2P_CREATE_HOST "Wait for a friend to connect to this machine."
  NET_VS_P2P_CONNECT_INPUT_HOST "Connect to a host by typing its address and ports."
  NET_VS_P2P_CONNECT_TO_HOST_FROM_CLIP_BOARD "Connect to the host whose address:tcp,udp is on the clipboard."
  NET_VS_P2P_CONNECT_TO_HOST_FROM_HISTORY "Connect to one of the last ten hosts."
  NET_VS_RETURN_ROOT "Back to the choice of the network versus type."
  NET_VS_P2P_ACCEPT_CLIENT_TCP_PORT "The TCP port that clients connect to (1024 to 49151)."
  NET_VS_P2P_ACCEPT_CLIENT_UDP_PORT "The UDP port of the key data (1024 to 49151)."
  NET_VS_P2P_ACCEPT_CLIENT "Open the host; its address goes to the clipboard."
  NET_VS_P2P_RETURN_P2P "Back to the choice of the connect type."
  NET_VS_P2P_CONNECT_HOST_IP_ADDRESS "The IPv4 address of the host."
  NET_VS_P2P_CONNECT_HOST_TCP_PORT "The TCP port of the host."
  NET_VS_P2P_CONNECT_HOST_UDP_PORT "The UDP port of the host."
  NET_VS_P2P_CONNECT_HOST "Connect to the host shown."
  NET_VS_P2P_CONNECT_TO_HOST_FROM_HISTORY_SELECT "Connect to this host. Left and right page the history."
  NET_VS_MATCHING_HOST_MODE "Be matched as the host: the opponent connects to this machine."
  NET_VS_MATCHING_CLIENT_MODE "Be matched as the client: this machine connects to the opponent."
  NET_VS_MATCHING_ACCEPT_CLIENT_TCP_PORT "The TCP port that the opponent connects to."
  NET_VS_MATCHING_ACCEPT_CLIENT_UDP_PORT "The UDP port of the key data."
  NET_VS_MATCHING_START "Log in to the matching server and wait for an opponent."
  NET_VS_MATCHING_RETURN_MATCHING "Back to the choice of the matching mode."
)
{
  printf '[Font]\r\nHeight = 20\r\n[Information]\r\n'
  for ((i = 0; i < ${#help[@]}; i += 2)); do printf '%s = %s\r\n' "${help[i]}" "${help[i + 1]}"; done
} > "$out/InformationNet/NetVSSelect.ini"

# A dark blue field with a faint diagonal weave and a lighter band where the menus stand.
ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=640x480,format=rgb24,geq=\
r='12+10*lt(mod(X+Y,48),2)':\
g='20+14*lt(mod(X+Y,48),2)+18*between(Y,60,260)':\
b='48+40*lt(mod(X+Y,48),2)+30*between(Y,60,260)+Y/12'" \
  -frames:v 1 "$out/grp/net_vs_select/net_vs_BG.png"
