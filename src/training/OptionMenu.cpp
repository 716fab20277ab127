// The option screen: its menu, the record and display settings behind the items, the
// preview character and the scene's frame.
#include "training/OptionMenu.h"

#include <algorithm>
#include <span>
#include <string>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "Sound/soundproc.h"
#include "battle/BattleConstants.h"
#include "battle/BattleDraw.h"
#include "battle/BattleSetup.h"
#include "lib/TextUtil.h"
#include "media/SysFont.h"
#include "scenes/CharaList.h"
#include "scenes/CharaSelectChooser.h"
#include "shell/AppJoystick.h"
#include "shell/MainWindow.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

// Filled by InitOptionScene and emptied by ReleaseOptionScene. The frame code tests these pointers
// before it uses them.
OptionSceneRecord OptionScene;

namespace {

constexpr char kResolution[] = "Resolution";
constexpr char kScreenMode[] = "ScreenMode";
constexpr char kChangeScreen[] = "ChangeScreen";
constexpr char kDefault[] = "Default";
constexpr char kExit[] = "Exit";
constexpr char kBgmVolume[] = "BgmVolume";
constexpr char kSeVolume[] = "SeVolume";
// Index into SeRequests of the sound requested when the effect volume changes, so that the new
// level can be heard.
constexpr uint32_t kSeSample = 0;

// The code is what goes into the record, not the position in the list. Reordering a list is
// therefore harmless to stored settings, but changing a code is not.
struct OptionValue {
  const char* label;
  const char* key;  // null: the label
  int32_t code;
};

// Keys count from 1 and codes from 0: "EASIEST" has key "1" and stores 0.
constexpr OptionValue kDifficulty[] = {
    {"EASIEST", "1", 0}, {"EASY", "2", 1}, {"NORMAL", "3", 2}, {"HARD", "4", 3}, {"HARDEST", "5", 4}};
constexpr OptionValue kDamageLevel[] = {
    {"LOWEST", "1", 0}, {"LOW", "2", 1}, {"NORMAL", "3", 2}, {"HIGH", "4", 3}, {"HIGHEST", "5", 4}};
constexpr OptionValue kWinCount[] = {{"1", nullptr, 1}, {"2", nullptr, 2}, {"3", nullptr, 3}};
constexpr OptionValue kTimeSpeed[] = {{"INFINITY", "Infinity", 0},
                                      {"SLOW", "Slow", 1},
                                      {"NORMAL", "Normal", 2},
                                      {"FAST", "Fast", 3},
                                      {"FASTEST", "VeryFast", 4}};
// "OFF" is the silent step 21, then "1" (step 19) up to "20" (step 0).
constexpr std::array<OptionValue, 21> kVolume = [] {
  constexpr const char* labels[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
  std::array<OptionValue, 21> v{};
  v[0] = {"OFF", nullptr, 21};
  // The label rises while the step falls: n = 5 gives the label "5" and the code 15.
  for (int n = 1; n <= 20; ++n) v[static_cast<size_t>(n)] = {labels[n - 1], nullptr, 20 - n};
  return v;
}();
// Reversed against kOffOn: here OFF stores 1 and ON stores 0. STAGE ANIMATION uses this list, and
// giving it the other one would invert the setting.
constexpr OptionValue kOffIsOne[] = {{"OFF", nullptr, 1}, {"ON", nullptr, 0}};
constexpr OptionValue kOffOn[] = {{"OFF", nullptr, 0}, {"ON", nullptr, 1}};
constexpr OptionValue kCharaFilter[] = {{"OFF", nullptr, 0}, {"EDGE", nullptr, 1}, {"FULL", nullptr, 2}, {"LINEAR", nullptr, 3}};
constexpr OptionValue kReplaySave[] = {{"MANUAL", "Manual", 0}, {"AUTO", "Auto", 1}};
constexpr OptionValue kFrameSkip[] = {{"1/2", nullptr, 1}, {"NORMAL", nullptr, 0}};
constexpr OptionValue kAspect[] = {{"NORMAL", nullptr, 0}, {"AUTO", nullptr, 1}, {"4:3", nullptr, 2}, {"16:9", nullptr, 3},
                                   {"16:10", nullptr, 4}, {"5:4", nullptr, 5},  {"15:9", nullptr, 6}};
// These codes have to agree with the 0 and 1 that LoadOptionValues and GetPendingScreenChange
// derive from AppSettings.Windowed.
constexpr OptionValue kScreenModes[] = {{"FULL SCREEN", nullptr, 0}, {"WINDOW", nullptr, 1}};

// One row of the page: a select element over a record field, a select element of the display
// settings (no field), a command, or a spacer (no label).
struct OptionRow {
  const char* label;
  const char* key;
  std::span<const OptionValue> values;
  // Null for rows that are not kept in the record; loading and storing skip those.
  int32_t GameDataRecord::*field;
};

// One table drives the building, loading and storing of the page, so a new record-backed setting
// needs just a row here. Keys must stay unique, because lookups go by key and FindRow stops at the
// first match.
const OptionRow kRows[] = {
    {"DIFFICULTY", "Difficulty", kDifficulty, &GameDataRecord::Difficulty},
    {"DAMAGE LEVEL", "DamageLevel", kDamageLevel, &GameDataRecord::DamageLevel},
    {"WIN COUNT", "WinCount", kWinCount, &GameDataRecord::WinCount},
    {"WIN COUNT(VS)", "WinCount(VS)", kWinCount, &GameDataRecord::WinCountVS},
    {"TIMER SPEED", "TimeSpeed", kTimeSpeed, &GameDataRecord::TimeSpeed},
    {nullptr, nullptr, {}, nullptr},
    {"BGM VOLUME", kBgmVolume, kVolume, &GameDataRecord::BgmVolume},
    {"SE VOLUME", kSeVolume, kVolume, &GameDataRecord::SeVolume},
    {nullptr, nullptr, {}, nullptr},
    {"STAGE ANIMATION", "StageAnimation", kOffIsOne, &GameDataRecord::StageAnimation},
    {"CHARACTER FILTER", "CharaFilter", kCharaFilter, &GameDataRecord::CharaFilter},
    {"REPLAY SAVE", "ReplaySave", kReplaySave, &GameDataRecord::ReplaySave},
    {"VIEW FPS", "ViewFPS", kOffOn, &GameDataRecord::ViewFPS},
    {"FRAME RATE", "FrameSkip", kFrameSkip, &GameDataRecord::FrameSkip},
    {nullptr, nullptr, {}, nullptr},
    {"ASPECT RATIO", "ASPECT_RATIO", kAspect, &GameDataRecord::ASPECT_RATIO},
    {"SCREEN FILTER", "SCREEN_FILTER", kOffOn, &GameDataRecord::SCREEN_FILTER},
    {nullptr, nullptr, {}, nullptr},
    {"RESOLUTION", kResolution, {}, nullptr},
    {"SCREEN MODE", kScreenMode, kScreenModes, nullptr},
    {"CHANGE SCREEN", kChangeScreen, {}, nullptr},
    {nullptr, nullptr, {}, nullptr},
    {"DEFAULT", kDefault, {}, nullptr},
    {"EXIT", kExit, {}, nullptr},
};

// The items written into the record every frame, so that they act while the menu is open.
constexpr const char* kLiveKeys[] = {"ASPECT_RATIO", "SCREEN_FILTER", "CharaFilter"};

const OptionRow* FindRow(const char* key) {
  // Spacers have a null key, which is tested before the string is built. Update uses the result
  // for kLiveKeys directly, so each key listed there needs a row with a field.
  for (const OptionRow& r : kRows)
    if (r.key && std::string(r.key) == key) return &r;
  return nullptr;
}

// Gives the same form as the text LoadOptionValues passes to SelectResolutionValue, for example
// 640x480.
std::string ModeText(uint32_t w, uint32_t h) { return FormatString("%ux%u", w, h); }

// Only begins the closing. Update then darkens the screen frame by frame, and StepOptionScene acts
// once the state is kMenuFadeClosed.
void CloseOptionMenu(COptionMenu* m) {
  m->fade_state = kMenuFadingOut;
  m->frames_in_state = 0;
  m->accepting_input = 0;
}

int32_t CodeOf(COptionMenu* m, const char* key) { return GetMenuValueCode(m->Page(), key); }

}  // namespace

// Registers the three command rows that Update acts on when decided is set. The value rows are
// read through their codes instead.
COptionMenuSet::COptionMenuSet(CGameMenuManager* owner) : CGameMenuSet(kOptionPageKey, owner) {
  AddMenuKey(kChangeScreen, this);
  AddMenuKey(kDefault, this);
  AddMenuKey(kExit, this);
}

COptionMenu::COptionMenu() {
  // Copied before the rows are built, because the RESOLUTION values are made from this list.
  CopyDisplayModeList(&display_modes);
  // Without a listed mode the RESOLUTION code would index nothing: the current size stands in.
  if (display_modes.empty()) {
    DisplayModeRecord current;
    current.width = static_cast<uint32_t>(AppSettings.ScreenW);
    current.height = static_cast<uint32_t>(AppSettings.ScreenH);
    display_modes.push_back(current);
  }
  title.clear();
  centre_x = 96;
  centre_y = 56;
  text_alignment = kMenuAlignLeft;
  vertical_layout = 1;
  text_size = 14;
  text_height = 14;
  title_band = 0;
  backdrop_blur = 0;
  draw_layer = kWindowMenuLayer;

  auto* page = new COptionMenuSet(this);
  for (const OptionRow& r : kRows) {
    if (!r.label) {
      page->AddElement(new CPauseMenu_SpaceElement(kOptionSpacerHeight));
      continue;
    }
    CGameMenu_Element* e = nullptr;
    // RESOLUTION has neither a field nor fixed values, so it is named here to become a select
    // element as well; its values come from the mode list.
    if (r.field || !r.values.empty() || std::string(r.key) == kResolution) {
      auto* s = new CPauseMenu_SelectElement(r.label, r.key, kOptionValueOffset);
      for (const OptionValue& v : r.values) s->AddValue(new GameMenuValue{v.label, v.key ? v.key : v.label, v.code});
      if (std::string(r.key) == kResolution) {
        for (size_t i = 0; i < display_modes.size(); ++i) {
          const std::string text = ModeText(display_modes[i].width, display_modes[i].height);
          // The code is the index into display_modes, and GetPendingScreenChange uses it that way,
          // so the list must keep its order while the menu lives.
          s->AddValue(new GameMenuValue{text, text, static_cast<int32_t>(i)});
        }
      }
      e = s;
    } else {
      e = new CPauseMenu_NormalElement(r.label, r.key);
    }
    e->SetRowHeight(kOptionRowHeight);
    page->AddElement(e);
  }
  AddSet(page);
  // Has to follow AddSet, since LoadOptionValues finds the page through Page(), which returns null
  // while no set has been added.
  LoadOptionValues(this);
  page->SelectByKey("Difficulty");

  help = CreateMenuHelpWindow(kWindowMenuLayer, 440, 72, kOptionHelpFile);
}

COptionMenu::~COptionMenu() {
  FreeInformationWindow(help.get());
  help.reset();
}

// Does nothing without a menu or a page. Without a game record it still sets the two display rows
// from AppSettings.
void LoadOptionValues(COptionMenu* m) {
  CGameMenuSet* page = m ? m->Page() : nullptr;
  if (!page) return;
  if (g_GameData) {
    for (const OptionRow& r : kRows)
      if (r.field) SetMenuValueByCode(page, r.key, g_GameData->*r.field);
  }
  SelectResolutionValue(page, FormatString("%dx%d", AppSettings.ScreenW, AppSettings.ScreenH).c_str());
  // A Windowed value other than 1 counts as full screen.
  SetMenuValueByCode(page, kScreenMode, AppSettings.Windowed == 1 ? 1 : 0);
}

// Display rows have no field and are left out here; they reach AppSettings only when CHANGE SCREEN
// is decided in Update.
void StoreOptionValues(COptionMenu* m) {
  if (!m || !m->Page() || !g_GameData) return;
  for (const OptionRow& r : kRows)
    if (r.field) g_GameData->*r.field = CodeOf(m, r.key);
}

int32_t GetPendingScreenChange(COptionMenu* m, DisplayModeRecord* mode, int32_t* current_mode, int32_t* chosen_mode) {
  // A negative code is taken as the first mode, and an index past the list yields a default record
  // instead of reading out of range.
  const auto index = static_cast<size_t>(std::max(0, CodeOf(m, kResolution)));
  const DisplayModeRecord chosen = index < m->display_modes.size() ? m->display_modes[index] : DisplayModeRecord{};
  const int32_t current = AppSettings.Windowed == 1 ? 1 : 0;
  const int32_t wanted = CodeOf(m, kScreenMode);
  // The three outputs are optional, and a null pointer skips that one.
  if (mode) *mode = chosen;
  if (current_mode) *current_mode = current;
  if (chosen_mode) *chosen_mode = wanted;
  const bool same_size = chosen.width == static_cast<uint32_t>(AppSettings.ScreenW) &&
                         chosen.height == static_cast<uint32_t>(AppSettings.ScreenH);
  // Either difference is enough: 640x480 in a window to 640x480 in full screen returns 1.
  return wanted == current && same_size ? 0 : 1;
}

int32_t COptionMenu::Input(int32_t direction, int32_t action) {
  // Input is zeroed rather than skipped, so the base menu, Update and the help panel keep running
  // through fades.
  if (!accepting_input) direction = action = 0;
  const int32_t moved = CGameMenuManager::Input(direction, action);
  Update();
  StepMenuHelpWindow(help.get(), this, true);
  if (moved) MenuInputUsed = 1;
  return moved;
}

// Runs once per Input call and works in a fixed order: fade state, then the values that act at
// once, then a decided command. The commands rely on the pending result computed earlier in the
// same call.
void COptionMenu::Update() {
  TickAllMenuSets(this);
  switch (fade_state) {
    case kMenuFadeStart:
      StepMenuFade(this);
      // Overrides the step just made, so the menu is fully visible and takes input from its first
      // frame.
      fade_level = 1.0f;
      frames_in_state = 0;
      fade_state = kMenuFadeOpen;
      accepting_input = 1;
      break;
    case kMenuFadeOpen:
      if (finished != kMenuRunning) {
        CloseOptionMenu(this);
        // Marks a close without a command. StepOptionScene then goes to the main menu even if key
        // still names CHANGE SCREEN.
        declined = 1;
      }
      break;
    case kMenuFadingOut:
      help->state = kInfoFadingOut;
      help->frame_counter = 0;
      black_out += kMenuFadeStep;
      if (black_out >= 1.0f) {
        black_out = 1.0f;
        frames_in_state = 0;
        fade_state = kMenuFadeClosed;
      }
      break;
    default: StepMenuFade(this); break;
  }
  DisplayModeRecord mode;
  int32_t current = 0, chosen = 0;
  const int32_t pending = GetPendingScreenChange(this, &mode, &current, &chosen);
  // Dimmed while the chosen mode equals the current one, in which case deciding the row does
  // nothing below.
  if (CGameMenu_Element* e = FindMenuElement(Page(), kChangeScreen)) e->SetBrightness(pending ? 1.0f : kOptionDimmed);

  if (g_GameData) {
    GameDataRecord& rec = *g_GameData;
    const int32_t bgm = CodeOf(this, kBgmVolume), se = CodeOf(this, kSeVolume);
    // Compared before the record is overwritten; afterwards the two would always be equal.
    const bool se_changed = se != rec.SeVolume;
    const bool changed = se_changed || bgm != rec.BgmVolume;
    rec.BgmVolume = bgm;
    rec.SeVolume = se;
    if (changed) ApplyVolumeSettings();
    if (se_changed) SeRequests[kSeSample] = 1;
    for (const char* k : kLiveKeys) rec.*FindRow(k)->field = CodeOf(this, k);
  }

  if (decided) {
    if (key == kChangeScreen) {
      if (pending) {
        AppSettings.ScreenW = static_cast<int32_t>(mode.width);
        AppSettings.ScreenH = static_cast<int32_t>(mode.height);
        // 1 when just the size changes and the choice of window or full screen stays as it is.
        // Windowed itself is not written here.
        KeepWindowedOnModeChange = chosen == current ? 1 : 0;
        WindowModeChangeRequest = 1;
        CloseOptionMenu(this);
      }
    } else if (key == kDefault) {
      if (g_GameData) ResetGameData(g_GameData);
      // The elements must be reloaded after the reset. Otherwise the next Update would write the
      // old volumes and live values from the menu back into the record. The menu stays open.
      LoadOptionValues(this);
      ApplyVolumeSettings();
    } else if (key == kExit) {
      CloseOptionMenu(this);
    }
  }
  ++frame_counter;
  ++frames_in_state;
}

void COptionMenu::Draw() {
  // Commands in a layer are drawn newest first, so the black is issued before the menu in order to
  // end up over it.
  DrawMenuBlackOut(black_out, draw_layer);
  CPauseMenu_Default::Draw();
  DrawInformationWindow(help.get());
  DrawSysFontText(0, 32, "OPTION", 30, 16, 255, 255, 16, draw_layer);
}

// ---- the scene ----

void InitOptionPreview() {
  // Dereferenced without a test, so InitOptionScene creates the preview before it calls this.
  OptionPreview& p = *OptionScene.preview;
  ClearSpriteTextureCache();
  const int32_t character = PickRandomSelectEntry();
  // The unsigned cast before the remainder keeps the palette within 0 to kPaletteCount - 1.
  const auto palette = static_cast<int32_t>(static_cast<uint32_t>(RandNextStream(1)) % kPaletteCount);
  CselAnimation& a = p.animation;
  ResetCselSlots(&a, 0);
  SetCselCharacter(&a, character, palette);
  for (int k = 0; k < static_cast<int>(a.slots.size()); ++k) {
    CselDataSlot* slot = &a.slots[static_cast<size_t>(k)];
    if (!CselDataName(character, k)) continue;  // the part does not exist
    LoadCselScript(slot, k, character);
    LoadCselPalette(slot, k, character);
  }
  FinishCselLoad(&a);
  // Set last, after the load is finished; drawing and stepping skip the preview until then.
  p.active = 1;
}

void DrawOptionPreview() {
  OptionPreview* p = OptionScene.preview.get();
  if (!p || !p->active) return;
  CselAnimation& a = p->animation;
  // Draws the animation twice, with a white override at 550,390 and a black one at 566,382, which
  // is 16 pixels right and 8 up. The colour lives in the animation, so it has to be set before
  // each call.
  a.override_flag = 1;
  a.override_colour = 0xFFFFFFFF;
  DrawCselAnimation(&a, 550, 390, true, 11);
  a.override_colour = 0xFF000000;
  DrawCselAnimation(&a, 566, 382, true, 11);
}

void InitOptionScene() {
  OptionSceneRecord& s = OptionScene;
  s.background = LoadTexture(FormatString("%sopt_BG", kOptionBackground).c_str());
  s.menu = std::make_unique<COptionMenu>();
  s.preview = std::make_unique<OptionPreview>();
  InitOptionPreview();
}

// The animation slots are freed while the preview that holds them still exists. Pointers are
// cleared as they go, so a second call finds nothing to release.
void ReleaseOptionScene() {
  OptionSceneRecord& s = OptionScene;
  if (s.preview) {
    for (CselDataSlot& slot : s.preview->animation.slots) FreeCselAnimation(&slot);
    s.preview.reset();
  }
  s.menu.reset();
  if (s.background) ReleaseTextureObject(s.background);
  s.background = nullptr;
}

void StepOptionScene() {
  OptionSceneRecord& s = OptionScene;
  uint8_t direction = 0;
  uint32_t pressed = 0;
  ReadMenuInput(&direction, &pressed, nullptr, false);
  int32_t action = kMenuActionNone;
  if (pressed & (1u << kButtonDecide)) action = kMenuActionDecide;
  // Tested after decide, so cancel wins when both are pressed in one frame.
  if (pressed & (1u << kButtonCancel)) action = kMenuActionBack;
  if (s.menu) s.menu->Input(direction, action);
  if (s.preview && s.preview->active) {
    StepCselAnimation(&s.preview->animation);
    // Refreshed every frame the preview steps, because CHARACTER FILTER can change while the menu
    // is open.
    g_PlayerSetup[1].chara_filter = static_cast<uint32_t>(GetCharaFilter());
  }
  DrawOptionPreview();
  if (!s.menu || s.menu->fade_state != kMenuFadeClosed) return;
  // Reached by cancel and EXIT as well as by a screen change, so cancelling does not discard the
  // new settings.
  StoreOptionValues(s.menu.get());
  SaveGameData();
  if (!s.menu->declined && s.menu->key == kChangeScreen) {
    // Stays in this scene. SceneOptionProc sees the request below, releases the objects, and
    // builds them again on its next call.
    SceneInitRequest = kOptionReentry;
  } else {
    LoadVectorFile();
    LoadTypeFile();
    RequestScene(kSceneMainMenu);
    StopBgm();
  }
}

int SceneOptionProc() {
  if (SceneInitRequest) {
    // After a display change the music is left running instead of being started over.
    if (SceneInitRequest != kOptionReentry) {
      StopBgm();
      OpenBgmStream(kOptionMusic);
      PlayBgm();
    }
    InitOptionScene();
    // Cleared once the scene is built, so a nonzero value seen after StepOptionScene was set
    // during this frame.
    SceneInitRequest = 0;
  }
  PollPads();
  UpdateKeyStates();
  StepOptionScene();
  if (OptionScene.menu) OptionScene.menu->Draw();
  if (OptionScene.background)
    GrpDrawTexQuad(nullptr, OptionScene.background, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0,
                   kGameLayerBucketBase);
  // Covers both ways out: a restart frees the objects and keeps the music, while leaving for
  // another scene stops the music too.
  if (SceneId == kSceneOption && SceneInitRequest) {
    ReleaseOptionScene();
  } else if (SceneId != kSceneOption) {
    StopBgm();
    ReleaseOptionScene();
  }
  return 1;
}
