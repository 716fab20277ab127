// The nine menus of the network versus select scene. They share one look: a title that
// slides in from outside the screen, captions stacked on the left, a thin band under the
// title and the scene's help window showing the help text of the item under the cursor
// (the item's id is its help key). Three of them edit ports or an address in the digit
// entry box; the history menu pages through the saved hosts with left and right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "MenuWindow/MenuItem.h"
#include "MenuWindow/MenuManager.h"
#include "MenuWindow/PauseMenuDefault.h"
#include "net/NetConnectSettings.h"

constexpr int32_t kNetVSMenuMaxRows = 7;
constexpr int32_t kNetVSTitleHome = 30;
constexpr int32_t kNetVSTitleOutLeft = -610;
constexpr int32_t kNetVSTitleOutRight = 670;

struct NetVSMenuRow {
  const char* caption;  // null: the caption is built by the menu
  const char* id;       // the help key; null for none
  int32_t x, y;
};

class CNetVSSelectMenuBase : public CMenuManagerBase {
 public:
  void Init() override;
  int32_t IsSelectable(int32_t index) override;
  int32_t OnDecide(int32_t index) override;
  int32_t OnCancel() override;

  CMenuItem rows[kNetVSMenuMaxRows];
  CMenuItemEx title;
  CMenuWindow frame;

 protected:
  CNetVSSelectMenuBase(const char* title_text, const NetVSMenuRow* layout, int32_t row_count, uint32_t selectable_mask,
                       int32_t return_item);
  // Lists the rows, then any extra item, then the title.
  virtual void AddExtraItems() {}
  // Opens from the left, the cursor at `item`.
  void StartAt(int32_t item);
  void OpenFromRight();
  // "%s%s": the word, then the value.
  void SetValueCaption(int32_t row, uint32_t word, const char* value);

  const char* title_text_;
  const NetVSMenuRow* layout_;
  int32_t row_count_;
  uint32_t selectable_mask_;
  int32_t return_item_;
};

class CNetVSSelectRootMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectRootMenu();
  void Open() override;
  virtual void Start();
};

class CNetVSSelectP2PMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectP2PMenu();
  void Open() override;
  virtual void Start();
};

// The menus whose lines are edited in the digit entry box.
class CNetVSSelectEditMenuBase : public CNetVSSelectMenuBase {
 public:
  void Init() override;
  int32_t OnDecide(int32_t index) override;
  void UpdateWaiting() override;
  void DrawExtra(int32_t phase, int32_t layer) override;

  uint32_t edit_line = 0;
  std::unique_ptr<CGameMenu_InputIP> entry_box = std::make_unique<CGameMenu_InputIP>();

 protected:
  using CNetVSSelectMenuBase::CNetVSSelectMenuBase;
  struct EditLine {
    char* text;
    size_t size;
    int32_t mode;  // kInputIPAddress or kInputIPPort
    uint32_t prompt_word;
  };
  // The editable line at an item; text null for any other item.
  virtual EditLine LineAt(int32_t index) = 0;
  virtual void RebuildCaptions() = 0;
};

// The host's port settings, of a direct host or of a matched game's host.
class CNetVSSelectHostSettingsMenu : public CNetVSSelectEditMenuBase {
 public:
  virtual void Start(const char* tcp_text, const char* udp_text);

  char tcp_text[6] = "46318";
  char udp_text[6] = "46318";

 protected:
  using CNetVSSelectEditMenuBase::CNetVSSelectEditMenuBase;
  EditLine LineAt(int32_t index) override;
  void RebuildCaptions() override;
};

class CNetVSSelectP2PHostMenu : public CNetVSSelectHostSettingsMenu {
 public:
  CNetVSSelectP2PHostMenu();
};

class CNetVSSelectMatchingHostMenu : public CNetVSSelectHostSettingsMenu {
 public:
  CNetVSSelectMatchingHostMenu();
};

class CNetVSSelectP2PClientDirectMenu : public CNetVSSelectEditMenuBase {
 public:
  CNetVSSelectP2PClientDirectMenu();
  // Does nothing without a connect input.
  virtual void Start();

  NetConnectInput* connect_input = nullptr;
  char address_text[16] = "000.000.000.000";
  char tcp_text[6] = "46318";
  char udp_text[6] = "46318";

 protected:
  EditLine LineAt(int32_t index) override;
  void RebuildCaptions() override;
};

class CNetVSSelectP2PClientClipBoardMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectP2PClientClipBoardMenu();
  void Open() override;
  void SetLines(const char* address_text, const char* tcp_text, const char* udp_text);
  virtual void Start();
};

class CNetVSSelectP2PClientHistoryMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectP2PClientHistoryMenu();
  void Open() override;
  void InputDirection() override;
  void OnCursorMoved(int32_t index) override;
  int32_t OnDecide(int32_t index) override;
  // Does nothing without a connect input.
  virtual void Start();
  // The lines of the entry shown.
  void RebuildLines();

  CMenuItemArrowLR arrows;
  int32_t entry = 0;
  char remembered_address[16] = "000.000.000.000";
  int32_t remembered_tcp = kDefaultNetPort;
  int32_t remembered_udp = kDefaultNetPort;
  NetConnectInput* connect_input = nullptr;

 protected:
  void AddExtraItems() override;
};

class CNetVSSelectMatchingMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectMatchingMenu();
  void Open() override;
  virtual void Start();
};

class CNetVSSelectMatchingClientMenu : public CNetVSSelectMenuBase {
 public:
  CNetVSSelectMatchingClientMenu();
  // Does nothing without a connect input.
  virtual void Start();

  NetConnectInput* connect_input = nullptr;
};

// The first used history entry (from 0) with this address text and these ports; -1 for
// none. It belongs with the settings file and moves there with its next change.
int32_t FindNetHistory(const char* address, int32_t tcp_port, int32_t udp_port);

// The history date line's value: "yyyy/mm/dd-hh:mm", or "????/??/??-??:??" when the
// date (yyyymmdd) or the time (hhmmss) does not decode.
std::string FormatHistoryDate(uint32_t date, uint32_t time);
