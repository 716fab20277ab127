// The item-list menu parts.
#include "MenuWindow/MenuItem.h"

#include <algorithm>

#include "MenuWindow/MenuCommon.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleDraw.h"
#include "media/D3DXFontManage.h"
#include "media/EffectPrim.h"
#include "media/SysFont.h"

namespace {

// Animates and draws the parts of item-list menus from frame counters. The owner calls Update once
// a frame to step the counters, and Draw turns their progress into position, opacity and frame
// height. Items keep separate counters for slide, fade and blink, so these can run independently,
// and text items and arrows add one for their selection. An idle counter means not yet opened: a
// window or item stays undrawn until Open, or for items FadeIn, starts one. CMenuItemEx renders
// its caption when the text is set, so its font size has to be set before that.
float EaseOut(const CMenuItemCounter& c) { return EaseCurve(1, c.Progress()); }
float Linear(const CMenuItemCounter& c) { return EaseCurve(0, c.Progress()); }

uint8_t ToAlpha(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

// Selected 1 selects, anything else deselects; the counter restarts, or starts full.
void SelectWith(int32_t* selection, CMenuItemCounter* counter, int32_t selected, int32_t immediately) {
  *selection = selected == 1 ? kItemSelected : kItemDeselected;
  // Starting full skips the animation: a selected bar does not shake, and a deselected one is
  // already faded out.
  if (immediately == 1) {
    counter->SetFull();
  } else {
    counter->StartOpening();
  }
}

}  // namespace

// ---- the counter ----

void CMenuItemCounter::Step() {
  if (state == kCounterOpening) {
    // With the length of 16, a counter started at 0 is open after 16 steps.
    ++count;
    if (count >= length) {
      // Brings the count back into range when the length was shortened on the way or is 0 or less.
      count = std::max(length, 0);
      state = loop ? kCounterClosing : kCounterOpen;
    }
  } else if (state == kCounterClosing) {
    // Closing runs back from where opening had got to: a counter stopped at 5 closes in 5 steps.
    --count;
    if (count < 1) {
      count = 0;
      state = loop ? kCounterOpening : kCounterClosed;
    }
  }
}

// Unlike the closed state, idle makes a window or item count as not drawn at all.
void CMenuItemCounter::SetIdle() {
  state = kCounterIdle;
  count = 0;
}

void CMenuItemCounter::StartOpening() {
  state = kCounterOpening;
  count = 0;
}

void CMenuItemCounter::StartClosing() {
  // An idle counter may enter closing too; its next step settles it at closed with a count of 0.
  if (state != kCounterClosing && state != kCounterClosed) state = kCounterClosing;
}

void CMenuItemCounter::SetFull() {
  state = kCounterOpen;
  count = std::max(length, 0);
}

float CMenuItemCounter::Progress() const {
  // A counter without length is complete: a blink of period 0 never divides by zero.
  if (length <= 0) return 1.0f;
  return static_cast<float>(count) / static_cast<float>(length);
}

// ---- the frame window ----

void CMenuWindowBase::Reset() { counter.SetIdle(); }
void CMenuWindowBase::Open() { counter.StartOpening(); }
void CMenuWindowBase::Close() { counter.StartClosing(); }
// Means that nothing is moving, so a fully open window is idle as well.
int32_t CMenuWindowBase::IsIdle() {
  return counter.state == kCounterIdle || counter.state == kCounterOpen || counter.state == kCounterClosed ? 1 : 0;
}
void CMenuWindowBase::Update() { counter.Step(); }
void CMenuWindowBase::Draw(int32_t layer) {
  if (counter.state != kCounterIdle) DrawBody(layer);
}

void CMenuWindow::DrawBody(int32_t layer) {
  if (counter.state == kCounterClosed) return;
  const float e = EaseOut(counter);
  // The frame is 32 pixels taller than the content. With y = 100, height = 200 and e = 1, it is
  // 232 tall and starts at 100 + 100 - 116 = 84, 16 pixels above the content.
  const int hb = static_cast<int>(static_cast<float>(height + 32) * e);
  const int top = y + height / 2 - hb / 2;  // the frame grows from its middle
  DrawMenuCaptionBand(x, top, width, hb, caption.c_str(), 255, 220, layer);
  if (dim_max <= 0) return;
  int alpha = 0;
  if (dim_mode == 0) {
    alpha = static_cast<int>(static_cast<float>(dim_max) * Linear(counter));
  } else if (dim_mode == 1) {
    // Dims fully from the first opening frame, then follows the counter down while closing.
    alpha = counter.state == kCounterOpening ? dim_max : static_cast<int>(Linear(counter) * static_cast<float>(dim_max));
  }
  const uint32_t dim = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
  // Queued after the band, and so drawn behind it.
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, dim, dim, dim, dim, static_cast<uint32_t>(layer + kGameLayerBucketBase));
}

// ---- the item base ----

void CMenuItemBase::Init() {
  // Fresh counters also restore the length of 16 and switch looping off; Reset leaves both as they
  // are.
  for (CMenuItemCounter* c : {&slide, &fade, &blink}) *c = CMenuItemCounter{};
  state = kItemShown;
  start_x = start_y = end_x = end_y = 0;
}

void CMenuItemBase::Reset() {
  for (CMenuItemCounter* c : {&slide, &fade, &blink}) c->SetIdle();
}

// The blink starts here only if StartBlink was called before. The item begins deselected with its
// selection animation finished, so no old bar fades out.
void CMenuItemBase::Open() {
  slide.StartOpening();
  fade.StartOpening();
  if (blink.loop) blink.StartOpening();
  Select(0, 1);
}

// The slide keeps its count; after a Reset that is 0, the beginning of its path.
void CMenuItemBase::FadeIn() { fade.StartOpening(); }

void CMenuItemBase::Close() {
  slide.StartClosing();
  fade.StartClosing();
}

// The swing under way still runs to its end and the blink rests there.
void CMenuItemBase::StopBlink() { blink.loop = 0; }

// Sets up the blink without starting its counter. A period of 8 counts up for 8 frames and down
// for 8, 16 for the whole cycle.
void CMenuItemBase::StartBlink(int32_t period) {
  blink.loop = 1;
  blink.length = period;
}

void CMenuItemBase::Update() {
  slide.Step();
  fade.Step();
  blink.Step();
}

void CMenuItemBase::Draw(int32_t layer) {
  if (IsVisible() && state != kItemHidden) DrawBody(layer);
}

void CMenuItemBase::Select(int32_t, int32_t) {}
void CMenuItemBase::SetState(int32_t s) { state = s; }
int32_t CMenuItemBase::GetState() { return state; }
const char* CMenuItemBase::GetHelpKey() { return nullptr; }
// The blink is left out because a looping counter does not come to rest.
int32_t CMenuItemBase::IsIdle() { return slide.IsResting() && fade.IsResting() ? 1 : 0; }
// A closed item still counts as visible; only one whose slide and fade are both idle does not.
int32_t CMenuItemBase::IsVisible() { return slide.state != kCounterIdle || fade.state != kCounterIdle ? 1 : 0; }

void CMenuItemBase::Placement(int* x, int* y) const {
  // Scaling the signed distance works in both directions: from 640 to 40 with e = 0.5 gives 640 -
  // 300 = 340.
  const float e = EaseOut(slide);
  *x = start_x + static_cast<int>(static_cast<float>(end_x - start_x) * e);
  *y = start_y + static_cast<int>(static_cast<float>(end_y - start_y) * e);
}

uint8_t CMenuItemBase::FadeAlpha() const { return ToAlpha(Linear(fade) * 255); }

// ---- text items ----

void CMenuItem::Init() {
  CMenuItemBase::Init();
  caption.clear();
  help_key.clear();
  selection = kItemUnselected;
  no_bar = 0;
  selection_counter = CMenuItemCounter{};
}

// Keeps the caption, help key and bar setting, so the item can be opened again without setting its
// text.
void CMenuItem::Reset() {
  selection = kItemUnselected;
  selection_counter.SetIdle();
  CMenuItemBase::Reset();
}

void CMenuItem::Update() {
  selection_counter.Step();
  CMenuItemBase::Update();
}

// Restarts the animation even when the selection is unchanged, so it should be called on a change
// and not on every frame.
void CMenuItem::Select(int32_t selected, int32_t immediately) {
  SelectWith(&selection, &selection_counter, selected, immediately);
}

int32_t CMenuItem::IsSelected() { return selection == kItemSelected ? 1 : 0; }
const char* CMenuItem::GetHelpKey() { return help_key.empty() ? nullptr : help_key.c_str(); }
int32_t CMenuItem::GetFontSize() { return 16; }
int32_t CMenuItem::GetHeight() { return 16; }
int32_t CMenuItem::GetWidth() { return GetSysFontTextWidth(caption.c_str(), 16); }
// Goes through the virtual GetHeight, so a CMenuItemEx without text takes up no space in the list.
int32_t CMenuItem::GetAdvance() { return GetHeight(); }

void CMenuItem::SetText(const char* c, const char* h) {
  caption = c ? c : "";
  help_key = h ? h : "";
}

const char* CMenuItem::GetCaption() { return caption.c_str(); }
int32_t CMenuItem::GetCaptionLength() { return static_cast<int32_t>(caption.size()); }
void CMenuItem::SetNoBar(int32_t flag) { no_bar = flag; }

void CMenuItem::DrawSelectionBar(int y, int height, uint8_t alpha, int32_t layer) {
  // Not yet selected or deselected: there is no bar to show or to fade out.
  if (selection == kItemUnselected) return;
  // The counter's own count serves as the frame number, so the shake pattern starts afresh with
  // each selection.
  DrawMenuSelectionBar(y, height, selection == kItemSelected, selection_counter.Progress(), selection_counter.count,
                       alpha, layer);
}

void CMenuItem::DrawBody(int32_t layer) {
  int x, y;
  Placement(&x, &y);
  uint8_t a = FadeAlpha();
  // An idle blink has a progress of 0 and would dim the text, so it is left out until it runs. The
  // selection bar below uses the same blinking opacity.
  if (blink.state != kCounterIdle) a = ToAlpha(static_cast<float>(a) * EaseOut(blink));
  DrawSysFontText(text_alignment, x, caption.c_str(), GetFontSize(), y, 255, a, GetHeight(), layer);
  FilterMode = 1;  // the text is drawn scaled, with linear filtering
  if (!no_bar) DrawSelectionBar(y, GetHeight(), a, layer);
}

CMenuItemEx::~CMenuItemEx() { ReleaseMenuTexture(&caption_texture); }

// Releases the texture before the base clears the caption, so no picture of the old text remains.
void CMenuItemEx::Init() {
  ReleaseMenuTexture(&caption_texture);
  caption_width = 0;
  font_size = 22;
  font_height = 22;
  CMenuItem::Init();
}

int32_t CMenuItemEx::GetFontSize() { return font_size; }
int32_t CMenuItemEx::GetHeight() { return font_size == 0 || font_height == 0 || caption.empty() ? 0 : font_height; }
int32_t CMenuItemEx::GetWidth() { return caption_width; }

void CMenuItemEx::SetFontSize(int32_t size, int32_t height) {
  font_size = size;
  font_height = height;
}

void CMenuItemEx::SetText(const char* c, const char* h) {
  CMenuItem::SetText(c, h);
  // The old picture goes first, so a caption that is empty or cannot be rendered leaves the item
  // drawing nothing, with a width of 0.
  ReleaseMenuTexture(&caption_texture);
  caption_width = 0;
  if (font_size != 0 && font_height > 0 && !caption.empty()) {
    caption_texture = DrawD3DXFontText(font_height, caption.c_str(), &caption_width);
    if (!caption_texture) caption_width = 0;
  }
}

void CMenuItemEx::DrawBody(int32_t layer) {
  if (!caption_texture) return;
  int x, y;
  Placement(&x, &y);
  uint8_t a = FadeAlpha();
  if (blink.state != kCounterIdle) a = ToAlpha(static_cast<float>(a) * EaseOut(blink));
  // The whole texture is drawn at its own size; caption_width is only for layout. The selection
  // bar takes this height too.
  const int w = (*caption_texture)->width, h = (*caption_texture)->height;
  FilterMode = 2;
  // White with the opacity in the top byte keeps the caption's own colours and changes just its
  // transparency.
  GrpDrawTexQuad(nullptr, caption_texture, x, y, w, h, 0, 0, w, h, static_cast<uint32_t>(a) << 24 | 0xFFFFFF, 0,
                 static_cast<uint32_t>(layer + kGameLayerBucketBase));
  FilterMode = 1;
  if (!no_bar) DrawSelectionBar(y, h, a, layer);
}

// ---- arrows ----

void CMenuItemArrowLR::Init() {
  CMenuItemBase::Init();
  arrow_selection = kItemUnselected;
  arrows_off = 0;
  arrow_counter = CMenuItemCounter{};
}

void CMenuItemArrowLR::Reset() {
  arrow_selection = kItemUnselected;
  arrow_counter.SetIdle();
  CMenuItemBase::Reset();
}

void CMenuItemArrowLR::Update() {
  // Stepping comes first: the 16th step opens the counter and the same update restarts it at 0, so
  // a running swing shows counts 0 to 15.
  arrow_counter.Step();
  if (arrow_selection == kItemSelected) {
    // The arrows swing outward in cycles while selected.
    if (arrow_counter.IsResting()) arrow_counter.StartOpening();
  } else {
    // Holds the arrows still at their inner places while they are not selected.
    arrow_counter.state = kCounterOpen;
    arrow_counter.count = 0;
  }
  CMenuItemBase::Update();
}

void CMenuItemArrowLR::Select(int32_t selected, int32_t immediately) {
  SelectWith(&arrow_selection, &arrow_counter, selected, immediately);
}

int32_t CMenuItemArrowLR::IsSelected() { return arrow_selection == kItemSelected ? 1 : 0; }
int32_t CMenuItemArrowLR::GetFontSize() { return size; }
int32_t CMenuItemArrowLR::GetHeight() { return size; }
int32_t CMenuItemArrowLR::GetWidth() { return size; }
int32_t CMenuItemArrowLR::GetAdvance() { return size; }

void CMenuItemArrowLR::DrawBody(int32_t layer) {
  // Deselected arrows are still drawn, without swinging; only unselected or switched-off ones are
  // left out.
  if (arrows_off || arrow_selection == kItemUnselected) return;
  int x, y;
  Placement(&x, &y);
  const uint8_t a = FadeAlpha();
  // Half a pixel per frame. With x = 100, offsets 0 and 80, size 16 and count 8, the swing is 4:
  // "<" goes to 80 and ">" to 184.
  const int swing = arrow_counter.count / 2;
  DrawSysFontText(0, x + left_offset - swing - size, "<", size, y, 255, a, size, layer);
  DrawSysFontText(0, x + right_offset + swing, ">", size, y, 255, a, size, layer);
  FilterMode = 1;
}
