// The option menu driven as the option scene drives it, and the scene itself through a
// scripted keyboard: the items over the record, the live values, DEFAULT, the ways of
// closing and what they save, CHANGE SCREEN and where the scene goes afterwards.
#include "training/OptionMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../MenuWindow/MenuTestSupport.h"
#include "platform/audio/Audio.h"
#include "platform/input/KeyCodes.h"
#include "Sound/soundproc.h"
#include "fixtures/SoundFixtures.h"
#include "shell/MainWindow.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

namespace {

DisplayModeRecord Mode(uint32_t w, uint32_t h) {
  DisplayModeRecord m;
  m.width = w;
  m.height = h;
  return m;
}

// What the menus' fixtures share: a record, display settings and a mode list of their own.
struct OptionWorld {
  // Starts from a default record in windowed 640x480, which is also the first listed mode, so a
  // menu made straight afterwards shows "640x480" and "WINDOW" with no screen change pending. Both
  // change requests start at 0, so a test reads what its own presses raised.
  void Enter() {
    ResetGameData(&record);
    g_GameData = &record;
    saved_settings = AppSettings;
    AppSettings.ScreenW = 640;
    AppSettings.ScreenH = 480;
    AppSettings.Windowed = 1;
    StartUpDisplayModes = DisplayModeList{};
    StartUpDisplayModes.modes = {Mode(640, 480), Mode(800, 600), Mode(1024, 768)};
    WindowModeChangeRequest = 0;
    KeepWindowedOnModeChange = 0;
  }
  // Clears g_GameData because the record it points at is a member of the fixture and dies with it.
  void Leave() {
    g_GameData = nullptr;
    AppSettings = saved_settings;
    StartUpDisplayModes = DisplayModeList{};
    WindowModeChangeRequest = 0;
    KeepWindowedOnModeChange = 0;
  }
  GameDataRecord record{};
  AppSettingsRecord saved_settings;
};

class OptionMenuTest : public tvos_test::MenuTest {
 protected:
  void SetUp() override {
    tvos_test::MenuTest::SetUp();
    world_.Enter();
  }
  void TearDown() override {
    // The menu goes while g_GameData still points at the record; Leave sets that pointer to null.
    menu_.reset();
    world_.Leave();
    tvos_test::MenuTest::TearDown();
  }
  // The items take their values from the record and AppSettings at construction, so a test sets
  // those before calling this. A second call replaces the earlier menu, which is how one test can
  // run several cases.
  COptionMenu& Make() {
    menu_ = std::make_unique<COptionMenu>();
    Drive(0, 0);  // the first frame opens it at once
    return *menu_;
  }
  // Runs one menu frame. Directions follow the numeric keypad: 2 moves the cursor down, 4 and 6
  // step the value left and right. Action 1 decides and 2 backs out.
  void Drive(int32_t direction, int32_t action) {
    menu_->Input(direction, action);
    GrpResetQueue(nullptr);
  }
  CGameMenu_Element* Element(const char* key) { return FindMenuElement(menu_->Page(), key); }
  // Gives the label of the value in view, not the code kept in the record. The key must be on the
  // page, since the element is used without a null check.
  std::string Shown(const char* key) {
    CGameMenu_Element* e = Element(key);
    return e->GetValueLabel(e->GetValueIndex());
  }
  // Returns the element's key, which can differ from the drawn label: "TimeSpeed" is drawn as
  // "TIMER SPEED".
  std::string Highlighted() {
    auto& page = *menu_->Page();
    return page.elements[static_cast<size_t>(page.cursor)]->key;
  }
  // Presses down until the key is reached. The bound of 30 exceeds the page's 24 rows, so an
  // unknown key ends in the assertion rather than an endless loop. A failed ASSERT_EQ returns from
  // this helper, not from the calling test.
  void MoveTo(const char* key) {
    for (int i = 0; i < 30 && Highlighted() != key; ++i) Drive(2, 0);
    ASSERT_EQ(Highlighted(), key);
  }

  OptionWorld world_;
  std::unique_ptr<COptionMenu> menu_;
};

struct ItemCase {
  const char* key;
  // A pointer to member lets one loop write and read a different record field for each item.
  int32_t GameDataRecord::*field;
  std::vector<std::pair<std::string, int32_t>> values;  // label and code, in list order
};

// The codes run against the labels: "1" is 20 - 1 = 19 and "20" is 0, while OFF is 21. Code 20 is
// produced by no label, a gap RecordValuesNoItemOffers relies on.
std::vector<std::pair<std::string, int32_t>> VolumeValues() {
  std::vector<std::pair<std::string, int32_t>> v = {{"OFF", 21}};
  for (int n = 1; n <= 20; ++n) v.push_back({std::to_string(n), 20 - n});
  return v;
}

TEST_F(OptionMenuTest, EveryRecordItemShowsAndStoresEachOfItsCodes) {
  // Position and code are separate things. StageAnimation lists OFF first with code 1, so a record
  // holding 0 must select index 1, "ON". Each row therefore gives its pairs in the order the menu
  // shows them.
  const ItemCase cases[] = {
      {"Difficulty", &GameDataRecord::Difficulty, {{"EASIEST", 0}, {"EASY", 1}, {"NORMAL", 2}, {"HARD", 3}, {"HARDEST", 4}}},
      {"DamageLevel", &GameDataRecord::DamageLevel, {{"LOWEST", 0}, {"LOW", 1}, {"NORMAL", 2}, {"HIGH", 3}, {"HIGHEST", 4}}},
      {"WinCount", &GameDataRecord::WinCount, {{"1", 1}, {"2", 2}, {"3", 3}}},
      {"WinCount(VS)", &GameDataRecord::WinCountVS, {{"1", 1}, {"2", 2}, {"3", 3}}},
      {"TimeSpeed", &GameDataRecord::TimeSpeed, {{"INFINITY", 0}, {"SLOW", 1}, {"NORMAL", 2}, {"FAST", 3}, {"FASTEST", 4}}},
      {"BgmVolume", &GameDataRecord::BgmVolume, VolumeValues()},
      {"SeVolume", &GameDataRecord::SeVolume, VolumeValues()},
      {"StageAnimation", &GameDataRecord::StageAnimation, {{"OFF", 1}, {"ON", 0}}},
      {"CharaFilter", &GameDataRecord::CharaFilter, {{"OFF", 0}, {"EDGE", 1}, {"FULL", 2}, {"LINEAR", 3}}},
      {"ReplaySave", &GameDataRecord::ReplaySave, {{"MANUAL", 0}, {"AUTO", 1}}},
      {"ViewFPS", &GameDataRecord::ViewFPS, {{"OFF", 0}, {"ON", 1}}},
      {"FrameSkip", &GameDataRecord::FrameSkip, {{"1/2", 1}, {"NORMAL", 0}}},
      {"ASPECT_RATIO", &GameDataRecord::ASPECT_RATIO,
       {{"NORMAL", 0}, {"AUTO", 1}, {"4:3", 2}, {"16:9", 3}, {"16:10", 4}, {"5:4", 5}, {"15:9", 6}}},
      {"SCREEN_FILTER", &GameDataRecord::SCREEN_FILTER, {{"OFF", 0}, {"ON", 1}}},
  };
  for (const ItemCase& c : cases) {
    for (size_t i = 0; i < c.values.size(); ++i) {
      SCOPED_TRACE(std::string(c.key) + " " + c.values[i].first);
      ResetGameData(&world_.record);
      world_.record.*c.field = c.values[i].second;
      // No frame is driven here, so the index and label checked below come from construction
      // alone.
      menu_ = std::make_unique<COptionMenu>();
      CGameMenu_Element* e = Element(c.key);
      ASSERT_NE(e, nullptr);
      // Comparing the count makes a value added to the menu but not to this table fail, where
      // checking the listed values alone would pass.
      ASSERT_EQ(e->GetValueCount(), static_cast<int32_t>(c.values.size()));
      EXPECT_EQ(e->GetValueIndex(), static_cast<int32_t>(i)) << "list order";
      EXPECT_EQ(Shown(c.key), c.values[i].first);
      // Wipes the code written above, so that what StoreOptionValues leaves in the field comes
      // from the menu's selection.
      ResetGameData(&world_.record);
      StoreOptionValues(menu_.get());
      EXPECT_EQ(world_.record.*c.field, c.values[i].second);
    }
  }
}

TEST_F(OptionMenuTest, LayoutOfThePage) {
  Make();
  std::vector<std::string> rows;
  // Spacers are elements like the rest and take an index in the page, so they appear in the
  // expected list as "-" and are told apart by their height.
  for (auto& e : menu_->Page()->elements) {
    rows.push_back(e->IsSpacer() ? "-" : e->label);
    EXPECT_EQ(e->GetRowHeight(), e->IsSpacer() ? kOptionSpacerHeight : kOptionRowHeight) << e->label;
  }
  const std::vector<std::string> expected = {
      "DIFFICULTY", "DAMAGE LEVEL", "WIN COUNT", "WIN COUNT(VS)", "TIMER SPEED", "-", "BGM VOLUME", "SE VOLUME", "-",
      "STAGE ANIMATION", "CHARACTER FILTER", "REPLAY SAVE", "VIEW FPS", "FRAME RATE", "-", "ASPECT RATIO",
      "SCREEN FILTER", "-", "RESOLUTION", "SCREEN MODE", "CHANGE SCREEN", "-", "DEFAULT", "EXIT"};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(Highlighted(), "Difficulty");
  EXPECT_EQ(menu_->fade_state, kMenuFadeOpen) << "no fade-in";
  EXPECT_EQ(menu_->fade_level, 1.0f);
  EXPECT_EQ(Shown("Resolution"), "640x480");
  EXPECT_EQ(Shown("ScreenMode"), "WINDOW");
  EXPECT_EQ(menu_->help->centre_y, 440);
  EXPECT_EQ(menu_->help->height, 72);
}

// A code that matches no value falls back to the first one in the list. The two fields differ in
// when the record follows: BgmVolume turns from 20 to 21 in the first frame, Difficulty goes from
// 9 to 0 when the values are stored.
TEST_F(OptionMenuTest, RecordValuesNoItemOffers) {
  world_.record.BgmVolume = 20;  // valid in the record, offered by no value
  world_.record.Difficulty = 9;
  Make();
  EXPECT_EQ(Shown("BgmVolume"), "OFF");
  EXPECT_EQ(world_.record.BgmVolume, 21) << "written back while the menu runs";
  EXPECT_EQ(Shown("Difficulty"), "EASIEST");
  EXPECT_EQ(world_.record.Difficulty, 9) << "kept until the menu closes";
  StoreOptionValues(menu_.get());
  EXPECT_EQ(world_.record.Difficulty, 0);
}

TEST_F(OptionMenuTest, VolumesFiltersAndAspectActAtOnce) {
  Make();
  // Cleared after the menu has opened, so slot 0 shows what the steps below request. Moving to BGM
  // VOLUME and changing it leaves the slot at 0.
  SeRequests.fill(0);
  MoveTo("BgmVolume");
  Drive(4, 0);  // "20" is the last value: left goes to "19"
  EXPECT_EQ(world_.record.BgmVolume, 1);
  EXPECT_EQ(SeRequests[0], 0);
  MoveTo("SeVolume");
  Drive(4, 0);
  EXPECT_EQ(world_.record.SeVolume, 1);
  EXPECT_EQ(SeRequests[0], 1) << "the new volume is heard";
  MoveTo("CharaFilter");
  // The first press goes from FULL (2) to LINEAR (3), the last value; the second press has nowhere
  // to go and the code stays 3.
  Drive(6, 0);
  EXPECT_EQ(world_.record.CharaFilter, 3);
  Drive(6, 0);
  EXPECT_EQ(world_.record.CharaFilter, 3) << "values do not wrap";
  MoveTo("FrameSkip");
  // Selects "1/2", whose code is 1, yet the record still reads 0: this item waits for
  // StoreOptionValues, unlike the others here.
  Drive(4, 0);
  EXPECT_EQ(world_.record.FrameSkip, 0) << "kept for the close";
  MoveTo("ASPECT_RATIO");
  Drive(6, 0);
  EXPECT_EQ(world_.record.ASPECT_RATIO, 1);
  MoveTo("SCREEN_FILTER");
  Drive(6, 0);
  EXPECT_EQ(world_.record.SCREEN_FILTER, 1);
}

TEST_F(OptionMenuTest, DefaultRestoresEveryFieldAndStaysOpen) {
  // ModeSetting and the spare rule blocks have no row on the page. Giving them other values shows
  // that DEFAULT resets the whole record and not just what the items cover.
  world_.record.ModeSetting = 1;
  world_.record.SpareRuleBlocks[3].e = 1;
  world_.record.SeVolume = 7;
  // A current size that is neither the first listed mode nor the one selected below, so the final
  // "800x600" can come from nowhere but AppSettings.
  AppSettings.ScreenW = 800;
  AppSettings.ScreenH = 600;
  Make();
  MoveTo("Resolution");
  Drive(6, 0);
  EXPECT_EQ(Shown("Resolution"), "1024x768");
  MoveTo("Default");
  Drive(0, 1);
  GameDataRecord defaults;
  ResetGameData(&defaults);
  uint8_t now[kGameDataFileSize], want[kGameDataFileSize];
  // One more frame before comparing: the items that write to the record while the menu runs must
  // hold the defaults too, or they would put their old codes back.
  Drive(0, 0);
  // Comparing the file image covers the saved fields in one go, without naming them.
  GameDataToBytes(world_.record, now);
  GameDataToBytes(defaults, want);
  EXPECT_EQ(std::vector<uint8_t>(now, now + sizeof now), std::vector<uint8_t>(want, want + sizeof want));
  EXPECT_EQ(Shown("SeVolume"), "20");
  EXPECT_EQ(Shown("Resolution"), "800x600") << "back to the current size";
  EXPECT_EQ(menu_->fade_state, kMenuFadeOpen);
}

struct ScreenCase {
  const char* name;
  std::vector<DisplayModeRecord> modes;
  int32_t screen_w, screen_h;
  int resolution_steps;  // right presses on RESOLUTION
  int mode_steps;        // left presses on SCREEN MODE (WINDOW is the last value)
  std::string shown;     // RESOLUTION at the start
  // True when the selected size or window mode differs from the current one. The row is then at
  // full brightness and deciding on it acts; otherwise it is dimmed and the menu stays open.
  bool pending;
  // Expected KeepWindowedOnModeChange: 1 when the size alone changes, 0 when the window mode is to
  // be toggled or nothing is pending.
  uint32_t keep;
  int32_t new_w, new_h;
};

TEST_F(OptionMenuTest, ChangeScreen) {
  const std::vector<DisplayModeRecord> modes = {Mode(640, 480), Mode(800, 600), Mode(1024, 768)};
  const ScreenCase cases[] = {
      {"nothing pending", modes, 640, 480, 0, 0, "640x480", false, 0, 640, 480},
      {"a new size keeps the window mode", modes, 640, 480, 2, 0, "640x480", true, 1, 1024, 768},
      {"a new mode toggles it", modes, 800, 600, 0, 1, "800x600", true, 0, 800, 600},
      {"a size not listed shows the first", modes, 720, 400, 0, 0, "640x480", true, 1, 640, 480},
      {"an empty list offers the current size", {}, 720, 400, 0, 0, "720x400", false, 0, 720, 400},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the globals afresh, because the one before may have changed the screen size
    // and left a request standing.
    StartUpDisplayModes.modes = c.modes;
    AppSettings.ScreenW = c.screen_w;
    AppSettings.ScreenH = c.screen_h;
    AppSettings.Windowed = 1;
    WindowModeChangeRequest = 0;
    KeepWindowedOnModeChange = 0;
    Make();
    // With 720x400 missing from the list, the first mode is shown and already differs from the
    // current size, so the change is pending without a press. With an empty list the current size
    // itself is offered, so nothing is.
    EXPECT_EQ(Shown("Resolution"), c.shown);
    MoveTo("Resolution");
    for (int i = 0; i < c.resolution_steps; ++i) Drive(6, 0);
    MoveTo("ScreenMode");
    for (int i = 0; i < c.mode_steps; ++i) Drive(4, 0);
    MoveTo("ChangeScreen");
    EXPECT_EQ(Element("ChangeScreen")->GetBrightness(), c.pending ? 1.0f : kOptionDimmed);
    Drive(0, 1);
    EXPECT_EQ(WindowModeChangeRequest, c.pending ? 1u : 0u);
    EXPECT_EQ(KeepWindowedOnModeChange, c.keep);
    EXPECT_EQ(AppSettings.ScreenW, c.new_w);
    EXPECT_EQ(AppSettings.ScreenH, c.new_h);
    EXPECT_EQ(menu_->fade_state, c.pending ? kMenuFadingOut : kMenuFadeOpen);
    // Leaving by CHANGE SCREEN is not a refusal; backing out with action 2 sets this to 1.
    EXPECT_EQ(menu_->declined, 0);
  }
}

TEST_F(OptionMenuTest, ClosingFadesToBlackOverSixteenFrames) {
  Make();
  Drive(0, 2);
  EXPECT_EQ(menu_->fade_state, kMenuFadingOut);
  EXPECT_EQ(menu_->declined, 1);
  int frames = 0;
  // The frame of the press is not counted, so sixteen further frames bring the menu to closed. The
  // limit of 40 keeps a fade that stalls from hanging the test.
  while (menu_->fade_state != kMenuFadeClosed && frames < 40) {
    Drive(0, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(menu_->black_out, 1.0f);
  EXPECT_EQ(menu_->fade_level, 1.0f) << "the rows stay under the black";
}

// ---- the scene, through the keyboard ----

std::vector<uint8_t> SavedRecord() {
  // A missing file leaves the stream failed and gives an empty vector, so the size and content
  // checks of the callers fail instead of passing on old data.
  std::ifstream in("System/_KVGameData.dat", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OptionSceneTest : public tvos_test::ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    tvos_test::ScriptedKeyboardMenuTest::SetUp();
    world_.Enter();
    std::filesystem::create_directories("System");
    SceneId = kSceneOption;
    // A nonzero request makes the next SceneOptionProc set the scene up and clear it to 0. Until
    // that frame has run there is no menu for Highlighted or MoveTo to read.
    SceneInitRequest = 1;
  }
  void TearDown() override {
    // The scene is released before the sound is shut down and before Leave takes the record away.
    ReleaseOptionScene();
    ShutdownSound();
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
    SceneId = 0;
    SceneInitRequest = 0;
    world_.Leave();
    tvos_test::ScriptedKeyboardMenuTest::TearDown();
  }
  // Keys count for this frame alone, since the script is cleared first. Poll has to come before
  // SceneOptionProc, or the scene would act on the previous frame's keys.
  void Frame(std::initializer_list<uint8_t> keys = {}) {
    script_->keys.fill(0);
    for (uint8_t k : keys) script_->SetKey(k, true);
    manager_.Poll();
    SceneOptionProc();
    GrpResetQueue(nullptr);
  }
  // The empty second frame releases the key, so that the next tap of the same key is a new press.
  void Tap(uint8_t key) {
    Frame({key});
    Frame();
  }
  std::string Highlighted() {
    auto& page = *OptionScene.menu->Page();
    return page.elements[static_cast<size_t>(page.cursor)]->key;
  }
  void MoveTo(const char* key) {
    for (int i = 0; i < 30 && Highlighted() != key; ++i) Tap(plat::kKeyS);
    ASSERT_EQ(Highlighted(), key);
  }
  // Frames until the scene has left scene 12 or asked to start over.
  void UntilLeft() {
    // SceneId alone would not do, because CHANGE SCREEN leaves it at this scene and raises
    // SceneInitRequest instead. Forty frames leave room for the sixteen of the fade.
    for (int i = 0; i < 40 && SceneId == kSceneOption && SceneInitRequest == 0; ++i) Frame();
  }
  OptionWorld world_;
};

TEST_F(OptionSceneTest, BackAndExitSaveTheSameRecord) {
  std::vector<uint8_t> saved[2];
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way ? "EXIT" : "back");
    // The second way must start from the same defaults as the first, and the old file must be
    // gone, or a save that did not happen would go unnoticed.
    world_.Enter();
    std::filesystem::remove("System/_KVGameData.dat");
    SceneId = kSceneOption;
    SceneInitRequest = 1;
    for (int i = 0; i < 3; ++i) Frame();  // the keyboard is acquired on the first polls
    MoveTo("Difficulty");
    // Right takes Difficulty from NORMAL (2) to HARD (3); left on SE VOLUME below takes "20" (code
    // 0) to "19" (code 1).
    Tap(plat::kKeyD);
    MoveTo("SeVolume");
    Tap(plat::kKeyA);
    if (way) {
      MoveTo("Exit");
      Tap(plat::kKeyC);
    } else {
      Tap(plat::kKeyV);
    }
    UntilLeft();
    EXPECT_EQ(SceneId, kSceneMainMenu);
    EXPECT_EQ(SceneInitRequest, 1);
    EXPECT_EQ(OptionScene.menu, nullptr) << "released in the leaving frame";
    saved[way] = SavedRecord();
    ASSERT_EQ(saved[way].size(), kGameDataFileSize);
  }
  EXPECT_EQ(saved[0], saved[1]);
  GameDataRecord r;
  // Two equal files could both lack the changes, so one is decoded and its two edited fields are
  // checked.
  ASSERT_TRUE(GameDataFromBytes(saved[0].data(), saved[0].size(), &r));
  EXPECT_EQ(r.Difficulty, 3);
  EXPECT_EQ(r.SeVolume, 1);
}

TEST_F(OptionSceneTest, DefaultThenBackSavesTheDefaults) {
  world_.record.Difficulty = 4;
  // AttractSound and the spare rule blocks have no item, so the file can match the defaults only
  // if DEFAULT reset them as well.
  world_.record.AttractSound = 0;
  world_.record.SpareRuleBlocks[9].a = 4;
  for (int i = 0; i < 3; ++i) Frame();
  MoveTo("Default");
  Tap(plat::kKeyC);
  Tap(plat::kKeyV);
  UntilLeft();
  GameDataRecord defaults;
  ResetGameData(&defaults);
  uint8_t want[kGameDataFileSize];
  GameDataToBytes(defaults, want);
  EXPECT_EQ(SavedRecord(), std::vector<uint8_t>(want, want + sizeof want));
}

TEST_F(OptionSceneTest, ChangeScreenStartsTheSceneOverWithoutReopeningTheMusic) {
  // The list names the track for BGM_086 as "option", and the tone generated below is written
  // under that name so the scene has a stream to open.
  tvos_test::WriteFile("bgm/bgm.txt", "[BGM_086]\r\nIsLoop=1\r\nFile=option\r\n");
  ASSERT_TRUE(fixtures::WriteFile("bgm/option.ogg", fixtures::MakeOgg(fixtures::SineS16(22050, 1, 440, 0.5), 1, 22050)));
  // The backend is chosen before InitSound, which starts the sound on it.
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  ASSERT_EQ(InitSound(), 1);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_NE(BgmStream, nullptr);
  EXPECT_EQ(BgmPlaying, 1);
  // Kept for its address: finding the same pointer after the restart, still playing, shows that
  // the stream was carried over and not opened again.
  const CDSoundStreamBuffer* music = BgmStream;
  MoveTo("Resolution");
  // One step right selects 800x600, which makes a change pending; without it CHANGE SCREEN would
  // do nothing.
  Tap(plat::kKeyD);
  MoveTo("ChangeScreen");
  Tap(plat::kKeyC);
  EXPECT_EQ(WindowModeChangeRequest, 1u);
  UntilLeft();
  EXPECT_EQ(SceneId, kSceneOption);
  // The restart is asked for with kOptionReentry where a first entry uses 1. The old menu is
  // already gone, and the next frame builds a new one and clears the request.
  EXPECT_EQ(SceneInitRequest, kOptionReentry);
  EXPECT_EQ(OptionScene.menu, nullptr);
  Frame();
  ASSERT_NE(OptionScene.menu, nullptr) << "set up again";
  EXPECT_EQ(SceneInitRequest, 0);
  EXPECT_EQ(BgmStream, music);
  EXPECT_EQ(BgmPlaying, 1);
  // Leaving through CHANGE SCREEN writes the record file too.
  EXPECT_EQ(SavedRecord().size(), kGameDataFileSize);
}

}  // namespace
