// The ping test flows and the game-start adjustment.
#include "net/NetVSPingTestFlows.h"

#include "net/MatchingClient.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSStartP2P.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"

namespace {

// Wraps the ping testers and the start barrier in flows that also drive the info panel. Begin arms
// a flow; its update then returns 0 while work remains and another code at the end, with
// error_code set on errors. A failed test shows its message while the connection closes, and the
// final code tells whether matchmaking was running. The start adjustment goes through the barrier,
// a pause and a fade to black before it reports. The transport must be set before a flow runs.
constexpr int32_t kPingMessageFrames = 180;

void ShowTestingLine(NetVSInfoPanel& panel) {
  panel.SetLine(0, kWordPingTest);
  // Started only when closed, so a window already on screen is left as it is.
  if (panel.status_window.IsClosed()) panel.status_window.Start();
}

// The kill of a failed test and its message; the message time it starts.
int32_t BeginFailureClose(CNetVSConntctionClose& close, NetVSInfoPanel& panel, bool matching) {
  close.Reset();
  close.Begin();
  panel.ShowMessage(kWordPingTestFailed, matching ? kNetBoxButtonMatching : kNetBoxButtonDirect);
  return kPingMessageFrames;
}

}  // namespace

void CNetVSSPingTestHost::Reset() {
  step = kIdle;
  error_code = 0;
}

void CNetVSSPingTestHost::Begin(NetVSInfoPanel* p) {
  panel = p;
  step = kTesting;
  button_shown_ = 0;
  ShowTestingLine(*panel);
  // This clears the old samples, so answers from an earlier test cannot count in this one.
  ping.Start(*transport);
}

// Steps the test only. After a failure the step is kClosing, and UpdateClosing has to be called
// instead to finish the flow.
int CNetVSSPingTestHost::Update() {
  switch (ping.Update(*transport)) {
    case kNetTestPassed:
      return 1;
    case kNetTestFailed:
      // TCP 26 has told the client already.
      message_timer = BeginFailureClose(close, *panel, MatchingRunning());
      step = kClosing;
      return 0;
    case kNetTestError:
      error_code = 0x30403;
      return 4;
    case kNetTestIdle:
      error_code = 0x30401;
      return 4;
    default:
      return 0;
  }
}

int CNetVSSPingTestHost::UpdateClosing() {
  StepNetVSConnectionClose(close);
  if (message_timer > 0) --message_timer;
  // Both must be over: the 180 updates of message time and the closing of the connection.
  if (message_timer > 0 || close.step == CNetVSConntctionClose::kClosing) return 0;
  if (close.step == CNetVSConntctionClose::kClosed) close.Reset();
  if (MatchingRunning()) {
    // The button is enabled once, after which each update only asks whether the box is done.
    if (!button_shown_) {
      button_shown_ = 1;
      panel->message_box.EnableButton(0);
    }
    return IsInfoBoxDoneClose(*panel, 1) ? 2 : 0;
  }
  // Without matchmaking no button is awaited: the panel is closed, and 3 is returned once
  // everything in it has closed.
  panel->CloseAll();
  if (!panel->AllClosed()) return 0;
  transport->accepted_once = 0;
  return 3;
}

void CNetVSSPingTestClient::Reset() {
  step = 0;
  error_code = 0;
}

void CNetVSSPingTestClient::Begin(NetVSInfoPanel* p) {
  panel = p;
  step = 1;
  button_shown_ = 0;
  // Arms the tester; left at -1 it would answer idle, which Update treats as an error.
  ping.state = 0;
  ShowTestingLine(*panel);
  // Nothing can be cancelled while the test runs: the cancel hint goes.
  panel->HideLine(1);
}

int CNetVSSPingTestClient::Update() {
  switch (step) {
    case 0:
      return 0;
    case 1:
      switch (ping.Update(*transport)) {
        case kNetTestPassed:
          return 1;
        case kNetTestFailed:
          message_timer = BeginFailureClose(close, *panel, MatchingRunning());
          step = 2;
          return 0;
        case kNetTestRunning:
          return 0;
        default:
          error_code = 0x40402;
          return 4;
      }
    case 2:
      StepNetVSConnectionClose(close);
      if (message_timer > 0) --message_timer;
      // The button waits for the message time and for a connection that is fully closed, so the
      // player cannot leave the message before that.
      if (!button_shown_ && message_timer <= 0 && close.step == CNetVSConntctionClose::kClosed) {
        close.Reset();
        button_shown_ = 1;
        panel->message_box.EnableButton(0);
      }
      if (!button_shown_ || !IsInfoBoxDoneClose(*panel, 1)) return 0;
      // Both modes wait for the box; only the code differs.
      return MatchingRunning() ? 2 : 3;
    default:
      error_code = 0x40001;
      return 4;
  }
}

void CNetVSStartGameAdjust::Reset() {
  step = 0;
  fade = CScreenFadeDrraw{};
  fade.duration = 1;
  error_code = 0;
}

void CNetVSStartGameAdjust::Draw() { DrawScreenFade(&fade, 5); }

// Starting at step 1 runs the barrier, and its end replaces pause_frames with the fixed pause.
// Starting at step 4 skips the barrier, and pause_frames is then the pause used.
void CNetVSStartGameAdjust::Begin(uint32_t begin_mode, uint32_t first_step, int32_t pause_frames) {
  mode = begin_mode;
  step = first_step;
  frame_counter = pause_frames;
  if (first_step == 1) barrier.step = 0;
}

int CNetVSStartGameAdjust::Update() {
  switch (step) {
    case 0:
      return 0;
    // The three steps share one branch because the barrier keeps its own progress; the flow's step
    // does not move until it is done.
    case 1:
    case 2:
    case 3:
      switch (barrier.Update(*transport)) {
        case 1:
          step = 4;
          frame_counter = kAdjustPauseFrames;
          return 0;
        case -1:
          error_code = 0x40501;
          return 3;
        case 0:
          return 0;
        default:
          error_code = 0x40502;
          return 3;
      }
    case 4:
      if (frame_counter > 0) --frame_counter;
      // A pause of 3 starts the fade on the third update; 0 and 1 both start it on the first.
      if (frame_counter > 0) return 0;
      fade = CScreenFadeDrraw{};
      fade.active = 1;
      fade.alpha_change = 255;
      fade.duration = kAdjustFadeFrames;
      step = 5;
      return 0;
    case 5:
      CounterStep(&fade);
      if (!CounterIsDone(fade)) return 0;
      // The mode matters only here, after the fade: 0 and 1 return 1, 2 returns 2, and any other
      // value is an error.
      if (mode == 0 || mode == 1) return 1;
      if (mode == 2) return 2;
      error_code = 0x40503;
      return 3;
    case 6:
      return 3;
    default:
      error_code = 0x40001;
      return 3;
  }
}
