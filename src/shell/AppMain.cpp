// Start-up, the message loop and shut-down of the game program.
#include "shell/AppMain.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "FilePacFunc/FilePacFunc.h"
#include "Windows/StartUpDialog.h"
#include "battle/BattleConstants.h"
#include "battle/CharaLoader.h"
#include "battle/SceneBattle.h"
#include "net/NetVersus.h"
#include "platform/sys/File.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/SingleInstance.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/VdxProject.h"
#include "Sound/soundproc.h"
#include "media/SysFont.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/CharaList.h"
#include "scenes/ContinueScreen.h"
#include "scenes/Credits.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneWinnerDemo.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"
#include "shell/DevMessageWindow.h"
#include "shell/IniAccess.h"
#include "shell/MainWindow.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "shell/SpineLinks.h"
#include "training/TrainingHitLog.h"

// Brings the program up in stages, alternates between window messages and game frames, and takes
// everything down again in one fixed order. RunApplication drives it: a stage that fails skips the
// later ones, but the same teardown follows on every path, so each release has to cope with things
// that were never created. AppRunning carries the outcome of the graphics start into the message
// loop, which closes the window once the flag is 0. The exit code travels in the context's last
// window message.
AppRunStateBlock* AppRunState = nullptr;
uint8_t TestStartFlag = 0;
uint8_t AppRunning = 0;
const char kFirstBootMarker[] = "./System/__Win1stBootEnd";

namespace {

plat::SingleInstanceGuard& InstanceGuard() {
  static plat::SingleInstanceGuard guard;  // held open for the whole run
  return guard;
}

StartUpDialogForTest DialogForTest = nullptr;

const char* const kPackFiles[] = {"./0003.p", "./0005.p", "./0002.p", "./0007.p",
                                  "./0000.p", "./0004.p", "./0006.p", "./0001.p"};
const char* const kGlyphFontFiles[] = {".\\fontl.fnt", ".\\fonts.fnt", ".\\font.fnt"};

// Low byte first, whatever the host's byte order: 0x2C 0x01 reads as 300.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int WinMain(void* instance, void*, const char* command_line, int show_command) {
  // A second start leaves here before anything is allocated, so it needs no teardown.
  if (!CheckSingleInstance()) return 0;
  AppRunContext context;
  context.instance = instance;
  context.show_command = show_command;
  context.main_window = &MainWindow;
  return RunApplication(command_line, &context);
}

bool CheckSingleInstance() { return InstanceGuard().Acquire(kAppTitle); }

// The callback only sets a flag, so several requests waiting at once still give a single true.
bool TakeBringToFrontRequest() {
  bool asked = false;
  InstanceGuard().Poll([&asked] { asked = true; });
  return asked;
}

int RunApplication(const char* command_line, AppRunContext* context) {
  if (InitAppStartFlags(command_line)) {
    if (InitApplication(context)) {
      AppRunning = 0;
      if (StartGraphics(context)) AppRunning = 1;
      if (AppRunning && InitGame()) AppRunning = 1;
      // Runs after a failed graphics start too: AppRunning is then 0, and the loop's idle turns
      // close the window that InitApplication opened.
      RunMessageLoop(context);
    } else {
      // A game that could not open its window did not run: the caller must not see success.
      context->msg.wparam = 1;
    }
  }
  // Game resources go first, while the device, the draw queues and the input manager they were
  // made with still exist.
  ShutdownGame();
  ReleaseDebugFontAndText();
  DevMessageWindow.Destroy();
  ShutdownD3DSystem();
  ShutdownDrawQueues();
  if (InputManager) {
    // ReleaseGameData has already shut the manager down by now. The second call finds its device
    // lists empty, and only here is the pointer dropped.
    InputManager->Shutdown();
    InputManager = nullptr;
  }
  // Has to come after DevMessageWindow.Destroy, which copies the window's visibility into
  // AppSettings.
  SaveAppIni();
  delete AppRunState;
  AppRunState = nullptr;
  CleanupWinSock();
  ReleaseMainWindow();
  return static_cast<int>(context->msg.wparam);
}

// Runs before any window exists. Only the first two characters are compared, so "/Test" sets the
// flag as well, while a leading blank prevents it.
bool InitAppStartFlags(const char* command_line) {
  if (command_line && std::strncmp(command_line, "/T", 2) == 0) TestStartFlag = 1;
  StartWinSock();
  // The nothrow form turns a failed allocation into a false return, which still reaches the
  // teardown in RunApplication. The braces zero the fields not set below.
  AppRunState = new (std::nothrow) AppRunStateBlock{};
  if (!AppRunState) return false;
  AppRunState->exit_request = TestStartFlag;
  AppRunState->quit_code = 0;
  AppRunState->quit_key = 0;
  // Writes first_start into the block, so the block must be allocated by now.
  CheckFirstBoot();
  CreditStartUpWord = 1;
  return true;
}

// The marker is a folder, not a file. Both outcomes return true; the answer is left in
// first_start. If the marker cannot be created, the next run counts as a first start again.
bool CheckFirstBoot() {
  if (plat::IsDirectory(kFirstBootMarker)) {
    AppRunState->first_start = 0;
    return true;
  }
  // The parent folder has to exist before the marker can be made inside it.
  if (!plat::IsDirectory("./System/")) plat::CreateDirectory("./System/");
  if (!plat::IsDirectory(kFirstBootMarker)) plat::CreateDirectory(kFirstBootMarker);
  AppRunState->first_start = 1;
  return true;
}

bool InitApplication(AppRunContext* context) {
  if (!RegisterMainWindowClass()) return false;
  // A window handed over beforehand (a test's headless one) is used as it is.
  if (!MainWindow && !CreateMainWindow(context->show_command)) return false;
  return true;
}

bool InitInputManagerStep(AppRunContext*) {
  // Set before Init, so after a failed Init the teardown still finds the manager and shuts it
  // down.
  InputManager = &InputManagerDirectInput;
  if (!InputManager->Init(MainWindow)) return false;
  AppJoystick = &AppJoystickWindows;
  AppJoystick->UpdateKeyMaps();
  return true;
}

bool InitDirect3DWithMessage(AppRunContext*) {
  if (!CreateD3DSystem()) {
    plat::ShowMessageBox("Direct3Dの初期化に失敗しました", "Error");
    return false;
  }
  CreateDrawQueues();
  return true;
}

// The dialog stands between creating the Direct3D system and creating the device, because the
// device takes its window mode and size from AppSettings as they are once the dialog has closed. A
// declined dialog returns false without a message.
bool StartGraphics(AppRunContext* context) {
  if (!InitInputManagerStep(context)) return false;
  if (!InitDirect3DWithMessage(context)) return false;
  bool accepted = DialogForTest ? DialogForTest(context) : RunStartUpDialog(context);
  if (!accepted) return false;
  if (!CreateGameDevice(MainWindow, AppSettings.Windowed != 0, AppSettings.ScreenW, AppSettings.ScreenH, 32)) {
    plat::ShowMessageBox("Direct3Dデバイスの作成に失敗しました", "Error");
    return false;
  }
  CreateDebugFont();
  // 4:3 holds unless GetAspectRatio writes other values through the pointers.
  int a = 4, b = 3;
  GetAspectRatio(&a, &b);
  SetDeviceAspect(a, b);
  // Needs the device, since the window gets a swap chain of its own. The result is not checked:
  // the game runs without this window if it cannot be made.
  DevMessageWindow.Create(MainWindow, AppSettings.DebWindow != 0);
  ClearCurrentTarget();
  return true;
}

int InitGame() {
  CreditManager = &CreditManage;
  ResetCredits();
  ResetFrameDriver();
  CharaPixelsInFiles = 1;
  std::map<std::string, std::string> debug;
  // Without the ini file no call is made. With it, the format is cut to 256 characters, and a
  // missing key passes an empty string.
  if (ReadIniSection(".\\_Debug.ini", "Debug", &debug)) {
    auto it = debug.find("SSFormat");
    std::string format = it == debug.end() ? std::string() : it->second.substr(0, 256);
    SetScreenShotFormat(format.c_str());
  }
  RandInitAll();
  CreateFrameTextures();
  // Without the first render target no frame can be drawn, so the data loading is not even begun.
  if (!HasFrameTexture(0)) return 0;
  return InitGameData();
}

int InitGameData() {
  // The packs are registered ahead of all the loaders below; ReleaseGameData closes them after the
  // resources are freed.
  for (const char* pack : kPackFiles) AddFilePac(&GameFilePacs, pack);
  LoadPlayData();
  LoadGameData();
  // Must follow LoadPlayData, which supplies the total. Without play data the base is 0.
  PlaySecondsBase = g_PlayData ? g_PlayData->TotalPlaySeconds : 0;
  if (ResetScoreRankingIfUntagged()) SavePlayData();
  StartAllPlayTimers();
  AttractMode = 1;
  LoadNetConnectSettings();
  InitSound();
  StopBgm();
  delete BgmStream;
  // Cleared so that no later code meets the deleted stream.
  BgmStream = nullptr;
  BgmFileKind = 2;
  ApplyVolumeSettings();
  SavePlayData();
  LoadSystemResources();
  return 1;
}

int LoadSystemResources() {
  RandInitAll();
  ReleaseCharaSlots();
  // A test start stops here and still reports success: the random streams and character slots are
  // reset, but nothing is loaded and no scene is requested.
  if (TestStartFlag) return 1;
  LoadShaders();
  ReserveSpriteTextureCache(2048);
  LoadSeList();
  LoadBattleEffectTextures();
  LoadGaugeGraphics();
  LoadContinueGraphics();
  LoadKoEffectGraphics();
  LoadChallengerGraphics();
  LoadNameEntryFont();
  LoadSysFonts();
  uint32_t large_size = 0;
  uint8_t* large = nullptr;
  for (int i = 0; i < 3; ++i) {
    uint8_t* image = LoadWholeFile(kGlyphFontFiles[i]);
    // A font that did not load is registered as null with size 0, so its slot is still set.
    const uint32_t size = image ? GetFileSizeByName(kGlyphFontFiles[i]) : 0;
    if (i == 0 && image) {
      // Borrowed for the metrics below. The image itself goes to slot 0, and FreeGlyphFontImages
      // empties the slots at shut-down.
      large = image;
      large_size = size;
    }
    SetGlyphFontImage(i, image, size);
  }
  LoadFontExTexture();
  // The cell size sits in the header's bytes 2..5; without a file that holds it every
  // metric, the advance included, stays 18.
  LargeTextMetricsRecord metrics;
  // Six bytes are the least that cover the height in bytes 4 and 5.
  if (large && large_size >= 6) {
    const int width = ReadU16(large + 2), height = ReadU16(large + 4);
    // The advance is 85 percent of the cell width, cut to a whole number. A 32 by 40 cell gives
    // 27.2, so letters advance 27 while the cell stays 32 wide.
    metrics = {static_cast<int>(static_cast<float>(width) * 0.85f), height, width, height};
  }
  SetLargeTextMetrics(metrics.advance, metrics.line_height, metrics.cell_width, metrics.cell_height);
  LoadVectorFile();
  LoadTypeFile();
  RequestScene(kSceneOpening);
  BattleMaxVitality = 11400;
  return 1;
}

// Waiting messages are handled before any frame runs, one per turn, and a frame is run only when
// none is left.
void RunMessageLoop(AppRunContext* context) {
  plat::WindowMessage& msg = context->msg;
  for (;;) {
    if (MainWindow && MainWindow->PollMessage(msg)) {
      // msg refers to context->msg, so the quit message stays there and its wparam becomes the
      // exit code.
      if (msg.id == plat::kMsgQuit) break;
      MainWndProc(msg);
      continue;
    }
    // Wipes the last handled message. Otherwise a loop that ends because the window is gone would
    // return that message's wparam as the exit code.
    msg = plat::WindowMessage{};
    if (!MainWindow) break;
    if (TakeBringToFrontRequest()) MainWindow->BringToFront();
    if (AppRunning) {
      AppRunning = UpdateFrame() == 1 ? 1 : 0;
      // Does not leave the loop: the following turns handle what closing the window posts, until
      // the quit message comes or MainWindow is null.
      if (!AppRunning) DestroyMainWindow();
    } else {
      DestroyMainWindow();
    }
  }
}

void ShutdownGame() {
  ReleaseFrameTextures();
  ReleaseGameData();
}

void ReleaseGameData() {
  // A window closed while the VS screen loads ends the game without that screen's own exit:
  // its loader thread is joined before the slots, packs and device it loads into go.
  g_CharaDataLoader.Finish();
  // Queued draw commands hold texture handles, so they are dropped before the textures are
  // released below.
  EmptyMainQueue();
  ReleaseFontExTexture();
  ReleaseEffectTextures();
  ClearSpriteTextureCache();
  ReleaseContinueGraphics();
  ReleaseKoEffectGraphics();
  ReleaseChallengerGraphics();
  ReleaseNameEntryFont();
  // The game may end while these scenes run: their pictures go with the device, and the
  // select screen's preview loader thread is joined before the statics that own it go.
  ReleaseRankingScene();
  ReleaseCharaSelectScreen();
  for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) FreeCharaFaceGraphics(slot);
  ReleaseGaugeGraphics();
  ClearTrainingHitLog();
  FreeBattleEffectTextures();
  ReleaseBgData();
  ResetCurrentStage();
  ReleaseBgList();
  ReleaseCharaSlots();
  FreeSysFonts();
  ReleaseBattleDrawTextures();
  SaveNetConnectSettings();
  ShutdownSound();
  if (InputManager) InputManager->Shutdown();
  FreeCharaSelectList();
  FreeTypeData();
  FreeVectorTables();
  FreeGlyphFontImages();
  CloseAllFilePacs(&GameFilePacs);
  // The network select scene is the dispatcher's; nothing else would free it at exit.
  ReleaseHeapScene();
  // The overlays of the scenes that live for the whole program, while the word table they
  // free still exists.
  DestroyNetVSOverlay(&SceneCharaSelect.overlay);
  DestroyNetVSOverlay(&SceneWinnerDemo.overlay);
}

void SetStartUpDialogForTest(StartUpDialogForTest dialog) { DialogForTest = dialog; }

void ResetAppForTest() {
  TestStartFlag = 0;
  AppRunning = 0;
}
