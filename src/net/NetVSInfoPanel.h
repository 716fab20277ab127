// The information panel of the network versus select scene: a status window with a
// blinking title and two centred lines, and the three message boxes through which the
// flows report (one button, one button with an error line, two choices).
#pragma once

#include <cstdint>

#include "MenuWindow/MenuItem.h"
#include "MenuWindow/MenuManager.h"
#include "MenuWindow/MenuMessage.h"

// Items of the status window.
enum : int32_t {
  kStatusTitle = 0,
  kStatusLine1 = 1,
  kStatusLine2 = 2,
  kStatusAnchor = 3,  // invisible; the only item the cursor can rest on
  kStatusSlide = 4,
  kStatusItemCount = 5,
};

// The status window takes no input: the flows close it.
class CNetVSSelectInfoMenu : public CMenuManagerBase {
 public:
  CNetVSSelectInfoMenu();
  void Init() override;
  void Reset() override;
  void Open() override;
  void Input() override;
  int32_t IsSelectable(int32_t index) override;
  int32_t OnDecide(int32_t index) override;
  int32_t OnCancel() override;
  virtual void Start();

  CMenuItemEx line[kStatusItemCount];
  CMenuItemEx slide;  // empty; slides like the menus' titles
  CMenuWindow frame;

 private:
  void HideAnchor();
};

struct NetVSInfoPanel {
  NetVSInfoPanel();

  void Init();
  void CloseAll();
  // A negative second word hides the second line.
  void ShowInfo(uint32_t title_word, uint32_t line1_word, int32_t line2_word);
  void SetTitle(uint32_t word);
  void SetLine(int32_t n, uint32_t word);
  void SetLineText(int32_t n, const char* text);
  void HideLine(int32_t n);
  void ShowMatchingWait();
  void SetStatus(int32_t word);
  // The second line follows the matching client's user count while status 41 is up;
  // announce 1 writes it only when the count changed.
  void RefreshCount(int32_t announce);
  void RefreshCount(int32_t announce, int32_t user_count);
  // Per frame while matching waits; reads the matching client under its lock.
  void UpdateMatchingStatus();
  void ShowMessage(uint32_t word, int32_t button_code);
  void ShowMessageAuto(uint32_t word);
  void ShowMessageWithCode(uint32_t word, uint32_t code1, uint32_t code2, int32_t button_code);
  void ShowChoice();
  int32_t AllClosed();
  void Update();
  void Draw(int32_t layer);

  CNetVSSelectInfoMenu status_window;
  CMenuManageMessageReturn message_box;
  CMenuManageMessageReturnCode code_box;
  CMenuManageSelectABMessageReturn choice_box;
  int32_t status_word = kNoStatusWord;
  int32_t shown_count = 0;

  static constexpr int32_t kNoStatusWord = 80;
};
