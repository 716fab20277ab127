// The select flows of the network select scene.
#include "net/NetVSSelectFlows.h"

#include "net/NetVSMatchingFlows.h"
#include "net/NetVSWords.h"

namespace {

// Closed, whether or not its owner has looked at the result yet.
bool MenuHasClosed(const CMenuManagerBase& menu) {
  return menu.state == kMenuClosed || menu.state == kMenuClosedUnacknowledged;
}

}  // namespace

// ---- root ----

void CNetVSSelectRoot::Reset() {
  // The base clears the step, outcome, input and menu but knows nothing of the fade, so the fade
  // is reset here.
  CNetVSSelectMenuFlow::Reset();
  CNetVSSessionFlowBase::FadeReset(fade);
}

void CNetVSSelectRoot::Draw() {
  menu.Draw(1);
  DrawScreenFade(&fade, 5);
}

void CNetVSSelectRoot::Begin(CInformationWindow* help) {
  step = 1;
  outcome = 0;
  CNetVSSessionFlowBase::FadeFromBlack(fade);
  menu.information_window = help;
  menu.Start();
}

// Returns to the root menu without the fade-in: the fade is set up as in Begin, then its elapsed
// time is put at its duration. The flow starts at step 2, so a choice counts from the first
// update.
void CNetVSSelectRoot::Reopen(CInformationWindow* help) {
  step = 2;
  outcome = 0;
  CNetVSSessionFlowBase::FadeFromBlack(fade);
  fade.elapsed = fade.duration;
  menu.information_window = help;
  menu.Open();
}

// The menu is updated before the step is looked at, so a result made this frame is acted on in the
// same call. The outcome may be set before the flow is finished; the owner must wait for step 5
// before using it.
void CNetVSSelectRoot::Update() {
  menu.Update();
  switch (step) {
    case 1:
      // A choice made while the screen still fades in waits for the next step.
      if (CNetVSSessionFlowBase::FadeDone(fade)) step = 2;
      break;
    case 2:
      switch (menu.result) {
        case 0: step = 3, outcome = 1; break;
        case 1: step = 3, outcome = 2; break;
        case 3:
        // Leaving tears the network down as the fade begins, but the outcome stays 0 until the
        // screen is black; only then does step 4 report 4.
        case kMenuResultCancel:
          step = 4;
          CNetVSSessionFlowBase::FadeToBlack(fade);
          ReleaseNetVSResources(*transport, *matching);
          break;
        default: break;
      }
      break;
    case 3:
      // Only the unacknowledged state ends this step, so nothing may acknowledge the menu's
      // closing before this flow has seen it.
      if (menu.state == kMenuClosedUnacknowledged) step = 5;
      break;
    case 4:
      if (CNetVSSessionFlowBase::FadeDone(fade)) step = 5, outcome = 4;
      break;
    default: break;
  }
}

// ---- connect type ----

void CNetVSSelecP2P::Update() {
  menu.Update();
  if (step == 1) {
    // Items 0 to 4 become outcomes 1 to 5: item 0 gives 1 (host), item 3 gives 4 (history). Item 4
    // gives 5, the same outcome as cancel.
    if (menu.result >= 0 && menu.result <= 4) {
      outcome = static_cast<uint32_t>(menu.result) + 1;
      step = 2;
    } else if (menu.result == kMenuResultCancel) {
      outcome = 5;
      step = 2;
    }
  } else if (step == 2 && menu.state == kMenuClosedUnacknowledged) {
    step = 3;
  }
}

// ---- host settings and typed address ----

void CNetVSSelectP2PHost::Update() {
  menu.Update();
  if (step == 1) {
    // Item 2 starts and item 3 is RETURN. The store callback runs for those two only, and before
    // the input is reset; cancel skips it. Any other result gives 0 and the flow stays in step 1.
    outcome = SettingsMenuOutcome(menu.result, 2, input,
                                  [&] { StoreHostConnectSettings(input, menu.tcp_text, menu.udp_text); });
    if (outcome != 0) step = 2;
  } else if (step == 2 && MenuHasClosed(menu)) {
    step = 3;
  }
}

void CNetVSSelectP2PClientDirect::Update() {
  menu.Update();
  if (step == 1) {
    // The start item is 3 here, which makes RETURN item 4.
    outcome = SettingsMenuOutcome(menu.result, 3, input, [&] {
      StoreClientConnectSettings(input, menu.address_text, menu.tcp_text, menu.udp_text);
    });
    if (outcome != 0) step = 2;
  } else if (step == 2 && MenuHasClosed(menu)) {
    step = 3;
  }
}

// ---- clipboard and history ----

template <class Menu>
void CNetVSSelectAddressFlow<Menu>::ResetAddressFlow(uint32_t title_word, uint32_t message_word) {
  CNetVSSelectMenuFlow<Menu>::Reset();
  this->timer = 0;
  title_word_ = title_word;
  message_word_ = message_word;
  message_box.StartByCode(SelectWord(title_word).c_str(), SelectWord(message_word).c_str(), 0);
}

template <class Menu>
void CNetVSSelectAddressFlow<Menu>::ShowMessage(int32_t frames) {
  // The box may have been reset since it was set up: its texts are set again.
  message_box.StartByCode(SelectWord(title_word_).c_str(), SelectWord(message_word_).c_str(), 0);
  // The frame count goes into the timer, which step 2 counts down before it accepts an answer.
  message_box.OpenAt(0);
  this->step = 2;
  this->timer = frames;
}

// Shared by the clipboard and history flows, which differ only in the item numbers and words set
// by their Reset. Begin picks the entry: step 1 with the menu, or step 2 through ShowMessage.
template <class Menu>
void CNetVSSelectAddressFlow<Menu>::Update() {
  this->menu.Update();
  message_box.Update();
  switch (this->step) {
    case 1: {
      const int32_t result = this->menu.result;
      if (result == connect_item_) {
        this->outcome = 1;
      } else if (result == return_item_ || result == kMenuResultCancel) {
        ResetNetConnectInput(this->input);
        this->outcome = 2;
      } else {
        // Any other result leaves the switch before step 3 is set, so the menu stays in use.
        break;
      }
      this->step = 3;
      break;
    }
    case 2:
      // With 120 frames, the 120th update brings the timer to 0 and enables the button; the result
      // is first read on the 121st.
      if (this->timer > 0) {
        // The message cannot be dismissed before its button shows.
        if (--this->timer == 0) message_box.EnableButton(1);
        break;
      }
      if (message_box.result == kMessageButtonLine || message_box.result == kMenuResultCancel) {
        this->outcome = 3;
        this->step = 3;
      }
      break;
    case 3:
      // Both must report closed, including the one that was not shown this time.
      if (MenuHasClosed(this->menu) && MenuHasClosed(message_box)) this->step = 4;
      break;
    default: break;
  }
}

void CNetVSSelectP2PClientClipBoard::Reset() {
  connect_item_ = 4;
  return_item_ = 5;
  ResetAddressFlow(kWordClipboardEmptyTitle, kWordClipboardEmpty);
}

void CNetVSSelectP2PClientClipBoard::Begin(NetConnectInput* in, CInformationWindow* help) {
  input = in;
  // A successful read has filled the input, and the menu's lines are taken from it. Otherwise the
  // menu is never started and the flow goes straight to the message.
  if (ReadConnectInputFromClipboard(in)) {
    step = 1;
    menu.information_window = help;
    menu.SetLines(in->address.text, in->tcp_port.text, in->udp_port.text);
    menu.Start();
  } else {
    ShowMessage(kClipboardMessageFrames);
  }
  outcome = 0;
}

void CNetVSSelectP2PClientHistory::Reset() {
  connect_item_ = 0;
  return_item_ = 6;
  ResetAddressFlow(kWordHistoryEmptyTitle, kWordHistoryEmpty);
}

// Unlike the shared Exit, this one also resets the menu.
void CNetVSSelectP2PClientHistory::Exit() {
  step = 0;
  menu.information_window = nullptr;
  menu.Reset();
  message_box.Reset();
}

void CNetVSSelectP2PClientHistory::Begin(NetConnectInput* in, CInformationWindow* help) {
  input = in;
  outcome = 0;
  const NetHistoryEntry& first = NetConnectSettings.History.entries[0];
  // An entry without date and time was never written: the history counts as empty.
  if (first.date != 0 || first.time != 0) {
    // The newest choice starts at entry 0, while the key delay and key size come from the current
    // connect settings.
    SelectNetHistoryEntry(in, 0);
    SetSendKeyInfoData(&in->key_settings, NetConnectSettings.KeyDelay, NetConnectSettings.SendKeySize);
    menu.connect_input = in;
    menu.information_window = help;
    step = 1;
    menu.Start();
  } else {
    ShowMessage(kHistoryMessageFrames);
  }
}

// The template's member functions are defined in this source file, so each menu type used with it
// must be instantiated here; another address flow needs its own line.
template class CNetVSSelectAddressFlow<CNetVSSelectP2PClientClipBoardMenu>;
template class CNetVSSelectAddressFlow<CNetVSSelectP2PClientHistoryMenu>;
