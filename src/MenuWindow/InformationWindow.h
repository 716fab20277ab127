// The help panel under the menus: a dark band titled "Information" with two lines, the
// help text of the highlighted element and of its current value, looked up by key in a
// help-text ini file of the menu.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Quillkit/D3D_Tools.h"

class CGameMenuManager;
class CGameMenu_Element;

constexpr size_t kInfoKeyMax = 63;
constexpr size_t kInfoTextMax = 511;
constexpr size_t kInfoFaceMax = 255;
constexpr int32_t kInformationWindowLayer = 512;

struct InfoFontSettings {
  std::string face = "MS UI Gothic";
  int32_t height = 24;
  int32_t antialias = 1;
  int32_t weight = 400;
};

struct InfoTextEntry {
  std::string key;
  std::string text;
};

class CInformationWindow;

struct InfoTextLine {
  std::string text;
  CInformationWindow* owner = nullptr;  // whose font the line uses
  int32_t ready = 0;                    // the texture holds the text
  TextureHandle texture = nullptr;      // 1024 x 64
};

// States.
enum : int32_t {
  kInfoFadingIn = 0,
  kInfoShown = 1,
  kInfoFadingOut = 2,  // then closed
  kInfoHiding = 3,     // fades out and stays hidden
  kInfoClosed = 4,
  kInfoInactive = 5,
};

class CInformationWindow {
 public:
  CInformationWindow();
  ~CInformationWindow();
  CInformationWindow(const CInformationWindow&) = delete;
  CInformationWindow& operator=(const CInformationWindow&) = delete;

  int32_t state = kInfoFadingIn;
  int32_t frame_counter = 0;
  std::string title;
  std::string first_key;
  std::string second_key;
  InfoTextLine first_line;
  InfoTextLine second_line;
  InfoFontSettings font;
  std::vector<InfoTextEntry> table;  // file order, duplicates kept
  std::string cache_key;
  std::string cache_result;
  bool cache_valid = false;
  int32_t draw_layer = kInformationWindowLayer;
  int32_t centre_y = 240;
  int32_t height = 80;
  float horizontal_scale = 1.0f;
  float vertical_scale = 1.0f;
  float fade_level = 0.0f;
};

// What the constructor and the destructor do; each may also be called on its own, and a
// freed window may be freed or destroyed again.
void InitInformationWindow(CInformationWindow* window);
void FreeInformationWindow(CInformationWindow* window);
void ResetInformationWindow(CInformationWindow* window);
// A missing file leaves the table empty and the font as it was.
void LoadInformationWindowIni(CInformationWindow* window, const char* path);
void UpdateInformationWindow(CInformationWindow* window);
void DrawInformationWindow(CInformationWindow* window);
// The text of the first entry with exactly this key; null when there is none.
const std::string* LookupInformationText(CInformationWindow* window, const std::string& key);
// The element's key after the prefix, and for an element on a value "%s_%d" of that key
// and the value's code.
void GetMenuHelpKeys(const char* prefix, std::string* first, std::string* second, CGameMenuManager* menu);
// A menu's own help panel at its layer, centre y and height, in the menus' scale, with the
// texts of its help file.
std::unique_ptr<CInformationWindow> CreateMenuHelpWindow(int32_t layer, int32_t centre_y, int32_t height,
                                                         const char* path);
// One frame of a menu's help panel: stepped, and given the highlighted element's keys (none
// while `keys` is false, as when a box covers the menu).
void StepMenuHelpWindow(CInformationWindow* window, CGameMenuManager* menu, bool keys);
// The element under the cursor of the first current page; null when there is none.
CGameMenu_Element* GetHighlightedElement(CGameMenuManager* menu);
