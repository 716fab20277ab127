// The item-list menu manager.
#include "MenuWindow/MenuManager.h"

#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/MenuItem.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"

// Runs a list of item pointers as one menu that opens, takes input and closes as a unit. Update is
// the per-frame entry: it animates the items, advances the state once every part is idle, and lets
// the pad act in the open state, where the virtual hooks decide whether a choice is accepted.
// OpenFrom starts a cycle and BeginClose ends it, with result written before the closing starts. A
// finished menu waits in kMenuClosedUnacknowledged until IsClosed resets it, so the owner has to
// poll that. The cursor is an index into items, shared by input, selection and result.
CMenuManagerBase::CMenuManagerBase() { CMenuManagerBase::Init(); }

bool CMenuManagerBase::AddItem(CMenuItemBase* item) {
  // Null is refused here because every loop over items calls through the pointer without a check.
  // The 32nd item still fits; the 33rd is refused.
  if (!item || items.size() >= kMenuItemCapacity) return false;
  items.push_back(item);
  return true;
}

void CMenuManagerBase::Init() {
  items.clear();
  items.reserve(kMenuItemCapacity);
  player_mask = MenuPlayerMask;
  information_window = nullptr;
  frame_window = nullptr;
  state = last_state = frames_in_state = 0;
  cursor = 0;
  result = kMenuResultNone;
  direction_mark = button_mark = 1;
}

void CMenuManagerBase::Reset() {
  state = kMenuClosed;
  result = kMenuResultNone;
  last_state = frames_in_state = 0;
  for (CMenuItemBase* item : items) item->Reset();
  if (information_window) ResetInformationWindow(information_window);
  if (frame_window) frame_window->Reset();
}

void CMenuManagerBase::OpenFrom(int32_t index) {
  // The call is virtual, so a derived Reset runs on every opening. It also clears the result of
  // the previous run, while the cursor is overwritten just below.
  Reset();
  state = kMenuOpening;
  cursor = index;
  last_state = frames_in_state = 0;
  result = kMenuResultNone;
  for (CMenuItemBase* item : items) item->Open();
  if (CInformationWindow* w = information_window) {
    w->state = kInfoFadingIn;
    w->fade_level = 0.0f;
    w->frame_counter = 0;
  }
  if (frame_window) frame_window->Open();
  // A delta of 0 selects the requested line itself. If that line is not selectable, a delta of 1
  // searches onward from it, so opening at 0 when only 1 and 2 are selectable lands on 1.
  MoveMenuCursor(this, IsSelectable(cursor) == 1 ? 0 : 1);
}

void CMenuManagerBase::OpenAt(int32_t index) { OpenFrom(index); }
void CMenuManagerBase::Open() { OpenFrom(cursor); }

void MoveMenuCursor(CMenuManagerBase* m, int32_t delta) {
  if (!m || m->items.empty()) return;
  const int32_t n = static_cast<int32_t>(m->items.size());
  // The cursor may come straight from the caller of OpenAt, so its range is checked before it is
  // used as an index.
  if (m->cursor >= 0 && m->cursor < n && m->items[static_cast<size_t>(m->cursor)]->IsSelected()) {
    m->items[static_cast<size_t>(m->cursor)]->Select(0, 0);
  }
  // One full turn at most: with nothing selectable the cursor stays and nothing is selected.
  int32_t c = m->cursor;
  bool found = false;
  for (int32_t turn = 0; turn < n && !found; ++turn) {
    // Adding n and taking the remainder twice keeps the index in 0 to n-1 for negative steps too:
    // with n = 5, c = 0 and delta = -1 the result is 4.
    c = ((c + n + delta) % n + n) % n;
    found = m->IsSelectable(c) == 1;
  }
  if (!found) return;
  m->cursor = c;
  CMenuItemBase* item = m->items[static_cast<size_t>(c)];
  item->Select(1, 0);
  if (m->information_window) {
    // An item without a help key leaves the previous key in the window.
    if (const char* help = item->GetHelpKey()) m->information_window->first_key = help;
  }
  m->OnCursorMoved(c);
}

void CMenuManagerBase::Update() {
  if (state == kMenuClosed) return;
  for (CMenuItemBase* item : items) item->Update();
  OnUpdate();
  switch (state) {
    case kMenuOpening:
      // Input waits until items, help window and frame have all finished their opening animation.
      if (ArePartsIdle()) state = kMenuOpen;
      break;
    case kMenuOpen:
      if (ArePartsIdle()) Input();
      break;
    case kMenuClosing:
      if (ArePartsIdle()) state = kMenuClosedUnacknowledged;
      break;
    case kMenuWaiting:
      if (ArePartsIdle()) UpdateWaiting();
      break;
    default:
      break;
  }
  if (information_window) UpdateInformationWindow(information_window);
  if (frame_window) frame_window->Update();
  // The counter is 0 at the end of the update in which the state changed and counts up from the
  // next one.
  if (state != last_state) {
    last_state = state;
    frames_in_state = 0;
  } else {
    ++frames_in_state;
  }
}

void CMenuManagerBase::Draw(int32_t layer) {
  // kMenuClosedUnacknowledged does not stop the drawing; only the Reset made by IsClosed does.
  if (state == kMenuClosed) return;
  DrawExtra(0, layer);
  DrawParts(layer);
  DrawExtra(1, layer);
}

int32_t CMenuManagerBase::IsIdle() {
  return state == kMenuClosed || state == kMenuOpen || state == kMenuClosedUnacknowledged ? 1 : 0;
}

int32_t CMenuManagerBase::IsClosed() {
  if (state == kMenuClosed) return 1;
  if (state == kMenuClosedUnacknowledged) {
    Reset();
    return 1;
  }
  return 0;
}

void CMenuManagerBase::Close() {
  // The check keeps a repeated Close from restarting the closing animation. The result is not
  // touched, so a menu closed from outside before any decision reports kMenuResultNone.
  if (state != kMenuClosed && state != kMenuClosing && state != kMenuClosedUnacknowledged) BeginClose();
}

void CMenuManagerBase::Input() {
  // Direction comes first, so a decide pressed in the same frame applies to the line the cursor
  // has just moved to.
  InputDirection();
  InputButtons();
}

void CMenuManagerBase::InputDirection() { OnDirection(GetDirection()); }
void CMenuManagerBase::InputButtons() { OnButtons(GetButtons()); }

int32_t CMenuManagerBase::GetDirection() {
  const uint8_t d = GetMenuUpDown(player_mask, key_state_kind);
  if (direction_mark == 1 && d != 0) MenuInputUsed = 1;
  return d;
}

int32_t CMenuManagerBase::GetButtons() {
  const int b = GetMenuDecideCancel(key_state_kind, player_mask);
  if (button_mark == 1 && b != 0) MenuInputUsed = 1;
  return b;
}

void CMenuManagerBase::OnDirection(int32_t direction) {
  if (direction == 2) MoveMenuCursor(this, 1);
  if (direction == 8) MoveMenuCursor(this, -1);
}

void CMenuManagerBase::OnButtons(int32_t bits) {
  // Decide wins when both bits are set. A hook that returns anything but 1 keeps the menu open and
  // the result unchanged.
  if (bits & kMenuButtonDecide) {
    if (OnDecide(cursor) == 1) {
      result = cursor;
      BeginClose();
    }
  } else if (bits & kMenuButtonCancel) {
    if (OnCancel() == 1) {
      result = kMenuResultCancel;
      BeginClose();
    }
  }
}

int32_t CMenuManagerBase::IsSelectable(int32_t) { return 1; }
void CMenuManagerBase::OnCursorMoved(int32_t) {}
int32_t CMenuManagerBase::OnDecide(int32_t) { return 1; }
int32_t CMenuManagerBase::OnCancel() { return 1; }
void CMenuManagerBase::UpdateWaiting() {}

int32_t CMenuManagerBase::GetContentHeight() {
  int32_t h = 0;
  for (CMenuItemBase* item : items) h += item->GetHeight();
  return h + GetExtraHeight();
}

void CMenuManagerBase::Layout(int32_t mode) {
  // The block is centred on a 480-line screen: a content height of 60 gives a top of 210.
  // GetContentHeight does not include GetItemSpacing, so a class that adds spacing must return the
  // same sum from GetExtraHeight or the block sits off centre.
  int32_t top = (480 - GetContentHeight()) / 2;
  for (size_t i = 0; i < items.size(); ++i) {
    CMenuItemBase* item = items[i];
    const int32_t x = (640 - item->GetWidth()) / 2;
    item->end_x = x;
    item->end_y = top;
    item->start_x = x;
    item->start_y = mode == 1 ? (480 - item->GetAdvance()) / 2 : top;
    top += item->GetAdvance() + GetItemSpacing(static_cast<int32_t>(i));
  }
}

int32_t CMenuManagerBase::GetExtraHeight() { return 0; }
int32_t CMenuManagerBase::GetItemSpacing(int32_t) { return 0; }

void CMenuManagerBase::BeginClose() {
  state = kMenuClosing;
  CloseParts();
}

void CMenuManagerBase::CloseParts() {
  for (CMenuItemBase* item : items) item->Close();
  if (information_window) {
    information_window->state = kInfoFadingOut;
    information_window->frame_counter = 0;
  }
  if (frame_window) frame_window->Close();
}

int32_t CMenuManagerBase::ArePartsIdle() {
  for (CMenuItemBase* item : items) {
    if (!item->IsIdle()) return 0;
  }
  // The help window counts as idle when fully shown or fully closed; either fade holds back the
  // state change.
  if (information_window && information_window->state != kInfoShown && information_window->state != kInfoClosed) return 0;
  if (frame_window && !frame_window->IsIdle()) return 0;
  return 1;
}

void CMenuManagerBase::DrawParts(int32_t layer) {
  for (CMenuItemBase* item : items) item->Draw(layer);
  if (information_window) {
    information_window->draw_layer = layer;
    DrawInformationWindow(information_window);
  }
  if (frame_window) frame_window->Draw(layer);
}

void CMenuManagerBase::OnUpdate() {}
void CMenuManagerBase::DrawExtra(int32_t, int32_t) {}
