// Credits and continue: the per-frame step, the prompts and the operations the scenes and
// the battle call.
#include "scenes/Credits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Sound/soundproc.h"
#include "battle/BattleObjects.h"
#include "battle/BattleReset.h"
#include "media/SysFont.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "shell/AppJoystick.h"
#include "shell/AppMain.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

// Keeps two players' credits, their continue countdowns and the passage into name entry, and draws
// the line of text for each. UpdateCredits is the frame step: it turns coins and credit changes
// into flags, lets StepPlayerCredit run the countdown on them, then feeds the name entry and saves
// when a game has ended. The scene calls mostly just write the records, and the next UpdateCredits
// acts on what they left. A countdown of 1 therefore means "about to end" and 0 means "none
// running".
CCreditManageBase CreditManage;
CCreditManageBase* CreditManager = nullptr;

std::array<CreditRecord, kCreditPlayers> CreditRecords;
std::array<CreditRecord, kCreditPlayers> PreviousCreditRecords;
std::array<uint8_t, kCreditPlayers> CreditCoinFlags{};
std::array<uint8_t, kCreditPlayers> CreditStartFlags{};
uint32_t CreditFrameCounter = 0;
uint8_t CreditPromptHideFlag = 0;
uint32_t CreditStartUpWord = 0;

namespace {

constexpr int kPromptPitch = 11;
constexpr int16_t kPromptSize = 14;
constexpr int16_t kPromptHeight = 24;
constexpr int kPromptY = -2;
constexpr int kPromptCentreX[kCreditPlayers] = {160, 472};
constexpr int kTitlePromptX = 320, kTitlePromptY = 320;
constexpr int kFramesPerSecond = 60;
constexpr int32_t kFasterContinueFrom = 7;  // whole seconds from which a press changes nothing

bool ValidPlayer(int p) { return p >= 0 && p < kCreditPlayers; }
// One status serves both players and is read from record 0, so code that changes it has to write
// both records, as the functions below do.
int32_t Status() { return CreditRecords[0].status; }

// A press of the decide button moves the countdown to the end of the shown second.
int32_t CutCountdown(int32_t countdown) {
  const int32_t s = countdown / kFramesPerSecond;
  if (s >= kFasterContinueFrom) return countdown;
  // At 400 the shown second is 6 and the result is 359, which shows 5. Within the last second the
  // result is 1, not 0, so that the next step still sees a running countdown and ends it properly.
  return s >= 1 ? s * kFramesPerSecond - 1 : 1;
}

struct PlayerStep {
  bool save = false;         // the player's game ended: stop the timers and save
  bool entry_input = false;  // the name entry takes this frame's input
};

PlayerStep StepPlayerCredit(int p) {
  CreditRecord& r = CreditRecords[static_cast<size_t>(p)];
  const bool coin = CreditCoinFlags[static_cast<size_t>(p)] != 0;
  PlayerStep step;
  switch (Status()) {
    case kCreditStatusNormal:
    case kCreditStatusNameEntry:
      // Both conditions are needed: SetPlayerCreditState can leave a continue active with a
      // countdown of 0, and that counts as not running.
      if (r.continue_active != kContinueNone && r.continue_countdown != 0) {
        r.continue_countdown = std::max(r.continue_countdown - 1, 0);
        if (r.continue_countdown == 0) {
          // The name entry is started before the side's records are reset. If none starts, the
          // game is over for this player here, and a save is asked for only when after_game is 1.
          if (!StartNameEntry(p) && r.after_game == 1) step.save = true;
          r.continue_active = kContinueNone;
          r.continue_countdown = 0;
          ResetSideRecords(p);
        } else {
          // A coin refills the whole countdown, and a decide press in the same frame then cuts the
          // refilled value. Neither is looked at on the frame that reaches 0.
          if (coin) r.continue_countdown = kContinueFrames;
          if (r.continue_active == kContinuePrompt && TestPlayerButtons(p, 1u << kButtonDecide, 2))
            r.continue_countdown = CutCountdown(r.continue_countdown);
        }
      } else {
        // Entry input is taken only without a running countdown, so a name entry started by the
        // expiry above gets its first input on the next frame.
        step.entry_input = !IsNameEntryDone(p);
      }
      break;
    case kCreditStatusWaiting:
      // While waiting the countdown stands still; a coin can refill it but time does not reduce
      // it.
      if (r.continue_active != kContinueNone && r.continue_countdown != 0 && coin)
        r.continue_countdown = kContinueFrames;
      break;
    default:
      break;
  }
  return step;
}

void DrawPromptText(int centre_x, int y, const char* text, int bucket) {
  // Fixed pitch makes the width a simple product: the 18 characters of "PRESS START BUTTON" take
  // 198 pixels, so around centre 160 the text starts at 61.
  const int width = static_cast<int>(std::strlen(text)) * kPromptPitch;
  DrawFontText(centre_x - width / 2, kPromptSize, y, text, 255, 255, static_cast<int16_t>(bucket), &SysFonts[1],
               kPromptHeight, kPromptPitch, 1);
}

// The player's line by the status; false when the line is the name entry or nothing.
bool PromptText(int p, char* text, size_t size) {
  const int32_t status = Status();
  if (status == kCreditStatusHidden) return false;
  if (status == kCreditStatusWaiting) {
    std::snprintf(text, size, "PLEASE WAIT");
    return true;
  }
  if (status != kCreditStatusNormal && status != kCreditStatusNameEntry) {
    std::snprintf(text, size, "UNKNOWN STATUS");
    return true;
  }
  if (!IsNameEntryDone(p)) {
    // The name entry is drawn from here as a side effect, so this function should run once per
    // player and frame.
    DrawNameEntry(p);
    return false;
  }
  const int32_t countdown = GetContinueCountdown(p);
  // A countdown of 1 is the mark for one about to end and is not shown. During name entry only the
  // local side sees its countdown; the other side reads "PLEASE WAIT".
  const bool shows_continue = countdown > 1 && (status == kCreditStatusNormal || p == LocalPlayerSide);
  if (shows_continue) {
    FormatContinuePrompt(text, size, countdown);
  } else {
    std::snprintf(text, size, status == kCreditStatusNormal ? "PRESS START BUTTON" : "PLEASE WAIT");
  }
  return true;
}

}  // namespace

void ResetCredits() {
  for (CreditRecord& r : CreditRecords) {
    r.credits = 0;
    r.spare = 0;
    r.join_blocked = 0;
    r.status = kCreditStatusNormal;
  }
  // Copying the cleared records keeps the next update from taking the reset for a change of
  // credits. The continue fields are left as they were.
  PreviousCreditRecords = CreditRecords;
  CreditCoinFlags = {};
  CreditStartFlags = {};
  CreditFrameCounter = 0;
}

void UpdateCredits() {
  CreditCoinFlags = {};
  CreditStartFlags = {};
  for (int p = 0; p < kCreditPlayers; ++p) {
    const size_t i = static_cast<size_t>(p);
    CreditRecord& r = CreditRecords[i];
    CreditRecord& previous = PreviousCreditRecords[i];
    if (InputManager && InputManager->IsCoinInserted(p)) {
      r.credits = std::min(r.credits + 1, kCreditsMax);
      // Set here as well as by the comparison below, because at kCreditsMax a coin no longer
      // raises the number and would otherwise go unnoticed.
      CreditCoinFlags[i] = 1;
    }
    // A rise made elsewhere, outside the coin input, counts as a coin too. A fall does not, but
    // either change restarts the frame counter that times the prompts.
    if (r.credits > previous.credits || r.spare > previous.spare) CreditCoinFlags[i] = 1;
    if (r.credits != previous.credits || r.spare != previous.spare) CreditFrameCounter = 0;
    // Must follow the comparisons, or a change would be lost; without it the same rise would count
    // as a coin again on each frame.
    previous = r;

    const PlayerStep step = StepPlayerCredit(p);
    if (IsStartPressed(p) || CreditCoinFlags[i]) CreditStartFlags[i] = 1;
    const int finished = FeedPadToNameEntry(p, step.entry_input);
    // Two ways lead to a save: a name entry that has just finished, or a countdown that ran out
    // without one. Both require after_game to be 1.
    if ((finished && r.after_game == 1) || step.save) {
      StopPlayTimers();
      PlayTimerReset(&g_PlayTimers[static_cast<size_t>(kSide0PlayTimer + p)]);
      SavePlayData();
    }
  }
  // A nonzero start-up word silences one update's coin sound and is used up by it, whether or not
  // a coin came.
  if (CreditStartUpWord) {
    CreditStartUpWord = 0;
  } else if (CreditCoinFlags[0] || CreditCoinFlags[1]) {
    // The coin sound follows the effect volume even while the attract mode mutes sound.
    SetSeSlotVolume(kCreditCoinSe, VolumeOfStep(g_GameData ? g_GameData->SeVolume : 21), true);
    SeRequests[kCreditCoinSe] = 1;
  }
  ++CreditFrameCounter;
}

int DrawCreditPrompts() {
  if (TestStartFlag) return 0;
  if (CreditPromptHideFlag) {
    // The request to hide lasts for one draw and is cleared before the title check, so it does not
    // carry over from the title into the next scene.
    CreditPromptHideFlag = 0;
    return 0;
  }
  if (SceneId == kSceneTitle) return 0;
  for (int p = 0; p < kCreditPlayers; ++p) {
    if (CreditRecords[static_cast<size_t>(p)].join_blocked) continue;
    char text[64] = {};
    if (PromptText(p, text, sizeof text) && text[0])
      DrawPromptText(kPromptCentreX[p], kPromptY, text, kCreditPromptBucket);
  }
  return 1;
}

bool CanPlayerJoin(int player) {
  if (!ValidPlayer(player)) return false;
  const int32_t status = Status();
  if (status == kCreditStatusWaiting || CreditRecords[static_cast<size_t>(player)].join_blocked) return false;
  if (status != kCreditStatusNameEntry) return true;
  // During name entry only the local side may still join.
  return player == LocalPlayerSide;
}

void SetPlayerCreditState(int player, int32_t after_game, int32_t continue_active) {
  if (!ValidPlayer(player)) return;
  CreditRecord& r = CreditRecords[static_cast<size_t>(player)];
  r.continue_active = continue_active;
  r.continue_countdown = 0;
  r.after_game = after_game;
}

int32_t GetContinueCountdown(int player) {
  if (!ValidPlayer(player)) return 0;
  const CreditRecord& r = CreditRecords[static_cast<size_t>(player)];
  return r.continue_active != kContinueNone ? r.continue_countdown : 0;
}

void FormatContinuePrompt(char* buffer, size_t size, int32_t countdown) {
  if (!buffer || size == 0) return;
  // The text alternates each second: counter 0 to 59 shows the continue line, 60 to 119 the start
  // line. Seconds are rounded down, so a countdown of 599 reads 9.
  const uint32_t phase = (CreditFrameCounter / kFramesPerSecond) % 4;
  if (phase == 1 || phase == 3) {
    std::snprintf(buffer, size, "PRESS START BUTTON");
  } else {
    std::snprintf(buffer, size, "CONTINUE? %0d", countdown / kFramesPerSecond);
  }
}

void DrawTitlePressPrompt() {
  if ((CreditFrameCounter / kFramesPerSecond) % 2 == 1)
    DrawPromptText(kTitlePromptX, kTitlePromptY, "PRESS 1P or 2P ANY BUTTON", kTitlePromptBucket);
  // Set even in the seconds when the text is off, so the players' prompts do not flicker in
  // between; it has to precede DrawCreditPrompts to affect the same frame.
  CreditPromptHideFlag = 1;
}

bool IsAnyCreditInput() {
  for (int p = 0; p < kCreditPlayers; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (CreditCoinFlags[i] || CreditStartFlags[i] || IsAnyButtonPressed(p)) return true;
  }
  return false;
}

void StartContinueForBoth() {
  for (CreditRecord& r : CreditRecords) {
    r.join_blocked = 0;
    r.continue_active = kContinuePrompt;
    r.after_game = 0;
    // The countdown of 1 stays put under the waiting status and runs out on the first step after
    // the status becomes normal or name entry.
    r.continue_countdown = 1;
    r.status = kCreditStatusWaiting;
  }
}

void CancelContinue(int player) {
  for (int p = 0; p < kCreditPlayers; ++p) {
    if (player != -1 && player != p) continue;
    CreditRecord& r = CreditRecords[static_cast<size_t>(p)];
    r.join_blocked = 0;
    r.continue_active = kContinuePrompt;
    // The countdown is not cleared but left at 1, so the next step under a normal or name entry
    // status goes through the usual expiry and may start the name entry. With after_game at 0,
    // nothing is saved on that path.
    r.continue_countdown = 1;
    r.after_game = 0;
  }
}

int32_t RecordArcadeScore(int side) {
  if (!ValidPlayer(side)) return 0;
  int place = 0;
  uint64_t score = 0;
  // A side without a ranking score leaves here with 0 and nothing changed; place and score serve
  // only this call.
  if (!GetPlayerRankingScore(side, &place, &score)) return 0;
  CancelContinue(side);
  // Both records change, not just the given side's. Leaving the waiting status is what lets the
  // countdown of 1 set above expire on the next update.
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNameEntry;
  return 2;
}
