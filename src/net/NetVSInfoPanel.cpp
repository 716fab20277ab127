// The information panel of the network versus select scene.
#include "net/NetVSInfoPanel.h"

#include <mutex>

#include "net/MatchingClient.h"
#include "net/NetVSWords.h"

namespace {

constexpr int32_t kTitleOutsideLeft = -610;
constexpr int32_t kTitleOutsideRight = 670;
constexpr int32_t kNoButton = 9;
constexpr int32_t kButtonWhileMatching = 8;
constexpr int32_t kButtonOtherwise = 4;
constexpr int32_t kBlinkFrames = 60;

// Home and outside position alike: the item fades in where it stands.
void PlaceCentred(CMenuItemEx* item, int32_t y) {
  const int32_t x = 320 - item->GetWidth() / 2;
  item->start_x = item->end_x = x;
  item->start_y = item->end_y = y;
}

}  // namespace

// ---- the status window ----

CNetVSSelectInfoMenu::CNetVSSelectInfoMenu() { CNetVSSelectInfoMenu::Init(); }

void CNetVSSelectInfoMenu::HideAnchor() {
  line[kStatusAnchor].SetState(kItemHidden);
  line[kStatusAnchor].SetNoBar(1);
}

void CNetVSSelectInfoMenu::Init() {
  CMenuManagerBase::Init();
  for (int32_t i = 0; i < kStatusSlide; ++i) {
    line[i].Init();
    AddItem(&line[i]);
  }
  HideAnchor();
  slide.Init();
  slide.start_x = slide.end_x = 30;
  slide.start_y = slide.end_y = 66;
  AddItem(&slide);
  frame = CMenuWindow{};
  frame.x = 0;
  frame.y = 196;
  frame.width = 640;
  frame.height = 88;
  frame_window = &frame;
}

void CNetVSSelectInfoMenu::Reset() {
  CMenuManagerBase::Reset();
  HideAnchor();
}

void CNetVSSelectInfoMenu::Open() {
  slide.start_x = kTitleOutsideRight;
  CMenuManagerBase::Open();
}

void CNetVSSelectInfoMenu::Input() {}
int32_t CNetVSSelectInfoMenu::IsSelectable(int32_t index) { return index == kStatusAnchor ? 1 : 0; }

int32_t CNetVSSelectInfoMenu::OnDecide(int32_t index) {
  slide.start_x = index == kStatusAnchor ? kTitleOutsideLeft : kTitleOutsideRight;
  return 1;
}

int32_t CNetVSSelectInfoMenu::OnCancel() {
  slide.start_x = kTitleOutsideLeft;
  return 1;
}

void CNetVSSelectInfoMenu::Start() {
  slide.start_x = kTitleOutsideLeft;
  OpenAt(0);
}

// ---- the panel ----

NetVSInfoPanel::NetVSInfoPanel() {
  message_box.Reset();
  code_box.Reset();
}

void NetVSInfoPanel::Init() {
  status_word = kNoStatusWord;
  shown_count = 0;
  status_window.Init();
  message_box.StartByCode("", "", kNoButton);
  code_box.StartWithError("", "", 0, 0, kNoButton);
}

void NetVSInfoPanel::CloseAll() {
  status_window.Close();
  message_box.Close();
  code_box.Close();
}

void NetVSInfoPanel::ShowInfo(uint32_t title_word, uint32_t line1_word, int32_t line2_word) {
  status_window.Init();
  SetTitle(title_word);
  SetLine(0, line1_word);
  if (line2_word >= 0) {
    SetLine(1, static_cast<uint32_t>(line2_word));
  } else {
    HideLine(1);
  }
  status_window.Start();
}

void NetVSInfoPanel::SetTitle(uint32_t word) {
  CMenuItemEx& t = status_window.line[kStatusTitle];
  t.Init();
  t.Reset();
  t.StartBlink(kBlinkFrames);
  t.SetFontSize(28, 28);
  t.SetText(SelectWord(word).c_str(), nullptr);
  PlaceCentred(&t, 200);
}

void NetVSInfoPanel::SetLineText(int32_t n, const char* text) {
  if (n < 0 || n > 1) return;
  CMenuItemEx& l = status_window.line[kStatusLine1 + n];
  l.Reset();
  l.SetFontSize(18, 18);
  l.SetText(text, nullptr);
  PlaceCentred(&l, 240 + 18 * n);
  l.Open();
}

void NetVSInfoPanel::SetLine(int32_t n, uint32_t word) { SetLineText(n, SelectWord(word).c_str()); }

void NetVSInfoPanel::HideLine(int32_t n) {
  if (n < 0 || n > 1) return;
  CMenuItemEx& l = status_window.line[kStatusLine1 + n];
  l.Reset();
  // Without a text the line stays away also when the window opens its items again.
  l.SetText("", nullptr);
}

void NetVSInfoPanel::ShowMatchingWait() {
  status_word = kWordLoggingIn;
  shown_count = 0;
  status_window.Init();
  SetTitle(kWordMatchingWaitTitle);
  SetLine(0, kWordLoggingIn);
  SetLine(1, kWordMatchingWaitLine);
  status_window.Start();
}

void NetVSInfoPanel::SetStatus(int32_t word) {
  if (status_word == word) {
    RefreshCount(1);
    return;
  }
  status_word = word;
  if (word >= 0) SetLine(0, static_cast<uint32_t>(word));
  RefreshCount(0);
}

void NetVSInfoPanel::RefreshCount(int32_t announce) {
  int32_t count;
  {
    std::lock_guard<plat::CriticalSection> lock(AppMatchingClient.process_lock());
    count = static_cast<int32_t>(AppMatchingClient.server_value);
  }
  RefreshCount(announce, count);
}

void NetVSInfoPanel::RefreshCount(int32_t announce, int32_t user_count) {
  if (status_word != kWordWaitingForOpponent) {
    shown_count = 0;
    HideLine(1);
    return;
  }
  // A status that just changed always writes its line: a count equal to the one noted
  // before (no users yet) would otherwise leave it empty.
  if (announce != 0 && user_count == shown_count) return;
  shown_count = user_count;
  SetLineText(1, FormatCountWord(SelectWord(kWordUserCount), user_count).c_str());
}

void NetVSInfoPanel::UpdateMatchingStatus() {
  int32_t phase;
  uint32_t step;
  {
    std::lock_guard<plat::CriticalSection> lock(AppMatchingClient.process_lock());
    // The end code is shown by the flow that handles the end.
    if (AppMatchingClient.login.end_code != 0) return;
    phase = AppMatchingClient.phase();
    step = AppMatchingClient.step();
  }
  if ((phase == 0 && (step == 1 || step == 2)) || (phase == 1 && step == 4)) {
    SetStatus(kWordLoggingIn);
  } else if (phase == 1 && step == 5) {
    SetStatus(kWordWaitingForOpponent);
  }
}

void NetVSInfoPanel::ShowMessage(uint32_t word, int32_t button_code) {
  message_box.StartByCode(SelectWord(kWordMessageTitle).c_str(), SelectWord(word).c_str(), button_code);
  message_box.OpenAt(0);
}

void NetVSInfoPanel::ShowMessageAuto(uint32_t word) {
  ShowMessage(word, AppMatchingClient.running ? kButtonWhileMatching : kButtonOtherwise);
}

void NetVSInfoPanel::ShowMessageWithCode(uint32_t word, uint32_t code1, uint32_t code2, int32_t button_code) {
  code_box.StartWithError(SelectWord(kWordMessageTitle).c_str(), SelectWord(word).c_str(), code1, code2, button_code);
  code_box.OpenAt(0);
}

void NetVSInfoPanel::ShowChoice() {
  choice_box.Start("", SelectWord(kWordChoiceMessage).c_str(), SelectWord(kWordChoiceA).c_str(), "",
                   SelectWord(kWordChoiceB).c_str(), "", 1);
  choice_box.OpenAt(0);
}

int32_t NetVSInfoPanel::AllClosed() {
  // Every part is asked, so that each one closed but not yet acknowledged is reset.
  int32_t closed = status_window.IsClosed();
  closed &= message_box.IsClosed();
  closed &= code_box.IsClosed();
  closed &= choice_box.IsClosed();
  return closed;
}

void NetVSInfoPanel::Update() {
  status_window.Update();
  message_box.Update();
  code_box.Update();
  choice_box.Update();
}

void NetVSInfoPanel::Draw(int32_t layer) {
  status_window.Draw(layer);
  message_box.Draw(layer);
  code_box.Draw(layer);
  choice_box.Draw(layer);
}
