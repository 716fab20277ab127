// The select flows of the network select scene: the root choice between a direct link and
// matching, the direct link's type choice, the host settings, the typed address, the
// address from the clipboard and the address from the history. Each runs one menu, turns
// its result into an outcome for the scene and stores what was typed in the settings.
#pragma once

#include <cstdint>

#include "MenuWindow/MenuMessage.h"
#include "media/EffectPrim.h"
#include "net/NetVSMenus.h"
#include "net/NetVSProcess.h"

class CInformationWindow;

// A flow around one menu; the owner reads the outcome word once the flow has reached its
// finished step.
template <class Menu>
class CNetVSSelectMenuFlow : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  void Reset() override {
    step = outcome = 0;
    input = nullptr;
    menu.Init();
    error_code = 0;
  }
  void Exit() override {
    step = 0;
    menu.information_window = nullptr;
    menu.Reset();
  }
  void Draw() override { menu.Draw(1); }

  uint32_t step = 0;
  uint32_t outcome = 0;
  Menu menu;
  NetConnectInput* input = nullptr;
};

// The result of a settings menu, with what was typed stored (the start item, and RETURN)
// or dropped (cancel): outcome 1 start, 2 back, 0 while the menu stays open. `store`
// takes what the menu holds.
template <class Store>
uint32_t SettingsMenuOutcome(int32_t result, int32_t start_item, NetConnectInput* input, Store store) {
  if (result == start_item) {
    store();
    return 1;
  }
  if (result == start_item + 1) {  // RETURN keeps what was typed
    store();
    ResetNetConnectInput(input);
    return 2;
  }
  if (result == kMenuResultCancel) {
    ResetNetConnectInput(input);
    return 2;
  }
  return 0;  // nothing yet, or a line being edited
}

// Steps 0 idle, 1 fading in, 2 choosing, 3 closing, 4 fading out, 5 finished.
// Outcomes 1 direct link, 2 matching, 4 back to the main menu.
class CNetVSSelectRoot : public CNetVSSelectMenuFlow<CNetVSSelectRootMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Reset() override;
  void Draw() override;
  void Begin(CInformationWindow* help);
  void Reopen(CInformationWindow* help);
  void Update();

  CScreenFadeDrraw fade;
};

// Steps 0 idle, 1 choosing, 2 closing, 3 finished. Outcomes 1 host, 2 typed address,
// 3 clipboard, 4 history, 5 back.
class CNetVSSelecP2P : public CNetVSSelectMenuFlow<CNetVSSelectP2PMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Update();
};

// Steps as the type choice. Outcomes 1 start accepting, 2 back.
class CNetVSSelectP2PHost : public CNetVSSelectMenuFlow<CNetVSSelectP2PHostMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Update();
};

// Steps as the type choice. Outcomes 1 connect, 2 back.
class CNetVSSelectP2PClientDirect : public CNetVSSelectMenuFlow<CNetVSSelectP2PClientDirectMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Update();
};

// The clipboard and history flows: a menu, or a message when there is nothing to offer.
// Steps 0 idle, 1 choosing, 2 the message, 3 closing, 4 finished. Outcomes 1 connect,
// 2 back, 3 nothing to connect to.
template <class Menu>
class CNetVSSelectAddressFlow : public CNetVSSelectMenuFlow<Menu> {
 public:
  using CNetVSSelectMenuFlow<Menu>::CNetVSSelectMenuFlow;
  void Exit() override {
    message_box.Reset();
    this->menu.information_window = nullptr;
  }
  void Draw() override {
    this->menu.Draw(1);
    message_box.Draw(1);
  }
  void Update();

  CMenuManageMessageReturn message_box;

 protected:
  // The message's two words, its least frames and the menu's connect and return items.
  void ResetAddressFlow(uint32_t title_word, uint32_t message_word);
  void ShowMessage(int32_t frames);
  int32_t connect_item_ = 0, return_item_ = 0;
  uint32_t title_word_ = 0, message_word_ = 0;
};

class CNetVSSelectP2PClientClipBoard : public CNetVSSelectAddressFlow<CNetVSSelectP2PClientClipBoardMenu> {
 public:
  using CNetVSSelectAddressFlow::CNetVSSelectAddressFlow;
  void Reset() override;
  void Begin(NetConnectInput* in, CInformationWindow* help);
};

class CNetVSSelectP2PClientHistory : public CNetVSSelectAddressFlow<CNetVSSelectP2PClientHistoryMenu> {
 public:
  using CNetVSSelectAddressFlow::CNetVSSelectAddressFlow;
  void Reset() override;
  void Exit() override;
  void Begin(NetConnectInput* in, CInformationWindow* help);
};

constexpr int32_t kClipboardMessageFrames = 120;
constexpr int32_t kHistoryMessageFrames = 60;
