// The item-list menu: pointers to items that animate themselves, an optional frame window
// and help window, opened and closed together; the pad moves the cursor over the
// selectable items and the menu ends with the decided item's index or the cancel code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInformationWindow;
class CMenuItemBase;
class CMenuWindowBase;

constexpr size_t kMenuItemCapacity = 32;
constexpr int32_t kMenuResultNone = -1;
constexpr int32_t kMenuResultCancel = 0xFFFF;

// States.
enum : int32_t {
  kMenuClosed = 0,
  kMenuOpening = 1,
  kMenuOpen = 2,
  kMenuClosing = 3,
  kMenuWaiting = 4,  // the owner's hook runs each frame, no input
  kMenuClosedUnacknowledged = 5,
};

// Buttons as GetButtons reports them.
enum : int32_t { kMenuButtonDecide = 1, kMenuButtonCancel = 2 };

class CMenuManagerBase {
 public:
  CMenuManagerBase();
  virtual ~CMenuManagerBase() = default;
  CMenuManagerBase(const CMenuManagerBase&) = delete;
  CMenuManagerBase& operator=(const CMenuManagerBase&) = delete;

  virtual void Init();
  virtual void Reset();
  virtual void OpenAt(int32_t index);
  virtual void Open();
  virtual void Update();
  virtual void Draw(int32_t layer);
  virtual int32_t IsIdle();
  // True once closed; a menu closed but not yet acknowledged is reset on the way, so read
  // the result first.
  virtual int32_t IsClosed();
  virtual void Close();
  virtual void Input();
  virtual void InputDirection();
  virtual void InputButtons();
  virtual int32_t GetDirection();
  virtual int32_t GetButtons();
  virtual void OnDirection(int32_t direction);
  virtual void OnButtons(int32_t bits);
  virtual int32_t IsSelectable(int32_t index);
  virtual void OnCursorMoved(int32_t index);
  virtual int32_t OnDecide(int32_t index);
  virtual int32_t OnCancel();
  virtual void UpdateWaiting();
  virtual int32_t GetContentHeight();
  // Mode 0 places the items; mode 1 lets them slide from the middle of the screen.
  virtual void Layout(int32_t mode);
  virtual int32_t GetExtraHeight();
  virtual int32_t GetItemSpacing(int32_t index);
  virtual void BeginClose();
  virtual void CloseParts();
  virtual int32_t ArePartsIdle();
  virtual void DrawParts(int32_t layer);
  virtual void OnUpdate();
  // Phase 0 under the parts, 1 over them.
  virtual void DrawExtra(int32_t phase, int32_t layer);

  // At most kMenuItemCapacity items; false when the list is full.
  bool AddItem(CMenuItemBase* item);

  int32_t state = kMenuClosed;
  int32_t last_state = kMenuClosed;
  int32_t frames_in_state = 0;
  int32_t direction_mark = 1;
  int32_t button_mark = 1;
  uint32_t player_mask = 0;
  int32_t key_state_kind = 0;
  std::vector<CMenuItemBase*> items;  // borrowed: the items are members of the menu
  int32_t cursor = 0;
  int32_t result = kMenuResultNone;
  CInformationWindow* information_window = nullptr;
  CMenuWindowBase* frame_window = nullptr;

 protected:
  // The opening that OpenAt and Open share.
  void OpenFrom(int32_t index);
};

// Moves the cursor by delta to the next selectable item, wrapping. A menu without a
// selectable item keeps its cursor and selects nothing.
void MoveMenuCursor(CMenuManagerBase* menu, int32_t delta);
