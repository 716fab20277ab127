// The help panel and its help-text files.
#include "MenuWindow/InformationWindow.h"

#include <algorithm>
#include <cstdlib>

#include "MenuWindow/GameMenu.h"
#include "MenuWindow/MenuCommon.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleDraw.h"
#include "lib/TextUtil.h"
#include "media/EffectPrim.h"

namespace {

// Runs a help panel that shows two lines of text found by key in an ini file. StepMenuHelpWindow
// first updates the panel with the keys stored on the previous call and then stores the new ones,
// so a cursor move reaches the panel one step later. UpdateInformationWindow moves the fade and
// hands the looked-up texts to SetLineText, which renders a changed text into the line's texture.
// Drawing then needs just the fade level and the finished textures. Loading the ini file has to
// follow initialisation, which resets the table and the font.
constexpr float kInfoFadeStep = 1.0f / 16;
constexpr size_t kIniKeyBuffer = 1024;

std::string ValueText(const char* value) { return value ? std::string(value, IniValueLength(value)) : std::string(); }

// A font setting that is absent or negative keeps the current one.
void ReadFontInt(CIniFile* ini, const char* key, int32_t* out) {
  const char* v = ini->FindValue("Font", key);
  if (!v) return;
  const long n = std::strtol(ValueText(v).c_str(), nullptr, 10);
  // A value without digits parses as 0 and is stored; -5 falls outside the range and leaves the
  // setting alone.
  if (n >= 0 && n <= 0x7FFFFFFF) *out = static_cast<int32_t>(n);
}

// Texts are rendered again only when they change.
void SetLineText(InfoTextLine* line, const std::string* text) {
  // No entry for the key: the texture stays allocated, but ready = 0 keeps it from being drawn.
  // With the text cleared, the same help text counts as changed when it comes back.
  if (!text) {
    line->text.clear();
    line->ready = 0;
    return;
  }
  if (*text == line->text) return;
  // Stored before rendering, so a texture that could not be made is not tried again each frame for
  // the same text.
  line->text = *text;
  if (text->empty()) {
    line->ready = 0;
    return;
  }
  ReleaseMenuTexture(&line->texture);
  line->ready = 0;
  MenuTextFont font;
  // The font is read at rendering time, so a new font setting shows only once the line's text
  // changes. A line without an owner uses the MenuTextFont defaults.
  if (const CInformationWindow* w = line->owner) {
    font.face = w->font.face.c_str();
    font.height = w->font.height;
    font.weight = static_cast<uint32_t>(w->font.weight);
    font.antialias = w->font.antialias != 0;
  }
  line->texture = CreateMenuTextTexture(1024, 64, font, MenuTextPlacement::kTopLeft, text->c_str());
  if (line->texture) line->ready = 1;
}

void ClearLine(InfoTextLine* line) {
  ReleaseMenuTexture(&line->texture);
  line->text.clear();
  line->ready = 0;
}

}  // namespace

CInformationWindow::CInformationWindow() { InitInformationWindow(this); }
CInformationWindow::~CInformationWindow() { FreeInformationWindow(this); }

void InitInformationWindow(CInformationWindow* w) {
  if (!w) return;
  FreeInformationWindow(w);  // a window set up again keeps no texture of before
  w->state = kInfoFadingIn;
  w->frame_counter = 0;
  w->title = "Information";
  w->first_key.clear();
  w->second_key.clear();
  // These assignments overwrite the texture handles, so the release above must come first. They
  // also empty the owner pointers, which are set again below.
  w->first_line = InfoTextLine{};
  w->second_line = InfoTextLine{};
  w->first_line.owner = w;
  w->second_line.owner = w;
  w->font = InfoFontSettings{};
  w->table.clear();
  w->cache_key.clear();
  w->cache_result.clear();
  w->cache_valid = false;
  w->draw_layer = kInformationWindowLayer;
  w->centre_y = 240;
  w->height = 80;
  w->horizontal_scale = 1.0f;
  w->vertical_scale = 1.0f;
  w->fade_level = 0.0f;
}

// Can run twice because ReleaseMenuTexture empties the handles it releases. State, layout and font
// keep their values.
void FreeInformationWindow(CInformationWindow* w) {
  if (!w) return;
  ClearLine(&w->first_line);
  ClearLine(&w->second_line);
  w->table.clear();
  w->table.shrink_to_fit();
  w->title.clear();
  w->first_key.clear();
  w->second_key.clear();
  w->cache_key.clear();
  w->cache_result.clear();
  w->cache_valid = false;
}

// Blanks the panel but keeps its table, font and layout. UpdateInformationWindow returns at once
// in kInfoInactive, so the panel stays blank until the state is set again.
void ResetInformationWindow(CInformationWindow* w) {
  if (!w) return;
  w->fade_level = 0.0f;
  w->state = kInfoInactive;
  w->frame_counter = 0;
  w->first_key.clear();
  w->cache_key.clear();
  w->cache_result.clear();
  w->cache_valid = false;
  SetLineText(&w->first_line, nullptr);
  SetLineText(&w->second_line, nullptr);
}

void LoadInformationWindowIni(CInformationWindow* w, const char* path) {
  if (!w) return;
  // The table and the cached answer taken from it go before the file is opened, so a failed open
  // leaves no old texts behind.
  w->table.clear();
  w->cache_valid = false;
  CIniFile ini;
  if (!path || !ini.Open(path)) return;
  if (const char* name = ini.FindValue("Font", "Name")) {
    w->font.face = CutAtCharBoundary(ValueText(name).c_str(), kInfoFaceMax);
  }
  ReadFontInt(&ini, "Antialias", &w->font.antialias);
  ReadFontInt(&ini, "Height", &w->font.height);
  ReadFontInt(&ini, "Weight", &w->font.weight);
  if (ini.SelectSection("Information")) {
    char key[kIniKeyBuffer];
    while (ini.NextKey(key, sizeof key)) {
      InfoTextEntry e;
      // Lookups compare whole keys, so a key of 70 bytes is found only by its shortened form of at
      // most 63 bytes.
      e.key = CutAtCharBoundary(key, kInfoKeyMax);
      const char* line = ini.CursorLine();
      e.text = CutAtCharBoundary(ValueText(line ? IniValuePointer(line) : nullptr).c_str(), kInfoTextMax);
      w->table.push_back(std::move(e));
    }
  }
  ini.Delete();
}

// Remembers the answer for one key. The returned pointer leads into the window's cache, which the
// next lookup of another key overwrites, so the caller must use or copy the text before then.
const std::string* LookupInformationText(CInformationWindow* w, const std::string& key) {
  if (!w) return nullptr;
  if (w->cache_valid && key == w->cache_key) return &w->cache_result;
  w->cache_key = key;
  w->cache_valid = true;
  w->cache_result.clear();
  for (const InfoTextEntry& e : w->table) {
    if (e.key == key) {
      w->cache_result = e.text;
      return &w->cache_result;
    }
  }
  return nullptr;
}

void UpdateInformationWindow(CInformationWindow* w) {
  if (!w) return;
  switch (w->state) {
    case kInfoFadingIn:
      // The step of 1/16 is exact in a float, so a fade from 0 reaches 1 on the 16th update.
      w->fade_level += kInfoFadeStep;
      if (w->fade_level >= 1.0f) {
        w->fade_level = 1.0f;
        w->state = kInfoShown;
        w->frame_counter = 0;
      }
      break;
    case kInfoFadingOut:
      w->fade_level -= kInfoFadeStep;
      if (w->fade_level <= 0.0f) {
        w->fade_level = 0.0f;
        w->state = kInfoClosed;
        w->frame_counter = 0;
      }
      break;
    case kInfoHiding:
      w->fade_level = std::max(w->fade_level - kInfoFadeStep, 0.0f);
      break;
    // Skips the frame counter and the lookups too; the closed and hidden states still run both.
    case kInfoInactive:
      return;
    default:
      break;
  }
  // Also runs on the frame that ends a fade, so the counter leaves that update at 1, not 0.
  ++w->frame_counter;
  // SetLineText copies the text before the second lookup reuses the cache.
  SetLineText(&w->first_line, LookupInformationText(w, w->first_key));
  SetLineText(&w->second_line, LookupInformationText(w, w->second_key));
}

void DrawInformationWindow(CInformationWindow* w) {
  if (!w || w->fade_level <= 0.0f) return;
  const float e = EaseCurve(1, w->fade_level);
  const int h = static_cast<int>(static_cast<float>(w->height) * e);
  // Keeps the band centred while it grows: with centre 240, a height of 40 starts at 200 + 20 =
  // 220 and the full 80 at 200.
  const int top = w->centre_y - h / 2;
  // The texts wait for the fully open band. The exact comparison works because the update clamps
  // the level to 1.0f.
  if (w->fade_level == 1.0f) {
    const uint32_t bucket = static_cast<uint32_t>(w->draw_layer + kGameLayerBucketBase);
    // The help panels' scale of 0.7 draws the 1024-pixel texture 716 pixels wide.
    const int width = static_cast<int>(1024 * w->horizontal_scale);
    const int height = static_cast<int>(64 * w->vertical_scale);
    FilterMode = 2;
    if (w->first_line.ready && w->first_line.texture)
      GrpDrawTexQuad(nullptr, w->first_line.texture, 48, top + 16, width, height, 0, 0, 1024, 64, 0xFFFFFFFF, 0, bucket);
    if (w->second_line.ready && w->second_line.texture)
      GrpDrawTexQuad(nullptr, w->second_line.texture, 48, top + 16 + static_cast<int>(30 * w->vertical_scale), width,
                     height, 0, 0, 1024, 64, 0xFFFFFFFF, 0, bucket);
    FilterMode = 1;
  }
  // Queued after the texts so that the band lies under them. It takes the plain layer, as the
  // bucket base is added inside.
  DrawMenuCaptionBand(0, top, 640, h, w->title.c_str(), static_cast<int>(e * 255), static_cast<int>(e * 220),
                      w->draw_layer);
}

CGameMenu_Element* GetHighlightedElement(CGameMenuManager* menu) {
  if (!menu) return nullptr;
  for (auto& page : menu->sets) {
    if (!page->is_current) continue;
    // A cursor outside the first current page ends the search; later pages are not tried.
    if (page->cursor < 0 || static_cast<size_t>(page->cursor) >= page->elements.size()) return nullptr;
    return page->elements[static_cast<size_t>(page->cursor)].get();
  }
  return nullptr;
}

// With no prefix, a menu key "Speed" and a value code of 2 give "Speed" and "Speed_2". The second
// key stays empty when no element is highlighted or its value index is negative.
void GetMenuHelpKeys(const char* prefix, std::string* first, std::string* second, CGameMenuManager* menu) {
  if (!first || !second) return;
  *first = prefix ? prefix : "";
  if (menu) *first += menu->key;
  second->clear();
  CGameMenu_Element* e = GetHighlightedElement(menu);
  if (!e) return;
  const int32_t index = e->GetValueIndex();
  if (index >= 0) *second = FormatString("%s_%d", first->c_str(), e->GetValueCode(index));
}

std::unique_ptr<CInformationWindow> CreateMenuHelpWindow(int32_t layer, int32_t centre_y, int32_t height,
                                                         const char* path) {
  auto w = std::make_unique<CInformationWindow>();
  // Must come before the settings below, since it puts layer, position, scale, font and table back
  // to their defaults.
  InitInformationWindow(w.get());
  w->draw_layer = layer;
  w->centre_y = centre_y;
  w->height = height;
  w->horizontal_scale = 0.7f;
  w->vertical_scale = 0.9f;
  LoadInformationWindowIni(w.get(), path);
  return w;
}

void StepMenuHelpWindow(CInformationWindow* window, CGameMenuManager* menu, bool keys) {
  if (!window) return;
  UpdateInformationWindow(window);
  std::string first, second;
  // With keys off both strings stay empty, and the next update looks up empty keys in place of the
  // menu's.
  if (keys) GetMenuHelpKeys(nullptr, &first, &second, menu);
  window->first_key = first;
  window->second_key = second;
}
