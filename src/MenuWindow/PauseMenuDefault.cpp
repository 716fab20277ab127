// The standard menu window, its fade, and the common yes/no and digit entry boxes.
//
// A bucket draws its newest command first: what is queued later lies underneath. So the
// rows go first, then the title band, then the backdrop.
#include "MenuWindow/PauseMenuDefault.h"

#include <algorithm>
#include <cstdio>

#include "MenuWindow/MenuCommon.h"
#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleDraw.h"
#include "lib/TextUtil.h"
#include "media/EffectPrim.h"
#include "media/SysFont.h"

namespace {

// Drives menu windows made of pages of rows, plus a yes/no box and a digit entry box built on
// them. The owner calls Input each frame; it hands the pad to the menu manager and then runs the
// virtual Update, which ticks the pages and steps the fade. The fade state gates everything else:
// input is accepted only once the window is fully open, and a decision starts the fade-out. Draw
// scales positions and alpha by the same fade level. The derived boxes queue their own text before
// calling the base Draw, so that it lies on top.
constexpr char kYesNoPage[] = "COMMON_YESNO_MENU";
constexpr char kInputIPPage[] = "COMMON_INPUTIP_MENU";
constexpr char kKeyYes[] = "MENU_YES";
constexpr char kKeyNo[] = "MENU_NO";

uint32_t Grey(uint8_t alpha, int grey) {
  // Multiplying by 0x010101 copies the grey into red, green and blue: alpha 255 with grey 128
  // gives 0xFF808080.
  const uint32_t g = static_cast<uint32_t>(std::clamp(grey, 0, 255));
  return static_cast<uint32_t>(alpha) << 24 | g * 0x010101u;
}

uint8_t AlphaByte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

// The row alignment as the text functions count it: 0 left, 1 centred, 2 right.
int TextAlignment(int32_t window_alignment) {
  switch (window_alignment) {
    case kMenuAlignLeft:
      return 0;
    case kMenuAlignRight:
      return 2;
    default:
      return 1;
  }
}

// level += step; true when the level was clamped at 0.0 or 1.0.
bool ApplyFadeStep(float* level, float step) {
  *level += step;
  // The sign of the step picks the end to test, so a fade-in that starts at 0.0 is not taken for a
  // finished fade-out. A step of 0 never finishes.
  if (step < 0 && *level <= 0.0f) {
    *level = 0.0f;
    return true;
  }
  if (step > 0 && *level >= 1.0f) {
    *level = 1.0f;
    return true;
  }
  return false;
}

}  // namespace

// Starts the fade-out directly, without going through the finished check in StepMenuFade, and so
// leaves declined as the caller set it.
void BeginBoxClose(CPauseMenu_Default* menu) {
  menu->fade_state = kMenuFadingOut;
  menu->frames_in_state = 0;
  menu->accepting_input = 0;
}

// ---- the window ----

CPauseMenu_Default::CPauseMenu_Default() {
  x = 0;
  centre_y = 240;
  row_step = 16;
  centre_x = 320;
}

CPauseMenu_Default::~CPauseMenu_Default() { ReleaseMenuTexture(&title_picture); }

void CPauseMenu_Default::ReleaseSets() {}

int32_t CPauseMenu_Default::Input(int32_t direction, int32_t action) {
  // The manager is still called while the window fades, but with neutral input, so nothing can be
  // chosen before it is open or after it starts to close.
  if (!accepting_input) direction = action = 0;
  const int32_t r = CGameMenuManager::Input(direction, action);
  // Update is virtual and runs from here, so the fade and the counters advance only in frames
  // where Input is called.
  Update();
  return r;
}

void CPauseMenu_Default::Update() {
  TickAllMenuSets(this);
  StepMenuFade(this);
  // Counted after StepMenuFade, so frames_in_state already reads 1 at the end of the frame in
  // which that function zeroed it.
  ++frame_counter;
  ++frames_in_state;
}

void CPauseMenu_Default::MakeTitle() {}
void CPauseMenu_Default::OnClosed() {}

int32_t CPauseMenu_Default::IsClosed() {
  // True from the first frame of the fade-out, while the window is still being drawn. Wait for
  // kMenuFadeClosed if it must be gone from the screen.
  return fade_state == kMenuFadingOut || fade_state == kMenuFadeClosed ? 1 : 0;
}

void CPauseMenu_Default::DrawElementBar(int, int y, uint32_t colour, CGameMenu_Element* element) {
  if (!element) return;
  const bool on = element->highlighted != 0;
  const int frames = on ? element->frames_highlighted : element->frames_not_highlighted;
  // The bar changes over 16 frames and then holds: 8 frames give 0.5.
  const float t = static_cast<float>(std::clamp(frames, 0, 16)) / 16;
  // The bar is inset from the text row: a text height of 16 puts it 2 pixels down and makes it 12
  // high. Only the alpha of colour is used.
  DrawMenuSelectionBar(y + text_height / 8, text_height - text_height / 4, on, t, frames, static_cast<uint8_t>(colour >> 24),
                       draw_layer);
}

void CPauseMenu_Default::Draw() {
  // The exact comparison works because ApplyFadeStep clamps a finished fade-out to 0.0.
  if (fade_level == 0.0f) return;
  const float e = EaseCurve(1, fade_level);
  const int b = static_cast<int>(brightness * 255);
  const int align = TextAlignment(text_alignment);
  FilterMode = 2;
  for (auto& page : sets) {
    float f = 1.0f;
    // A page fades in over its first 16 current frames and loses the same amount over 16 frames
    // once it is no longer current: 4 current frames give 0.25. Every page is drawn, so two can
    // overlap during a change; AlphaByte clamps a negative product to 0.
    if (page->frames_current != 0) f = static_cast<float>(std::min(page->frames_current, 16)) / 16;
    if (page->frames_not_current != 0) f -= static_cast<float>(std::min(page->frames_not_current, 16)) / 16;
    const uint8_t p = AlphaByte(fade_level * f * 255);
    int32_t total = 0;
    for (auto& el : page->elements) total += el->GetRowHeight();
    int32_t above = 0;
    for (auto& el : page->elements) {
      // Layout 0 centres the rows on centre_y; otherwise the first row starts there. Three rows of
      // 24 pixels get offsets -36, -12 and 12, and the eased level scales these, so the rows
      // spread apart as the window opens.
      const int32_t rows = vertical_layout == 0 ? above - total / 2 : above;
      const int y = centre_y + static_cast<int>(static_cast<float>(rows) * e);
      const int g = static_cast<int>(el->GetBrightness() * static_cast<float>(b));
      const uint8_t grey = static_cast<uint8_t>(std::clamp(g, 0, 255));
      DrawSysFontText(align, centre_x, el->label.c_str(), text_size, y, grey, p, text_height, draw_layer);
      const int32_t index = el->GetValueIndex();
      const char* value = index >= 0 ? el->GetValueLabel(index) : nullptr;
      // A negative index marks a row without a value, which gets neither value text nor arrows.
      if (value) {
        const int vx = centre_x + el->GetValueOffsetX();
        DrawSysFontText(1, vx, value, text_size, y, grey, p, text_height, draw_layer);
        // The arrows sit half the value's width plus one text size from its centre: width 40 at
        // size 16 gives 36 pixels. The pulse adds 0 to 7 pixels over a 16-frame cycle.
        int d = GetSysFontTextWidth(value, text_size) / 2 + text_size;
        if (el->frames_highlighted != 0) d += (el->frames_highlighted % 16) / 2;  // the arrows pulse
        // An arrow shows only where there is a value to move to: none on the left at the first
        // value, none on the right at the last.
        if (index != 0) DrawSysFontText(1, vx - d, "<", text_size, y, grey, p, text_height, draw_layer);
        if (index + 1 < el->GetValueCount()) DrawSysFontText(1, vx + d, ">", text_size, y, grey, p, text_height, draw_layer);
      }
      DrawElementBar(x, y, Grey(p, g), el.get());
      above += el->GetRowHeight();
    }
  }
  if (title_band && !sets.empty()) {
    int32_t first = 0;
    for (auto& el : sets.front()->elements) first += el->GetRowHeight();
    // The band is sized from the first page only, so it keeps its height when another page becomes
    // current. Rows totalling 72 give a band of 104 at full opening, with its top at 188 for a
    // centre of 240.
    const int hb = static_cast<int>(static_cast<float>(first + 32) * e);
    const int top = vertical_layout == 0 ? centre_y - hb / 2 : centre_y - static_cast<int>(16 * e);
    DrawMenuCaptionBand(x, top, 640, hb, title.c_str(), b, static_cast<int>(brightness * 220), draw_layer);
  }
  FilterMode = 1;
  if (backdrop_blur) {
    BloomEffectParams bloom;
    bloom.x = 0;
    bloom.y = 0;
    bloom.w = 640;
    bloom.h = 480;
    bloom.shift = 0.75f;
    bloom.value = GetFadeRate(fade_level, 0, 1.0f, 0);
    bloom.colour = 0xFFFFFFFF;
    bloom.bucket = static_cast<uint32_t>(draw_layer + kGameLayerBucketBase);
    bloom.mode = 3;
    DrawBloomEffect(&bloom);
    bloom.mode = 1;
    DrawBloomEffect(&bloom);
  }
}

void TickAllMenuSets(CPauseMenu_Default* menu) {
  if (!menu) return;
  for (auto& page : menu->sets) UpdateMenuSetElements(page.get(), 0);
}

void StepMenuFade(CPauseMenu_Default* m) {
  if (!m) return;
  switch (m->fade_state) {
    // Takes one frame of its own at level 0; the first fade step comes in the next frame.
    case kMenuFadeStart:
      m->frames_in_state = 0;
      m->fade_level = 0.0f;
      m->fade_state = kMenuFadingIn;
      break;
    case kMenuFadingIn:
      if (ApplyFadeStep(&m->fade_level, m->fade_in_step)) {
        m->frames_in_state = 0;
        m->fade_state = kMenuFadeOpen;
        // The only place in this function that turns input on, reached when the fade-in hits 1.0.
        m->accepting_input = 1;
      }
      break;
    case kMenuFadeOpen:
      // Any value of finished other than kMenuRunning closes the window and marks it declined. A
      // box that closes with an accepted choice uses BeginBoxClose instead.
      if (m->finished != kMenuRunning) {
        m->frames_in_state = 0;
        m->fade_state = kMenuFadingOut;
        m->declined = 1;
        m->accepting_input = 0;
      }
      break;
    case kMenuFadingOut:
      // fade_out_step is added, not subtracted, so it must be negative for the level to reach 0.
      if (ApplyFadeStep(&m->fade_level, m->fade_out_step)) {
        m->frames_in_state = 0;
        m->fade_state = kMenuFadeClosed;
      }
      break;
    default:
      break;
  }
}

void DrawMenuBlackOut(float level, int32_t layer) {
  if (level == 0.0f) return;
  // The cap matters because StepMenuBlackOut raises its level to 1.125; without it the alpha would
  // overflow its byte.
  const uint32_t black = static_cast<uint32_t>(std::min(255.0f, level * 255)) << 24;
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, black, black, black, black,
                   static_cast<uint32_t>(layer + kGameLayerBucketBase));
}

void StepMenuBrightness(CPauseMenu_Default* menu, bool lit) {
  constexpr float kDimmed = 0.3f;
  menu->brightness = std::clamp(menu->brightness + (lit ? kMenuFadeStep : -kMenuFadeStep), kDimmed, 1.0f);
}

void StepMenuBlackOut(CPauseMenu_Default* menu, float* level) {
  constexpr float kStep = 1.0f / 16;
  constexpr float kEnd = 1.125f;  // the 18th frame
  *level += kStep;
  // From 0 the screen is fully black after 16 steps and stays so until the 18th, when the window
  // is marked closed without a fade-out of its own. Both constants are exact in binary, so the
  // count does not drift.
  if (*level >= kEnd) {
    menu->frames_in_state = 0;
    menu->fade_state = kMenuFadeClosed;
  }
}

void MakePauseMenuTitle(CPauseMenu_Default* menu) {
  // player counts from 0, so player 0 is shown as 1P.
  if (menu) menu->title = FormatString("%dP PAUSE MENU", menu->player + 1);
}

// ---- the common pages ----

CGameCommonMenuSet::CGameCommonMenuSet(const char* k, CGameMenuManager* manager) : CGameMenuSet(k, manager) {
  // As a std::string the key is compared by its text, not by its address.
  const std::string which = key;
  if (which == kYesNoPage) {
    AddElement(new CPauseMenu_SpaceElement(24));
    AddElement(new CPauseMenu_NormalElement("YES", kKeyYes));
    AddElement(new CPauseMenu_NormalElement("NO", kKeyNo));
    // The cursor starts on NO, so confirming at once declines.
    SelectByKey(kKeyNo);
  } else if (which == kCommonOkPage) {
    AddElement(new CPauseMenu_SpaceElement(24));
    AddElement(new CPauseMenu_NormalElement("  OK  ", kCommonOkKey));
    SelectByKey(kCommonOkKey);
  } else if (which == kInputIPPage) {
    AddElement(new CPauseMenu_SpaceElement(48));  // room for the info and digit lines
  }
  AddMenuKey(kKeyYes, this);
  AddMenuKey(kKeyNo, this);
  AddMenuKey(kCommonOkKey, this);
  if (manager) manager->AddSet(this);
}

// ---- the box with an info line ----

CGameMenu_InfoGrp::~CGameMenu_InfoGrp() { ReleaseMenuTexture(&info_texture); }

void CGameMenu_InfoGrp::SetInfoText(const char* text) {
  // Releases the old texture first, so the text can be set repeatedly without leaking one each
  // time.
  ReleaseMenuTexture(&info_texture);
  MenuTextFont font;
  font.height = 22;
  info_texture = CreateMenuTextTexture(1024, 32, font, MenuTextPlacement::kCentred, text);
}

void CGameMenu_InfoGrp::Draw() {
  const float e = EaseCurve(1, fade_level);
  const int n = sets.empty() ? 0 : static_cast<int>(sets.back()->elements.size());
  // Moves the line up 9 pixels per element of the last page as the window opens. The yes/no page
  // has 3 elements, giving 27 pixels; with a centre of 240 and an offset of -6 the line ends at
  // 207.
  const int top = centre_y - static_cast<int>(static_cast<float>(9 * n) * e);
  const uint32_t bucket = static_cast<uint32_t>(draw_layer + kGameLayerBucketBase);
  // The 1024-pixel line squeezed to 70 % and centred on x 320.
  FilterMode = 2;
  if (info_texture)
    GrpDrawTexQuad(nullptr, info_texture, -38, top + info_offset, 716, 32, 0, 0, 1024, 32, Grey(AlphaByte(fade_level * 255), 255),
                 0, bucket);
  FilterMode = 1;
  CPauseMenu_Default::Draw();
  // Queued last and in the same bucket, so the dimming lies beneath the text and the rows. Its
  // alpha follows the fade.
  if (backdrop_dim > 0) {
    const uint32_t dim = static_cast<uint32_t>(AlphaByte(static_cast<float>(backdrop_dim) * fade_level)) << 24;
    GrpDrawColorRect(nullptr, 0, 0, 640, 480, dim, dim, dim, dim, bucket);
  }
}

// ---- yes / no ----

CGameMenu_YESNO::CGameMenu_YESNO() {
  title = "Information";
  backdrop_blur = 0;
  info_offset = -6;
  // The page adds itself to the manager in its constructor, so the pointer is not kept here.
  new CGameCommonMenuSet(kYesNoPage, this);
}

void CGameMenu_YESNO::Update() {
  TickAllMenuSets(this);
  StepMenuFade(this);
  // Replaces the base Update rather than calling it, so the tick, fade and counter steps are
  // repeated around this check. Only NO sets declined, which is how the owner tells the two
  // answers apart; any other key does not close the box here.
  if (decided) {
    if (key == kKeyYes) {
      BeginBoxClose(this);
    } else if (key == kKeyNo) {
      declined = 1;
      BeginBoxClose(this);
    }
  }
  ++frame_counter;
  ++frames_in_state;
}

// ---- digit entry ----

CGameMenu_InputIP::CGameMenu_InputIP() {
  backdrop_blur = 0;
  info_offset = -18;
  new CGameCommonMenuSet(kInputIPPage, this);
}

CGameMenu_InputIP::~CGameMenu_InputIP() { ReleaseMenuTexture(&digit_texture); }

int32_t CGameMenu_InputIP::Input(int32_t direction, int32_t action) {
  if (accepting_input && digit_count > 0) {
    const int32_t last = digit_count - 1;
    // The cursor is clamped before use, and the reference is bound before the switch, so left and
    // right move the cursor without changing a digit. Up and down wrap within the one digit, 9 to
    // 0 and 0 to 9, with no carry into its neighbour.
    int32_t& digit = digits[std::clamp(digit_cursor, 0, last)];
    bool edited = true;
    switch (direction) {
      case 4:
        digit_cursor = digit_cursor <= 0 ? last : digit_cursor - 1;
        break;
      case 6:
        digit_cursor = digit_cursor >= last ? 0 : digit_cursor + 1;
        break;
      case 8:
        digit = digit >= 9 ? 0 : digit + 1;
        break;
      case 2:
        digit = digit <= 0 ? 9 : digit - 1;
        break;
      default:
        edited = false;
        break;
    }
    // Moving the cursor also needs a rebuild, because the highlight colour is part of the text.
    // Idle frames skip it, since each rebuild creates a new texture.
    if (edited) RebuildDigitText();
  }
  // Recorded before the base Input, whose virtual Update call then starts the closing in the same
  // frame.
  if (accepting_input && action == kMenuActionDecide && entry_state == kInputIPEditing) entry_state = kInputIPDecided;
  return CPauseMenu_Default::Input(direction, action);
}

void CGameMenu_InputIP::Update() {
  TickAllMenuSets(this);
  StepMenuFade(this);
  if (entry_state == kInputIPDecided) {
    BeginBoxClose(this);
    // Moving on to kInputIPClosing makes BeginBoxClose run once; repeating it each frame would
    // keep pulling the box back into the fade-out.
    entry_state = kInputIPClosing;
  }
  ++frame_counter;
  ++frames_in_state;
}

// The page holds just a spacer row, so no selection bar is drawn.
void CGameMenu_InputIP::DrawElementBar(int, int, uint32_t, CGameMenu_Element*) {}

void CGameMenu_InputIP::SetMode(int32_t m) {
  mode = m;
  digit_count = m == kInputIPAddress ? 12 : m == kInputIPPort ? 5 : 0;
  // Keeps the cursor valid when the new mode has fewer digits: position 11 of an address becomes 4
  // for a port. With no digits it becomes 0.
  digit_cursor = std::clamp(digit_cursor, 0, std::max(digit_count - 1, 0));
}

namespace {

// The address form puts a dot before digits 3, 6 and 9.
bool DotBefore(int32_t mode, int32_t i) { return mode == kInputIPAddress && (i == 3 || i == 6 || i == 9); }

}  // namespace

void CGameMenu_InputIP::SetAddressText(const char* text) {
  // Reads no further than the text's end; what is missing or not a digit gives 0.
  const char* p = text ? text : "";
  for (int32_t i = 0; i < digit_count; ++i) {
    // Skips one character where a dot belongs, whatever it is, so the groups must be padded to
    // three digits: "012.345" puts 3 into digit 3, while shorter groups would shift everything
    // after them.
    if (DotBefore(mode, i) && *p) ++p;
    const char c = *p;
    if (*p) ++p;
    digits[i] = c >= '0' && c <= '9' ? c - '0' : 0;
  }
}

void CGameMenu_InputIP::GetAddressText(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  size_t at = 0;
  for (int32_t i = 0; i < digit_count; ++i) {
    // Each write leaves room for the terminator, so a small buffer gives a cut but terminated
    // text. A full address needs 16 bytes: 12 digits, 3 dots and the terminator.
    if (DotBefore(mode, i) && at + 1 < size) buffer[at++] = '.';
    if (at + 1 < size) buffer[at++] = static_cast<char>('0' + std::clamp(digits[i], 0, 9));
  }
  buffer[at] = '\0';
}

void CGameMenu_InputIP::SetCaption(const char* text) { SetInfoText(text); }

// SetMode and SetAddressText should come first, as the digit text is built here from their values
// and neither of them rebuilds it. The digits themselves are kept from the last run.
void CGameMenu_InputIP::Start() {
  digit_cursor = 0;
  entry_state = kInputIPEditing;
  decided = 0;
  declined = 0;
  finished = kMenuRunning;
  frames_in_state = 0;
  fade_state = kMenuFadeStart;
  RebuildDigitText();
}

void CGameMenu_InputIP::RebuildDigitText() {
  std::string text;
  for (int32_t i = 0; i < digit_count; ++i) {
    if (DotBefore(mode, i)) text += '.';
    // The colour tags wrap just the digit at the cursor in red; the second one returns the
    // following digits to light grey.
    if (i == digit_cursor) text += "\\@COLOR@<230,0,0,255>";
    text += FormatString("%0d", digits[i]);
    if (i == digit_cursor) text += "\\@COLOR@<230,230,230,255>";
  }
  ReleaseMenuTexture(&digit_texture);
  MenuTextFont font;
  font.height = 28;
  font.weight = 700;
  digit_texture = CreateMenuTextTexture(512, 32, font, MenuTextPlacement::kCentred, text.c_str());
}

void CGameMenu_InputIP::Draw() {
  // The line slides down 12 pixels while it fades in.
  FilterMode = 2;
  // Queued before the base Draw so that the digits lie over the rest. With a centre of 240 the
  // line moves from y 226 to 238.
  if (digit_texture)
    GrpDrawTexQuad(nullptr, digit_texture, 64, centre_y + static_cast<int>(12 * fade_level) - 14, 512, 32, 0, 0, 512, 32,
                 Grey(AlphaByte(fade_level * 255), 255), 0, static_cast<uint32_t>(draw_layer + kGameLayerBucketBase));
  FilterMode = 1;
  CGameMenu_InfoGrp::Draw();
}
