// The menus of the network versus select scene.
#include "net/NetVSMenus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "lib/Date.h"
#include "lib/TextUtil.h"
#include "net/NetVSWords.h"
#include "shell/AppJoystick.h"

namespace {

constexpr int32_t kTitleY = 66;
constexpr int32_t kTitleFont = 22;
constexpr uint8_t kEntryBackdropDim = 168;
constexpr int32_t kArrowSize = 16;

// Sets bit i for each listed row index: Items({0, 1, 3}) gives 1 + 2 + 8 = 11, which leaves row 2
// unselectable.
constexpr uint32_t Items(std::initializer_list<int> list) {
  uint32_t m = 0;
  for (int i : list) m |= 1u << i;
  return m;
}

// Cuts the text to size - 1 characters and terminates it; a null text becomes an empty string. A
// six-byte port buffer therefore holds five digits. The source must not overlap the destination,
// since snprintf does not allow that.
void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  std::snprintf(out, size, "%s", text ? text : "");
}

// A row's position in its table is its item index. The selectable mask and the return item passed
// by the constructor refer to these positions, so inserting or moving a row means changing both.
const NetVSMenuRow kRootRows[] = {
    {"VS DIRECT CONNECT", "NET_VS_ROOT__P2P_DIRECT", 30, 108},
    {"VS AUTO MATCHING", "NET_VS_ROOT__MATCHING", 30, 140},
    {"VS ROOM", "NET_VS_ROOM", 30, 172},
    {"RETURN MAIN MENU", "NET_VS_ROOT__RETURN_TITLE", 30, 204},
};
const NetVSMenuRow kP2PRows[] = {
    {"CREATE HOST", "NET_VS_P2P_CREATE_HOST", 30, 108},
    {"DIRECT CONNECT", "NET_VS_P2P_CONNECT_INPUT_HOST", 30, 140},
    {"CONNECT TO HOST FROM CLIP BOARD", "NET_VS_P2P_CONNECT_TO_HOST_FROM_CLIP_BOARD", 30, 172},
    {"CONNECT TO HOST FROM HISTORY", "NET_VS_P2P_CONNECT_TO_HOST_FROM_HISTORY", 30, 204},
    {"RETURN", "NET_VS_RETURN_ROOT", 30, 236},
};
// The null captions of rows 0 and 1 are filled by RebuildCaptions, and LineAt makes the same two
// rows editable. Both depend on this order.
const NetVSMenuRow kP2PHostRows[] = {
    {nullptr, "NET_VS_P2P_ACCEPT_CLIENT_TCP_PORT", 30, 108},
    {nullptr, "NET_VS_P2P_ACCEPT_CLIENT_UDP_PORT", 30, 140},
    {"START ACCEPT CLIENT", "NET_VS_P2P_ACCEPT_CLIENT", 30, 172},
    {"RETURN", "NET_VS_P2P_RETURN_P2P", 30, 204},
};
const NetVSMenuRow kDirectRows[] = {
    {nullptr, "NET_VS_P2P_CONNECT_HOST_IP_ADDRESS", 30, 108},
    {nullptr, "NET_VS_P2P_CONNECT_HOST_TCP_PORT", 30, 140},
    {nullptr, "NET_VS_P2P_CONNECT_HOST_UDP_PORT", 30, 172},
    {"START CONNECT HOST", "NET_VS_P2P_CONNECT_HOST", 30, 204},
    {"RETURN", "NET_VS_P2P_RETURN_P2P", 30, 236},
};
// Rows 1 to 3 are blank until SetLines fills them. Only rows 4 and 5 are in the selectable mask;
// the others are a heading and display lines.
const NetVSMenuRow kClipBoardRows[] = {
    {"CLIP BOARD DATA", nullptr, 30, 108},
    {nullptr, nullptr, 62, 132},
    {nullptr, nullptr, 62, 148},
    {nullptr, nullptr, 62, 164},
    {"START CONNECT HOST", "NET_VS_P2P_CONNECT_HOST", 30, 204},
    {"RETURN", "NET_VS_P2P_RETURN_P2P", 30, 236},
};
// The kHistory constants further down index this table. Its seven rows use up kNetVSMenuMaxRows,
// so another row needs a larger limit.
const NetVSMenuRow kHistoryRows[] = {
    {"START CONNECT HISTORY HOST", "NET_VS_P2P_CONNECT_TO_HOST_FROM_HISTORY_SELECT", 30, 108},
    {nullptr, nullptr, 62, 132},
    {nullptr, nullptr, 62, 148},
    {nullptr, nullptr, 62, 164},
    {nullptr, nullptr, 62, 180},
    {nullptr, nullptr, 314, 204},
    {"RETURN", "NET_VS_P2P_RETURN_P2P", 30, 236},
};
const NetVSMenuRow kMatchingRows[] = {
    {"HOST MODE", "NET_VS_MATCHING_HOST_MODE", 30, 108},
    {"CLIENT MODE", "NET_VS_MATCHING_CLIENT_MODE", 30, 140},
    {"RETURN", "NET_VS_RETURN_ROOT", 30, 172},
};
const NetVSMenuRow kMatchingHostRows[] = {
    {nullptr, "NET_VS_MATCHING_ACCEPT_CLIENT_TCP_PORT", 30, 108},
    {nullptr, "NET_VS_MATCHING_ACCEPT_CLIENT_UDP_PORT", 30, 140},
    {"CONNECT MATCHING SERVER", "NET_VS_MATCHING_START", 30, 172},
    {"RETURN", "NET_VS_MATCHING_RETURN_MATCHING", 30, 204},
};
const NetVSMenuRow kMatchingClientRows[] = {
    {"CONNECT MATCHING SERVER", "NET_VS_MATCHING_START", 30, 108},
    {"RETURN", "NET_VS_MATCHING_RETURN_MATCHING", 30, 140},
};

// Takes the row count from the array type, so it cannot drift from the table, and stops the build
// when a table would overrun the rows array.
template <size_t N>
constexpr int32_t Count(const NetVSMenuRow (&)[N]) {
  static_assert(N <= kNetVSMenuMaxRows);
  return static_cast<int32_t>(N);
}

}  // namespace

// ---- shared ----

CNetVSSelectMenuBase::CNetVSSelectMenuBase(const char* title_text, const NetVSMenuRow* layout, int32_t row_count,
                                           uint32_t selectable_mask, int32_t return_item)
    : title_text_(title_text),
      layout_(layout),
      row_count_(row_count),
      selectable_mask_(selectable_mask),
      return_item_(return_item) {}

// Builds the item list from the layout table. The rows are added first, so that item indexes match
// table positions; extra items and the title follow, beyond the range IsSelectable accepts.
void CNetVSSelectMenuBase::Init() {
  CMenuManagerBase::Init();
  for (int32_t i = 0; i < row_count_; ++i) {
    const NetVSMenuRow& r = layout_[i];
    CMenuItem& row = rows[i];
    row.Init();
    row.SetText(r.caption ? r.caption : "", r.id);
    // Equal start and end positions keep the captions in place while the title slides.
    row.start_x = row.end_x = r.x;
    row.start_y = row.end_y = r.y;
    AddItem(&row);
  }
  AddExtraItems();
  title.Init();
  title.SetFontSize(kTitleFont, kTitleFont);
  title.SetText(title_text_, nullptr);
  // Only the resting place is fixed here. The starting side is a default that StartAt,
  // OpenFromRight, OnDecide and OnCancel overwrite.
  title.end_x = kNetVSTitleHome;
  title.start_x = kNetVSTitleOutLeft;
  title.start_y = title.end_y = kTitleY;
  AddItem(&title);
  frame = CMenuWindow{};
  frame.x = 0;
  frame.y = 76;
  frame.width = 640;
  frame.height = title.font_height - 20;
  // The manager keeps a pointer to a member of this object, so the menu has to stay at its address
  // while it is in use.
  frame_window = &frame;
}

// The range test comes before the shift, so a negative or too large index never reaches it. With
// the root menu's mask of 11, index 2 gives 11 >> 2 = 2, whose lowest bit is 0, so the row is
// refused.
int32_t CNetVSSelectMenuBase::IsSelectable(int32_t index) {
  return index >= 0 && index < row_count_ && (selectable_mask_ >> index & 1u) ? 1 : 0;
}

// Chooses the off-screen side for the title: left for the return item, as on cancel, and right for
// an item that leads onward.
int32_t CNetVSSelectMenuBase::OnDecide(int32_t index) {
  title.start_x = index == return_item_ ? kNetVSTitleOutLeft : kNetVSTitleOutRight;
  return 1;
}

int32_t CNetVSSelectMenuBase::OnCancel() {
  title.start_x = kNetVSTitleOutLeft;
  return 1;
}

// The side is set again before opening because an earlier decision may have left start_x at 670,
// on the right.
void CNetVSSelectMenuBase::StartAt(int32_t item) {
  title.start_x = kNetVSTitleOutLeft;
  OpenAt(item);
}

// The counterpart of StartAt for Open overrides. The base Open is called by its qualified name; a
// virtual call would come back to the override and recurse without end.
void CNetVSSelectMenuBase::OpenFromRight() {
  title.start_x = kNetVSTitleOutRight;
  CMenuManagerBase::Open();
}

void CNetVSSelectMenuBase::SetValueCaption(int32_t row, uint32_t word, const char* value) {
  if (row < 0 || row >= row_count_) return;
  // SetText takes caption and help key together, so the current key has to be handed back or it
  // would be lost. The copy also avoids passing a pointer into the row being rewritten.
  const std::string help = rows[row].help_key;
  rows[row].SetText(FormatString("%s%s", SelectWord(word).c_str(), value ? value : "").c_str(), help.c_str());
}

// ---- the plain menus ----

CNetVSSelectRootMenu::CNetVSSelectRootMenu()
    : CNetVSSelectMenuBase("NET VS TYPE SELECT", kRootRows, Count(kRootRows), Items({0, 1, 3}), 3) {
  // Each concrete constructor runs Init itself: during the base constructor, virtual calls such as
  // AddExtraItems would not yet reach the derived class.
  CNetVSSelectRootMenu::Init();
}
void CNetVSSelectRootMenu::Open() { OpenFromRight(); }
void CNetVSSelectRootMenu::Start() { StartAt(0); }

CNetVSSelectP2PMenu::CNetVSSelectP2PMenu()
    : CNetVSSelectMenuBase("CONNECT TYPE SELECT", kP2PRows, Count(kP2PRows), Items({0, 1, 2, 3, 4}), 4) {
  CNetVSSelectP2PMenu::Init();
}
void CNetVSSelectP2PMenu::Open() { OpenFromRight(); }
void CNetVSSelectP2PMenu::Start() { StartAt(0); }

CNetVSSelectMatchingMenu::CNetVSSelectMatchingMenu()
    : CNetVSSelectMenuBase("MATCHING CONNECT TYPE SELECT", kMatchingRows, Count(kMatchingRows), Items({0, 1, 2}), 2) {
  CNetVSSelectMatchingMenu::Init();
}
void CNetVSSelectMatchingMenu::Open() { OpenFromRight(); }
void CNetVSSelectMatchingMenu::Start() { StartAt(0); }

CNetVSSelectMatchingClientMenu::CNetVSSelectMatchingClientMenu()
    : CNetVSSelectMenuBase("MATCHING CLIENT MODE", kMatchingClientRows, Count(kMatchingClientRows), Items({0, 1}), 1) {
  CNetVSSelectMatchingClientMenu::Init();
}
void CNetVSSelectMatchingClientMenu::Start() {
  // The connect input is only tested here; this menu copies no text from it.
  if (connect_input) StartAt(0);
}

// ---- editing a line ----

void CNetVSSelectEditMenuBase::Init() {
  CNetVSSelectMenuBase::Init();
  entry_box->backdrop_dim = kEntryBackdropDim;
}

// An item without an editable line is decided the normal way. For an editable one the menu stays
// up, loads the entry box with that line and returns 0; UpdateWaiting then takes over until the
// box has closed.
int32_t CNetVSSelectEditMenuBase::OnDecide(int32_t index) {
  const EditLine line = LineAt(index);
  if (!line.text) return CNetVSSelectMenuBase::OnDecide(index);
  state = kMenuWaiting;
  // Kept so that UpdateWaiting can find the buffer again when the entry is confirmed.
  edit_line = static_cast<uint32_t>(index);
  entry_box->SetMode(line.mode);
  entry_box->SetAddressText(line.text);
  entry_box->SetCaption(SelectWord(line.prompt_word).c_str());
  entry_box->Start();
  return 0;
}

// Drives the entry box while the menu waits. Keys are read only once the box is fully open; during
// its fades it still gets Input calls, with no direction and no action.
void CNetVSSelectEditMenuBase::UpdateWaiting() {
  int32_t direction = 0, action = 0;
  if (entry_box->fade_state == kMenuFadeOpen) {
    direction = GetMenuUpDown(player_mask, kPadKindSystem);
    // Left and right count only when there is no up or down, so the vertical direction wins when
    // both are held.
    if (direction == 0) direction = GetMenuLeftRight(player_mask);
    action = GetMenuDecideCancel(key_state_kind, player_mask);
  }
  entry_box->Input(direction, action);
  // The text is fetched after Input has handled the decision, and limited to the size of the
  // line's buffer. Any other action, cancel included, leaves the stored text and the captions as
  // they were.
  if (action == kMenuActionDecide) {
    const EditLine line = LineAt(static_cast<int32_t>(edit_line));
    if (line.text) entry_box->GetAddressText(line.text, line.size);
    RebuildCaptions();
  }
  // The menu takes input again only after the box has faded out completely. The state test keeps
  // this from overwriting a state set in the meantime.
  if (entry_box->fade_state == kMenuFadeClosed && state == kMenuWaiting) state = kMenuOpen;
}

void CNetVSSelectEditMenuBase::DrawExtra(int32_t phase, int32_t layer) {
  // A box that has faded out (or never opened) shows nothing.
  if (phase != 0 || entry_box->fade_level <= 0.0f) return;
  entry_box->draw_layer = layer;
  entry_box->Draw();
}

// The arguments are copied, so the caller's strings may go away afterwards. They must not point at
// this menu's own buffers, because CopyText cannot handle overlap.
void CNetVSSelectHostSettingsMenu::Start(const char* tcp, const char* udp) {
  CopyText(tcp_text, sizeof tcp_text, tcp);
  CopyText(udp_text, sizeof udp_text, udp);
  RebuildCaptions();
  // Row 2 starts the connection in both host layouts, so unchanged ports can be accepted with a
  // single press.
  StartAt(2);
}

// The null text for other rows is what makes OnDecide treat them as ordinary items.
CNetVSSelectEditMenuBase::EditLine CNetVSSelectHostSettingsMenu::LineAt(int32_t index) {
  if (index == 0) return {tcp_text, sizeof tcp_text, kInputIPPort, kWordHostTcpPrompt};
  if (index == 1) return {udp_text, sizeof udp_text, kInputIPPort, kWordHostUdpPrompt};
  return {nullptr, 0, 0, 0};
}

void CNetVSSelectHostSettingsMenu::RebuildCaptions() {
  SetValueCaption(0, kWordTcpPrefix, tcp_text);
  SetValueCaption(1, kWordUdpPrefix, udp_text);
}

CNetVSSelectP2PHostMenu::CNetVSSelectP2PHostMenu()
    : CNetVSSelectHostSettingsMenu("CREATE HOST SETTING", kP2PHostRows, Count(kP2PHostRows), Items({0, 1, 2, 3}), 3) {
  CNetVSSelectP2PHostMenu::Init();
}

CNetVSSelectMatchingHostMenu::CNetVSSelectMatchingHostMenu()
    : CNetVSSelectHostSettingsMenu("MATCHING HOST MODE SETTING", kMatchingHostRows, Count(kMatchingHostRows),
                                   Items({0, 1, 2, 3}), 3) {
  CNetVSSelectMatchingHostMenu::Init();
}

CNetVSSelectP2PClientDirectMenu::CNetVSSelectP2PClientDirectMenu()
    : CNetVSSelectEditMenuBase("DIRECT CONNECT SETTING", kDirectRows, Count(kDirectRows), Items({0, 1, 2, 3, 4}), 4) {
  CNetVSSelectP2PClientDirectMenu::Init();
}

// Each start reloads the three texts from the connect input and so drops earlier edits. Editing
// changes only the menu's copies; nothing here writes them back.
void CNetVSSelectP2PClientDirectMenu::Start() {
  if (!connect_input) return;
  CopyText(address_text, sizeof address_text, connect_input->address.text);
  CopyText(tcp_text, sizeof tcp_text, connect_input->tcp_port.text);
  CopyText(udp_text, sizeof udp_text, connect_input->udp_port.text);
  RebuildCaptions();
  StartAt(0);
}

CNetVSSelectEditMenuBase::EditLine CNetVSSelectP2PClientDirectMenu::LineAt(int32_t index) {
  if (index == 0) return {address_text, sizeof address_text, kInputIPAddress, kWordClientAddressPrompt};
  if (index == 1) return {tcp_text, sizeof tcp_text, kInputIPPort, kWordClientTcpPrompt};
  if (index == 2) return {udp_text, sizeof udp_text, kInputIPPort, kWordClientUdpPrompt};
  return {nullptr, 0, 0, 0};
}

void CNetVSSelectP2PClientDirectMenu::RebuildCaptions() {
  SetValueCaption(0, kWordAddressPrefix, address_text);
  SetValueCaption(1, kWordTcpPrefix, tcp_text);
  SetValueCaption(2, kWordUdpPrefix, udp_text);
}

// ---- clipboard ----

CNetVSSelectP2PClientClipBoardMenu::CNetVSSelectP2PClientClipBoardMenu()
    : CNetVSSelectMenuBase("CONNECT FROM CLIPBOARD", kClipBoardRows, Count(kClipBoardRows), Items({4, 5}), 5) {
  CNetVSSelectP2PClientClipBoardMenu::Init();
}

// A plain Open does nothing in this menu; Start is the way in.
void CNetVSSelectP2PClientClipBoardMenu::Open() {}

// A null value leaves the prefix word alone on its line.
void CNetVSSelectP2PClientClipBoardMenu::SetLines(const char* address, const char* tcp, const char* udp) {
  SetValueCaption(1, kWordAddressPrefix, address);
  SetValueCaption(2, kWordTcpPrefix, tcp);
  SetValueCaption(3, kWordUdpPrefix, udp);
}

void CNetVSSelectP2PClientClipBoardMenu::Start() { StartAt(0); }

// ---- history ----

namespace {

enum : int32_t {
  kHistoryStart = 0,
  kHistoryDateRow = 4,
  kHistoryPageRow = 5,
  kHistoryReturn = 6,
};

// Limits the stored count to the array size, so that paging cannot run past the entries even if
// the settings hold a larger number.
uint32_t HistoryCount() {
  const uint32_t n = NetConnectSettings.History.count;
  return n <= kNetHistoryEntries ? n : kNetHistoryEntries;
}

}  // namespace

// Searches every slot, whatever the stored count says, and returns the lowest match. The address
// comparison stops at the field's size, so a field filled to the end without a terminator is not
// overrun.
int32_t FindNetHistory(const char* address, int32_t tcp_port, int32_t udp_port) {
  if (!address) return -1;
  const NetHistoryList& h = NetConnectSettings.History;
  for (int32_t i = 0; i < kNetHistoryEntries; ++i) {
    const NetHistoryEntry& e = h.entries[i];
    // Either value marks a slot as used, so an entry saved at midnight, with time 0, still counts
    // through its date.
    const bool used = e.date != 0 || e.time != 0;
    if (used && std::strncmp(e.address, address, sizeof e.address) == 0 && e.tcp_port == tcp_port &&
        e.udp_port == udp_port) {
      return i;
    }
  }
  return -1;
}

// Splits the packed decimals by division and remainder: date 20240305 and time 142530 give
// "2024/03/05-14:25". The seconds are dropped.
std::string FormatHistoryDate(uint32_t date, uint32_t time) {
  if (!lib::CDate::IsValidDate(date) || !lib::CDate::IsValidTime(time)) return "?\?\?\?/?\?/?\?-?\?:?\?";  // escaped: no trigraphs
  return FormatString("%04u/%02u/%02u-%02u:%02u", date / 10000, date % 10000 / 100, date % 100, time / 10000,
                      time % 10000 / 100);
}

CNetVSSelectP2PClientHistoryMenu::CNetVSSelectP2PClientHistoryMenu()
    : CNetVSSelectMenuBase("CONNECT FROM HISTORY", kHistoryRows, Count(kHistoryRows),
                           Items({kHistoryStart, kHistoryReturn}), kHistoryReturn) {
  CNetVSSelectP2PClientHistoryMenu::Init();
}

// Called from the shared Init between the rows and the title, so the arrows lie past the row count
// and cannot be selected. The detail lines span y 132 to 196; a 16 pixel arrow centred there
// starts at 132 + 48 / 2 = 156.
void CNetVSSelectP2PClientHistoryMenu::AddExtraItems() {
  arrows.Init();
  arrows.size = kArrowSize;
  arrows.left_offset = -16;
  arrows.right_offset = 408;
  arrows.start_x = arrows.end_x = 62;
  // Centred on the block of the four detail lines.
  arrows.start_y = arrows.end_y = 132 + (64 - kArrowSize) / 2;
  AddItem(&arrows);
}

void CNetVSSelectP2PClientHistoryMenu::Open() {}

// The address and ports come from the connect input but the date from the history list, so the
// entry has to be selected into the input before this runs.
void CNetVSSelectP2PClientHistoryMenu::RebuildLines() {
  if (!connect_input) return;
  SetValueCaption(1, kWordAddressPrefix, connect_input->address.text);
  SetValueCaption(2, kWordTcpPrefix, connect_input->tcp_port.text);
  SetValueCaption(3, kWordUdpPrefix, connect_input->udp_port.text);
  const bool in_list = entry >= 0 && entry < kNetHistoryEntries;
  // Stands in when the index is outside the list. Its values are no valid date or time, so the
  // date line shows question marks.
  const NetHistoryEntry none{0xFFFFFFFFu, 0xFFFFFFFFu};
  const NetHistoryEntry& e = in_list ? NetConnectSettings.History.entries[entry] : none;
  SetValueCaption(kHistoryDateRow, kWordDatePrefix, FormatHistoryDate(e.date, e.time).c_str());
  // The index counts from 0 and the display from 1: the first of three entries shows as 01/03, and
  // an empty list as 01/00.
  const std::string page =
      FormatString("%s %02d/%02u", SelectWord(kWordPagePrefix).c_str(), entry + 1, HistoryCount());
  const std::string help = rows[kHistoryPageRow].help_key;
  rows[kHistoryPageRow].SetText(page.c_str(), help.c_str());
}

void CNetVSSelectP2PClientHistoryMenu::Start() {
  if (!connect_input) return;
  // Looks up the last decided host by its content, so it is found even if it has moved to another
  // slot. When it is gone, the -1 becomes 0 and the first entry is shown.
  entry = std::max(FindNetHistory(remembered_address, remembered_tcp, remembered_udp), 0);
  SelectNetHistoryEntry(connect_input, static_cast<uint32_t>(entry));
  RebuildLines();
  StartAt(kHistoryStart);
}

// Left and right page through the hosts while the cursor is on the start row; the base class then
// handles the direction as usual.
void CNetVSSelectP2PClientHistoryMenu::InputDirection() {
  const int32_t count = static_cast<int32_t>(HistoryCount());
  // The count test also prevents a remainder by zero below.
  if (cursor == kHistoryStart && count >= 1) {
    const uint8_t d = GetMenuLeftRight(player_mask);
    int32_t next = entry;
    // Adding the count keeps the sum from going negative and wraps at both ends: with three
    // entries, left from 0 gives (0 + 3 - 1) % 3 = 2 and right from 2 gives 6 % 3 = 0. A single
    // entry yields itself, so nothing is reloaded.
    if (d == 4) next = (entry + count - 1) % count;
    if (d == 6) next = (entry + count + 1) % count;
    if (next != entry) {
      entry = next;
      SelectNetHistoryEntry(connect_input, static_cast<uint32_t>(entry));
      RebuildLines();
    }
  }
  CMenuManagerBase::InputDirection();
}

// The arrows are highlighted only on the start row, the one place where paging works.
void CNetVSSelectP2PClientHistoryMenu::OnCursorMoved(int32_t index) { arrows.Select(index == kHistoryStart ? 1 : 0, 0); }

// Remembers the host on display for the next Start. This happens for the return item too, but not
// on cancel, which does not come through here.
int32_t CNetVSSelectP2PClientHistoryMenu::OnDecide(int32_t index) {
  CNetVSSelectMenuBase::OnDecide(index);
  if (connect_input) {
    CopyText(remembered_address, sizeof remembered_address, connect_input->address.text);
    remembered_tcp = std::atoi(connect_input->tcp_port.text);
    remembered_udp = std::atoi(connect_input->udp_port.text);
  }
  return 1;
}
