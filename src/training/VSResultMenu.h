// The menu after a versus match: rematch, character select, save the match as a replay,
// back to the replay list, or leave (asking first in network versus). Five plain functions
// let the winner demo create it, feed it input, ask whether it has closed and turn the
// choice into a code. Saving may also happen by itself (the AUTO option, and the automatic
// CPU-against-CPU cycle that alternates a match and the replay of that match).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/PauseMenuDefault.h"

constexpr size_t kSavedReplayNameReserve = 1024;
constexpr int32_t kVSResultMenuLayer = kWindowMenuLayer;
constexpr int32_t kVSResultBoxLayer = 757;
constexpr int32_t kVSResultHelpLayer = 753;
constexpr uint8_t kVSResultBoxDim = 168;
constexpr const char kVSResultHelpFile[] = ".\\Information\\VSResultInfo.ini";
constexpr const char kVSResultHelpFileNet[] = ".\\InformationNet\\VSResultInfoNet.ini";
constexpr const char kReplayVSSaveFolder[] = ".\\ReplayVS\\";

// Fade states beyond the window's own.
enum : int32_t { kVSResultFadeSaving = 5, kVSResultFadeExitQuestion = 6 };

// The chosen codes; 2 is never produced.
enum : uint32_t {
  kVSResultOnceAgain = 0,
  kVSResultCharaSelect = 1,
  kVSResultReturnTitle = 3,
  kVSResultExitVSGame = 4,
  kVSResultReplayFileSelect = 5,
};

enum : uint32_t { kAutoSaveNone = 0, kAutoSaveRequested = 1, kAutoSaveSaving = 100, kAutoSaveDone = 255 };

// The save box: one OK row under the message.
class CVSResultOKMenuManager : public CGameMenu_InfoGrp {
 public:
  CVSResultOKMenuManager();
  void Update() override;
};

class CVSResultMenuSet : public CGameMenuSet {
 public:
  explicit CVSResultMenuSet(CGameMenuManager* owner);
};

class CVSResultMenuManager : public CPauseMenu_Default {
 public:
  // `saved_name` is the result state's name of the replay saved for this winner demo.
  CVSResultMenuManager(uint32_t match_over, std::string* saved_name);
  ~CVSResultMenuManager() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;

  std::unique_ptr<CVSResultOKMenuManager> save_box;
  std::unique_ptr<CGameMenu_YESNO> exit_box;
  std::string* saved_name;
  uint32_t auto_save_state = kAutoSaveNone;
  std::unique_ptr<CInformationWindow> help;
  uint32_t force_close = 0;
  uint32_t match_over;

 private:
  // The message of the save box; writes the file when nothing was saved yet.
  std::string SaveReplay();
};

struct VSResultStateRecord {
  VSResultStateRecord() { saved_name.reserve(kSavedReplayNameReserve); }
  uint32_t chosen_code = 0;
  uint32_t input_blocked = 0;  // the network match has ended: the menu gets no input
  std::string saved_name;
  std::unique_ptr<CVSResultMenuManager> menu;
};
extern VSResultStateRecord VSResultState;

// The name of the replay file that the automatic CPU-against-CPU cycle plays next.
extern std::string CvcAutoReplayName;

void InitVSResultGlobals();
void CreateVSResultMenu(uint32_t match_over);
// Buttons: bit 0 decide, bit 1 cancel. 1 when the cursor was asked to move.
int RouteVSResultInput(int32_t direction, uint32_t buttons);
int IsVSResultClosed();
uint32_t GetVSResultNextScene();
void ForceCloseVSResultMenu();
