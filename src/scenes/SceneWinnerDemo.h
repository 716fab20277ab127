// Scene 5, the winner demo after every match: the winner's win screen and quote over the
// frozen stage, the win counted, and then the road on: the versus result menu, the next
// arcade stage, the ending, the continue screen and the ranking, back to the arcade route
// after a challenger match, or in network versus an exchange of both players' choices.
#pragma once

#include <array>
#include <cstdint>

#include "lib/Stopwatch.h"
#include "net/NetVSConnectionClose.h"
#include "net/NetVSOverlay.h"
#include "shell/SceneManager.h"

enum : int32_t {
  kWinnerDemoQuote = 0,     // a winner with a quote
  kWinnerDemoNoQuote = 1,   // mode 0x30
  kWinnerDemoNoScreen = 2,  // the arcade run is over or finished
  kWinnerDemoDraw = 3,      // versus without a winner
};

// The steps.
enum : int32_t {
  kWdStepWinner = 0,
  kWdStepNetWait = 1,
  kWdStepNetResultWait = 2,
  kWdStepResultMenu = 10,
  kWdStepRemakeMenu = 11,
  kWdStepNetClosed = 12,
  kWdStepNetClosedMessage = 13,
  kWdStepContinue = 14,
  kWdStepGameOver = 15,
  kWdStepRunOver = 16,
  kWdStepNetArcadeWait = 17,
  kWdStepNetArcadeResult = 18,
  kWdStepExit = 255,
  kWdStepWhiteFade = 1024,
  kWdStepBlackFade = 1025,
  kWdStepChallenger = 10001,
  kWdStepChallengerFade = 10002,
  kWdStepHold = 30000,
  kWdStepNetChoice = 40000,
  kWdStepNetQuitHold = 40001,
  kWdStepNetEnd = 40002,
  kWdStepNetEndFinal = 40003,
};

// A side's choice in the network exchange.
enum : int32_t { kNetChoiceNone = 0, kNetChoiceRematch = 1, kNetChoiceCharaSelect = 2, kNetChoiceQuit = 3 };
// The result words that travel with the key data.
enum : uint32_t {
  kNetResultRematch = 0x511,
  kNetResultCharaSelect = 0x512,
  kNetResultQuit = 0x513,
  kNetResultLeaving = 0x514,
  kNetResultBits = 0x510,
};
constexpr uint32_t kWdCodeSyncFailed = 0x01048001;
constexpr uint32_t kWdCodeCloseFailed = 0x01048002;
constexpr uint32_t kWdCodeBadResultWord = 0x01048003;
constexpr int32_t kWdFadeFrames = 30;
constexpr int32_t kWdFirstInputFrame = 30;
constexpr int32_t kWdLeaveAfterQuote = 300;
constexpr uint32_t kWdFadeBucket = 846;
constexpr int32_t kWdOverlayLayer = 600;

struct WinnerNetExchange {
  uint32_t closed = 0;
  uint32_t peer_left = 0;
  std::array<int32_t, 2> choice{-1, -1};
};

// 0 while either side has no choice yet; else the highest choice (quit over character
// select over rematch); -1 for anything else.
int32_t ChooseNextAction(const WinnerNetExchange& exchange);

// What the demo commits to the play statistics.
struct PlayCountCommit {
  uint32_t side0 = 0;
  uint32_t side1 = 0;
  uint32_t menu_count = 0;
  uint32_t challenger_seconds = 0;
  uint32_t challenger_count = 0;
};

class CSceneWinnerDemo : public CSceneProcessBase {
 public:
  CSceneWinnerDemo();
  ~CSceneWinnerDemo() override;
  CSceneWinnerDemo(const CSceneWinnerDemo&) = delete;
  CSceneWinnerDemo& operator=(const CSceneWinnerDemo&) = delete;

  int Process() override;
  void Update() override;

  void StartWinnerDemo();
  void ChooseWinnerDemoKind();
  void EndArcadeRun();
  void CountWinnerDemoWin();
  void EndChallengerMatch();
  void SettleChallenger();
  void CountArcadeWin();
  void StepWinnerDemo(uint8_t direction, uint32_t buttons, bool input_ready);
  void LeaveWinScreen();
  void AfterWinScreen();
  void AfterArcadeWin();
  void StepResultMenu(uint8_t direction, uint32_t buttons);
  void SendNetResultChoice(uint32_t code);
  void StepNetChoice(uint32_t buttons);
  // 0 ends the frame.
  int CheckNetClose();
  void StepContinue();
  void StepGameOver();
  void GoRanking();
  void GoNetSelectAfterArcade();
  void ExitWinnerDemo();
  void EndNetVSSessionOnExit(int again);
  int CheckWinnerDemoInterrupt();
  int IsNetPeerReady() const;
  void SetPlayCountFlags(int kind);
  void CommitPlayStatistics();
  void LeaveWinnerDemoIfChanged();
  // 0 when a bad word ended the frame.
  int PollNetExchange();

  int32_t kind = kWinnerDemoQuote;
  int32_t frame_counter = 0;
  int32_t step = kWdStepWinner;
  uint32_t quote_done = 0;
  int32_t quote_index = 0;
  uint32_t quote_fixed = 0;
  int32_t since_quote = 0;
  uint32_t match_over = 0;
  uint32_t after_challenger = 0;
  uint32_t fade_colour = 0;
  uint32_t fade_alpha = 0;
  uint32_t animate = 0;
  uint32_t commit_flag = 0;
  int32_t net_choice = -1;
  uint32_t quit_requested = 0;
  WinnerNetExchange exchange;
  uint32_t route_active = 0;
  PlayCountCommit commit;
  uint32_t commit_requested = 0;  // a step asked for the statistics to be committed
  uint32_t sync_marked = 0;       // the end handshake's wait is marked
  uint32_t voice_frames = 0;      // frames since the win voice started

  // The link of the network exchange: the program's transport unless a test puts its own.
  CWSServerClient* transport = &WSServerClient;
  CKillGameSessionCloseEx closer;
  Stopwatch stopwatch;
  NetVSOverlay overlay;

 private:
  void StepFade(uint32_t colour);
  // The overlay's waiting message has been shown long enough and the peer is ready: the
  // overlay turns to its result form.
  bool WaitForNetPeer();
  void ResetContinueForGameOver();
  bool VoiceSilent() const;
};

extern CSceneWinnerDemo SceneWinnerDemo;  // 5
