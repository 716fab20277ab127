// The message boxes: a framed band across the screen with a caption and up to six centred
// lines; a notice without input, a choice between two lines, or one push button that
// shows once its owner enables it (also with a button text chosen by a return code, and
// with an error line of two result codes).
#pragma once

#include <cstdint>

#include "MenuWindow/MenuItem.h"
#include "MenuWindow/MenuManager.h"

constexpr int32_t kMessageLines = 6;
constexpr int32_t kMessageButtonLine = 5;
constexpr int32_t kMessageDim = 168;
constexpr int32_t kMessageChoiceA = 1;
constexpr int32_t kMessageChoiceB = 2;

// The lines (items 0 to 5) and the frame that every box is made of.
class CMenuMessageBoxBase : public CMenuManagerBase {
 public:
  CMenuItemEx line[kMessageLines];
  CMenuWindow frame;

 protected:
  // Points the item list at the six lines.
  void ListLines();
  // An empty line of height 0.
  void BlankLine(int32_t i);
  void SetLine(int32_t i, int32_t font_size, const char* text, const char* help_key = nullptr);
  // Sizes the frame to the content and centres it; the frame becomes the menu's frame.
  void SetupFrame(const char* caption);
};

// A notice without input; its owner sets the lines, starts it and removes it with Close.
class CMenuManageMessage : public CMenuMessageBoxBase {
 public:
  CMenuManageMessage();
  void Init() override;
  // Outside calls open nothing: Start opens the box.
  void OpenAt(int32_t index) override;
  void Input() override;
  int32_t IsSelectable(int32_t index) override;
  // dim 1 darkens the screen behind the box.
  virtual void Start(const char* caption, int32_t dim);
};

// A message and two choices: result 1 (A), 2 (B) or 65535 (cancel).
class CMenuManageSelectABMessageReturn : public CMenuMessageBoxBase {
 public:
  CMenuManageSelectABMessageReturn();
  void Init() override;
  void Reset() override;
  int32_t IsSelectable(int32_t index) override;
  int32_t GetExtraHeight() override;
  int32_t GetItemSpacing(int32_t index) override;
  // Fills and lays out the box; the owner opens it (usually on line 1 or 2).
  virtual void Start(const char* caption, const char* message, const char* a_caption, const char* a_help,
                     const char* b_caption, const char* b_help, int32_t dim);
  virtual void SetCaption(const char* text);

 protected:
  void SetupSelectABItems(const char* message, const char* a_caption, const char* a_help, const char* b_caption,
                          const char* b_help);
};

class CMenuManageYesNoMessageReturn : public CMenuManageSelectABMessageReturn {};

// A message with one button (line 5), hidden until EnableButton: result 5 or 65535.
class CMenuManageMessagePushButton : public CMenuMessageBoxBase {
 public:
  CMenuManageMessagePushButton();
  void Init() override;
  void Reset() override;
  // Decide and cancel only, and only while the button shows.
  void Input() override;
  int32_t IsSelectable(int32_t index) override;
  virtual void Start(const char* caption, const char* message, const char* button);
  // The same with an extra text as line 1 between the message and the button.
  virtual void SetupPushButtonMessage(const char* caption, const char* message, const char* button, const char* extra);
  virtual void SetCaption(const char* text);
  // Shows the button, fading in where it stands; mark is the button marking flag.
  virtual void EnableButton(int32_t mark);

 protected:
  void FillPushButtonLines(const char* message, const char* button);
  // Lays the box out with the button hidden and sets up the dimmed frame.
  void FinishPushButtonSetup(const char* caption);
  void HideButton();
};

class CMenuManageMessageSubInfo : public CMenuManageMessagePushButton {};

// The button text comes from the network select word table by a return code: codes 0
// to 8 have one, any other code leaves the box without a visible button.
class CMenuManageMessageReturn : public CMenuManageMessagePushButton {
 public:
  virtual void StartByCode(const char* caption, const char* message, int32_t code);
  virtual void SetupByCode(const char* message, int32_t code);
};

// Adds the error line "(ERROR：AAAA-aaaa-BBBB-bbbb)" of two result codes.
class CMenuManageMessageReturnCode : public CMenuManageMessageReturn {
 public:
  void StartByCode(const char* caption, const char* message, int32_t code) override;
  virtual void StartWithError(const char* caption, const char* message, uint32_t error_a, uint32_t error_b,
                              int32_t code);
};
