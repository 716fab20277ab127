// The message boxes.
#include "MenuWindow/MenuMessage.h"

#include "lib/TextUtil.h"
#include "net/NetVSSelectTextInfo.h"

namespace {

// The button texts of the return codes 0 to 8 are entries 19 to 27 of the word table.
constexpr int32_t kReturnCodeButtons = 9;
constexpr uint32_t kFirstButtonEntry = 19;

}  // namespace

// ---- shared ----

void CMenuMessageBoxBase::ListLines() {
  // Clearing first lets this run again on each setup without listing a line twice. Item i is then
  // line[i], which is why the line constants also serve as cursor positions and results.
  items.clear();
  for (CMenuItemEx& l : line) AddItem(&l);
}

void CMenuMessageBoxBase::SetLine(int32_t i, int32_t font_size, const char* text, const char* help_key) {
  line[i].SetFontSize(font_size, font_size);
  line[i].SetText(text, help_key);
}

// The line stays in the list, so the numbers of the lines after it do not shift.
void CMenuMessageBoxBase::BlankLine(int32_t i) { SetLine(i, 0, ""); }

// The height is measured from the lines, so they must be filled before this runs. The y formula
// matches the top that Layout computes, which keeps frame and text aligned: a height of 100 puts
// both at 190.
void CMenuMessageBoxBase::SetupFrame(const char* caption) {
  const int32_t h = GetContentHeight();
  frame.caption = caption ? caption : "";
  frame.x = 0;
  frame.width = 640;
  frame.height = h;
  frame.y = (480 - h) / 2;
  frame.dim_mode = 0;
  // The base Init sets this pointer to null, so each setup that runs Init has to come through here
  // again.
  frame_window = &frame;
}

// ---- the notice ----

CMenuManageMessage::CMenuManageMessage() { Init(); }

void CMenuManageMessage::Init() {
  CMenuManagerBase::Init();
  ListLines();
  for (int32_t i = 0; i < kMessageLines; ++i) BlankLine(i);
}

void CMenuManageMessage::OpenAt(int32_t) {}
// With no input the box cannot end itself; it stays until its owner calls Close.
void CMenuManageMessage::Input() {}
int32_t CMenuManageMessage::IsSelectable(int32_t index) { return index == kMessageButtonLine ? 1 : 0; }

void CMenuManageMessage::Start(const char* caption, int32_t dim) {
  Layout(1);
  SetupFrame(caption);
  frame.dim_max = dim == 1 ? kMessageDim : 0;
  // The qualified call is required, because this class overrides OpenAt with an empty body.
  CMenuManagerBase::OpenAt(kMessageButtonLine);
}

// ---- two choices ----

CMenuManageSelectABMessageReturn::CMenuManageSelectABMessageReturn() { ListLines(); }

// The base Init would empty the item list, so a virtual Init call does nothing here.
// SetupSelectABItems calls the base version explicitly.
void CMenuManageSelectABMessageReturn::Init() {}
void CMenuManageSelectABMessageReturn::Reset() { CMenuManagerBase::Reset(); }

int32_t CMenuManageSelectABMessageReturn::IsSelectable(int32_t index) {
  return index == kMessageChoiceA || index == kMessageChoiceB ? 1 : 0;
}

// Accounts for the 10 pixels that GetItemSpacing puts below the message. Change both together:
// without this value the frame would be 10 pixels too short and the lines would sit 5 pixels too
// low.
int32_t CMenuManageSelectABMessageReturn::GetExtraHeight() { return 10; }
int32_t CMenuManageSelectABMessageReturn::GetItemSpacing(int32_t index) { return index == 0 ? 10 : 0; }

void CMenuManageSelectABMessageReturn::SetupSelectABItems(const char* message, const char* a_caption,
                                                          const char* a_help, const char* b_caption,
                                                          const char* b_help) {
  // Init clears the item list, cursor, result and frame pointer, so ListLines has to follow here
  // and SetupFrame later in Start.
  CMenuManagerBase::Init();
  ListLines();
  line[0].SetText(message, nullptr);  // at the size the line has
  SetLine(kMessageChoiceA, 18, a_caption, a_help);
  SetLine(kMessageChoiceB, 18, b_caption, b_help);
  for (int32_t i = 3; i < kMessageLines; ++i) BlankLine(i);
}

void CMenuManageSelectABMessageReturn::Start(const char* caption, const char* message, const char* a_caption,
                                             const char* a_help, const char* b_caption, const char* b_help,
                                             int32_t dim) {
  SetupSelectABItems(message, a_caption, a_help, b_caption, b_help);
  Layout(1);
  SetupFrame(caption);
  if (dim == 1) frame.dim_max = kMessageDim;
}

void CMenuManageSelectABMessageReturn::SetCaption(const char* text) { frame.caption = text ? text : ""; }

// ---- one button ----


CMenuManageMessagePushButton::CMenuManageMessagePushButton() { ListLines(); }

void CMenuManageMessagePushButton::Init() {}

void CMenuManageMessagePushButton::HideButton() {
  line[kMessageButtonLine].SetState(kItemHidden);
  line[kMessageButtonLine].SetNoBar(1);
}

void CMenuManageMessagePushButton::Reset() {
  CMenuManagerBase::Reset();
  // Must come after the base Reset, which resets every line including the button. Since OpenFrom
  // calls Reset, each opening begins with the button hidden, and an EnableButton made before
  // opening is undone.
  HideButton();
}

void CMenuManageMessagePushButton::Input() {
  // Directions are not read at all, so the cursor stays on the button line. While the button is
  // hidden, decide and cancel are ignored too.
  if (line[kMessageButtonLine].GetState() == kItemShown) InputButtons();
}

int32_t CMenuManageMessagePushButton::IsSelectable(int32_t index) { return index == kMessageButtonLine ? 1 : 0; }

void CMenuManageMessagePushButton::FillPushButtonLines(const char* message, const char* button) {
  CMenuManagerBase::Init();
  ListLines();
  line[0].SetText(message, nullptr);
  CMenuItemEx& b = line[kMessageButtonLine];
  b.Init();
  // A null or empty text gets size 0, so the line takes up no room.
  SetLine(kMessageButtonLine, button && *button ? 22 : 0, button);
  for (int32_t i = 1; i < kMessageButtonLine; ++i) BlankLine(i);
}

// Layout and SetupFrame both measure the lines, so every text must be in place before this runs.
void CMenuManageMessagePushButton::FinishPushButtonSetup(const char* caption) {
  Layout(1);
  HideButton();
  SetupFrame(caption);
  frame.dim_max = kMessageDim;
}

void CMenuManageMessagePushButton::Start(const char* caption, const char* message, const char* button) {
  SetupPushButtonMessage(caption, message, button, nullptr);
}

void CMenuManageMessagePushButton::SetupPushButtonMessage(const char* caption, const char* message,
                                                          const char* button, const char* extra) {
  FillPushButtonLines(message, button);
  if (extra) SetLine(1, 18, extra);
  FinishPushButtonSetup(caption);
}

void CMenuManageMessagePushButton::SetCaption(const char* text) { frame.caption = text ? text : ""; }

void CMenuManageMessagePushButton::EnableButton(int32_t mark) {
  CMenuItemEx& b = line[kMessageButtonLine];
  // Only the first call after a reset has an effect; later calls neither restart the fade nor
  // change the mark.
  if (b.GetState() != kItemHidden) return;
  button_mark = mark;
  b.SetState(kItemShown);
  b.FadeIn();
}

// ---- by return code ----

void CMenuManageMessageReturn::SetupByCode(const char* message, int32_t code) {
  // The zeroed buffer is the fallback: for a code outside 0 to 8, or when the table fails to load,
  // the text stays empty and the button gets size 0.
  char button[kTextInfoEntrySize] = {};
  if (code >= 0 && code < kReturnCodeButtons && NetVSSelectTextInfo.LoadTextInfoIndex()) {
    NetVSSelectTextInfo.GetTextInfo(kFirstButtonEntry + static_cast<uint32_t>(code), button, sizeof button);
  }
  FillPushButtonLines(message, button);
}

void CMenuManageMessageReturn::StartByCode(const char* caption, const char* message, int32_t code) {
  SetupByCode(message, code);
  FinishPushButtonSetup(caption);
}

// Deliberately empty in this class; StartWithError is the call that fills and lays out this box.
void CMenuManageMessageReturnCode::StartByCode(const char*, const char*, int32_t) {}

void CMenuManageMessageReturnCode::StartWithError(const char* caption, const char* message, uint32_t error_a,
                                                  uint32_t error_b, int32_t code) {
  SetupByCode(message, code);
  SetLine(1, 22,
          FormatString("(ERROR：%04X-%04X-%04X-%04X)", error_a >> 16, error_a & 0xFFFF, error_b >> 16, error_b & 0xFFFF)
              .c_str());
  FinishPushButtonSetup(caption);
}
