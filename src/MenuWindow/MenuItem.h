// The parts of the item-list menus: a 16-frame animation counter, the framed window
// behind the items, and the items themselves (text lines that slide and fade in and out,
// with a selection bar, and a pair of arrows around a place on the screen).
#pragma once

#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"

constexpr int32_t kMenuPartFrames = 16;

// Counter states.
enum : int32_t {
  kCounterIdle = 0,
  kCounterOpening = 1,
  kCounterOpen = 2,
  kCounterClosing = 3,
  kCounterClosed = 4,
};

class CMenuItemCounter {
 public:
  virtual ~CMenuItemCounter() = default;

  void Step();
  void SetIdle();
  void StartOpening();  // from 0
  // From where the count stands, unless already closing or closed.
  void StartClosing();
  // Open at full length at once.
  void SetFull();
  bool IsResting() const { return state == kCounterIdle || state == kCounterOpen || state == kCounterClosed; }
  // count / length; a length of 0 or less counts as complete.
  float Progress() const;

  int32_t state = kCounterIdle;
  int32_t loop = 0;  // swings between opening and closing without stopping
  int32_t count = 0;
  int32_t length = kMenuPartFrames;
};

class CMenuWindowBase {
 public:
  virtual ~CMenuWindowBase() = default;
  virtual void Reset();
  virtual void Open();
  virtual void Close();
  virtual int32_t IsIdle();
  virtual void Update();
  virtual void Draw(int32_t layer);
  virtual void DrawBody(int32_t layer) = 0;

  CMenuItemCounter counter;
};

// A captioned band that grows from its middle, optionally dimming the screen behind it.
class CMenuWindow : public CMenuWindowBase {
 public:
  void DrawBody(int32_t layer) override;

  int32_t x = 0, y = 0, width = 0, height = 0;  // when fully open
  int32_t dim_mode = 0;  // 0 dim with the opening, 1 full dim at once while opening
  int32_t dim_max = 0;   // 0: no dimming
  std::string caption;
};

// Item states.
enum : int32_t { kItemShown = 0, kItemHidden = 1 };

class CMenuItemBase {
 public:
  virtual ~CMenuItemBase() = default;
  virtual void Init();
  virtual void Reset();
  virtual void Open();
  // Only the fade: the item fades in where it stands.
  virtual void FadeIn();
  virtual void Close();
  virtual void StopBlink();
  // The blink runs from the next Open, a swing of `period` frames each way.
  virtual void StartBlink(int32_t period);
  virtual void Update();
  virtual void Draw(int32_t layer);
  virtual void Select(int32_t selected, int32_t immediately);
  virtual int32_t IsSelected() = 0;
  virtual void SetState(int32_t state);
  virtual int32_t GetState();
  // Null when the item has none.
  virtual const char* GetHelpKey();
  virtual int32_t GetFontSize() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetAdvance() = 0;
  virtual int32_t IsIdle();
  virtual int32_t IsVisible();
  virtual void DrawBody(int32_t layer) = 0;

  CMenuItemCounter slide, fade, blink;
  int32_t state = kItemShown;  // a hidden item still animates
  int32_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;

 protected:
  // Where the slide has brought the item, and its opacity from the fade and the blink.
  void Placement(int* x, int* y) const;
  uint8_t FadeAlpha() const;
};

// Text alignments of the items: those of the text functions.
enum : int32_t { kItemAlignLeft = 0, kItemAlignCentre = 1, kItemAlignRight = 2 };
// Selection.
enum : int32_t { kItemUnselected = 0, kItemSelected = 1, kItemDeselected = 2 };

// A caption in the system font with a selection bar.
class CMenuItem : public CMenuItemBase {
 public:
  void Init() override;
  void Reset() override;
  void Update() override;
  void Select(int32_t selected, int32_t immediately) override;
  int32_t IsSelected() override;
  const char* GetHelpKey() override;
  int32_t GetFontSize() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetAdvance() override;
  void DrawBody(int32_t layer) override;
  virtual void SetText(const char* caption, const char* help_key);
  virtual const char* GetCaption();
  virtual int32_t GetCaptionLength();
  virtual void SetNoBar(int32_t no_bar);

  std::string caption;
  std::string help_key;
  int32_t text_alignment = kItemAlignLeft;
  int32_t selection = kItemUnselected;
  int32_t no_bar = 0;
  CMenuItemCounter selection_counter;

 protected:
  void DrawSelectionBar(int y, int height, uint8_t alpha, int32_t layer);
};

// A caption rendered once into a texture in a real system font.
class CMenuItemEx : public CMenuItem {
 public:
  ~CMenuItemEx() override;
  void Init() override;
  int32_t GetFontSize() override;
  // 0 for a line without text (font size or height 0, or an empty caption).
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  void DrawBody(int32_t layer) override;
  void SetText(const char* caption, const char* help_key) override;
  // Takes effect at the next SetText.
  virtual void SetFontSize(int32_t size, int32_t height);

  TextureHandle caption_texture = nullptr;
  int32_t caption_width = 0;
  int32_t font_size = 22;
  int32_t font_height = 22;
};

// Only a pair of arrows "<" and ">" around a place that the owner draws into.
class CMenuItemArrowLR : public CMenuItemBase {
 public:
  void Init() override;
  void Reset() override;
  void Update() override;
  void Select(int32_t selected, int32_t immediately) override;
  int32_t IsSelected() override;
  int32_t GetFontSize() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetAdvance() override;
  void DrawBody(int32_t layer) override;

  int32_t size = 0;
  int32_t arrow_selection = kItemUnselected;
  int32_t arrows_off = 0;
  int32_t left_offset = 0, right_offset = 0;
  CMenuItemCounter arrow_counter;
};
