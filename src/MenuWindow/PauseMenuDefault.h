// The game's standard menu window on the page framework: a dark band with a title,
// centred rows with a red highlight bar, value columns with arrows, a blurred backdrop
// and a fade in and out that gates input; and the common boxes built on it (yes/no, and
// the digit entry of an address or a port).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "MenuWindow/GameMenu.h"
#include "Quillkit/D3D_Tools.h"

constexpr int32_t kWindowMenuLayer = 752;
constexpr float kMenuFadeStep = 1.0f / 16;

// Fade states.
enum : int32_t {
  kMenuFadeStart = 0,
  kMenuFadingIn = 1,
  kMenuFadeOpen = 2,
  kMenuFadingOut = 3,
  kMenuFadeClosed = 4,
};

// Text alignment of the window's rows (not the alignment code of the text functions).
enum : int32_t { kMenuAlignCentre = 0, kMenuAlignLeft = 1, kMenuAlignRight = 2 };

// Fields are public: derived menus set position, row step, layer and fade steps.
class CPauseMenu_Default : public CGameMenuManager {
 public:
  CPauseMenu_Default();
  ~CPauseMenu_Default() override;

  // Pages live until the menu is destroyed.
  void ReleaseSets() override;
  // Ignores the pair until the fade-in has finished; runs Update.
  int32_t Input(int32_t direction, int32_t action) override;
  virtual void Draw();
  virtual void Update();
  virtual void MakeTitle();
  virtual void OnClosed();
  virtual void DrawElementBar(int x, int y, uint32_t colour, CGameMenu_Element* element);
  // True from the start of the fade-out on.
  virtual int32_t IsClosed();

  TextureHandle title_picture = nullptr;
  std::string title;
  int32_t player = 0;
  int32_t accepting_input = 0;
  int32_t frame_counter = 0;
  int32_t fade_state = kMenuFadeStart;
  int32_t frames_in_state = 0;
  float fade_level = 0.0f;
  float brightness = 1.0f;
  float fade_in_step = kMenuFadeStep;
  float fade_out_step = -kMenuFadeStep;
  int32_t backdrop_blur = 1;
  int32_t declined = 0;  // closed through back or cancel (or NO)
  int32_t title_band = 1;
  int32_t draw_layer = kWindowMenuLayer;
  int32_t text_alignment = kMenuAlignCentre;
  int32_t vertical_layout = 0;  // 0 rows centred on centre y, 1 hanging down from it
  int32_t text_size = 16;
  int32_t text_height = 16;
};

// The common page with one OK row, and its key, for boxes built on it.
constexpr char kCommonOkPage[] = "COMMON_OK_MENU";
constexpr char kCommonOkKey[] = "MENU_OK";

// Every page's highlighted flags, without counting.
void TickAllMenuSets(CPauseMenu_Default* menu);
void StepMenuFade(CPauseMenu_Default* menu);
// The fade-out that a box starts itself on a decision.
void BeginBoxClose(CPauseMenu_Default* menu);
// A black full-screen rectangle of opacity `level` (0 draws nothing) on the layer.
void DrawMenuBlackOut(float level, int32_t layer);
// One frame of the brightness of a menu that a child box or page covers: 1/16 towards full
// brightness while `lit`, towards the dimmed level otherwise.
void StepMenuBrightness(CPauseMenu_Default* menu, bool lit);
// One frame of the black-out that closes a menu before a round or scene change: 1/16 more
// black each frame, and the menu closed on the 18th.
void StepMenuBlackOut(CPauseMenu_Default* menu, float* level);
// The title of the pause-style menus: "%dP PAUSE MENU" with the player + 1.
void MakePauseMenuTitle(CPauseMenu_Default* menu);

// One of the common pages, chosen by its key; appends itself to the manager.
class CGameCommonMenuSet : public CGameMenuSet {
 public:
  CGameCommonMenuSet(const char* key, CGameMenuManager* manager);
};

// A box with one rendered line of text above its rows.
class CGameMenu_InfoGrp : public CPauseMenu_Default {
 public:
  ~CGameMenu_InfoGrp() override;
  void Draw() override;
  virtual void SetInfoText(const char* text);

  int32_t info_offset = 0;  // pixels below the window top
  uint8_t backdrop_dim = 0;
  TextureHandle info_texture = nullptr;
};

// Declined 0 after closing means YES.
class CGameMenu_YESNO : public CGameMenu_InfoGrp {
 public:
  CGameMenu_YESNO();
  void Update() override;
};

enum : int32_t { kInputIPAddress = 0, kInputIPPort = 1 };
enum : int32_t { kInputIPEditing = 0, kInputIPDecided = 1, kInputIPClosing = 2 };
constexpr int32_t kInputIPMaxDigits = 256;

// Digit entry of an address (four groups of three digits) or a port (five digits). Any
// three digits per group are taken: whoever uses the address checks it.
class CGameMenu_InputIP : public CGameMenu_InfoGrp {
 public:
  CGameMenu_InputIP();
  ~CGameMenu_InputIP() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;
  void DrawElementBar(int x, int y, uint32_t colour, CGameMenu_Element* element) override;
  virtual void SetMode(int32_t mode);
  virtual void SetAddressText(const char* text);
  // The digits as text into a buffer of `size` bytes (16 hold an address, 6 a port).
  virtual void GetAddressText(char* buffer, size_t size);
  virtual void SetCaption(const char* text);
  virtual void Start();
  virtual void RebuildDigitText();

  int32_t mode = kInputIPAddress;
  int32_t digit_count = 12;
  int32_t digit_cursor = 0;
  int32_t digits[kInputIPMaxDigits] = {};
  int32_t entry_state = kInputIPEditing;
  TextureHandle digit_texture = nullptr;
};
