// The message overlay of the network versus screens.
#include "net/NetVSOverlay.h"

#include "net/NetRole.h"
#include "net/NetVSWords.h"
#include "shell/AppJoystick.h"

// Runs the overlay as a state machine. An Open call fills the boxes and picks the state, then each
// UpdateNetVSOverlay steps the boxes, fades and counters of that state and returns a report code.
// Questions end in idle or in the other-yes state; a message ends in closed, or in a black fade
// when fadeOnClose is set. All progress is counted in update calls, and nothing moves while the
// active flag is clear.
NetPlayerSlotRecord NetPlayerSlots[2];

namespace {

// Words of the kill-information table.
enum : uint32_t {
  kKillQuestionTitle = 0,
  kKillMessageTitle = 1,
  kKillPlayTimePrefix = 2,
  // First of three consecutive words, one per kind: KindWord adds 0 to 2, so words 4 and 5 belong
  // to it too. The message kinds take 8 to 10 in the same way.
  kKillLineKind0 = 3,
  kKillWaitLine = 6,
  kKillWaitMessage = 7,
  kKillMessageKind0 = 8,
  kKillQuestionKind0 = 11,
  kKillQuestionKind1 = 12,
};

constexpr int32_t kDimAlpha = 168;
constexpr int32_t kDimFrames = 16;
constexpr int32_t kFadeOutFrames = 30;
constexpr int32_t kBlinkFrames = 60;

void SetInactive(CScreenFadeDrraw* f) {
  f->active = 0;
  f->red = f->green = f->blue = 0;
  f->start_alpha = 0;
  f->alpha_change = 0;
  // Elapsed equal to duration marks the fade as already finished, so AdvanceFade leaves it alone.
  f->duration = 1;
  f->elapsed = 1;
}

void StartBlackFade(CScreenFadeDrraw* f, int32_t change, int32_t frames) {
  f->active = 1;
  f->red = f->green = f->blue = 0;
  f->start_alpha = 0;
  f->alpha_change = change;
  f->duration = frames;
  f->elapsed = 0;
}

void AdvanceFade(CScreenFadeDrraw* f) {
  // Elapsed stops at the duration, which holds a finished fade at its end value; the waiting dim
  // relies on this.
  if (f->elapsed < f->duration) ++f->elapsed;
}

// Each question box is updated; one that has finished closing is reset.
void StepPanels(NetVSOverlay* o) {
  for (NetVSPlayerPanel& p : o->panels) {
    p.box.Update();
    if (p.box.state == kMenuClosedUnacknowledged) p.box.Reset();
  }
}

// Kinds outside the table read as kind 1.
uint32_t KindWord(uint32_t first, uint32_t kind) { return first + (kind <= 2 ? kind : 1); }

// Both boxes are stepped before a yes is acted on, so the outcome does not depend on which panel
// comes first. It then closes every question still marked open, the unanswered one included.
uint32_t UpdateQuestions(NetVSOverlay* o) {
  const uint32_t local = NetVSOverlayLocalSide();
  bool yes = false;
  int32_t yes_kind = -1;
  for (NetVSPlayerPanel& p : o->panels) {
    p.box.Update();
    // True only on the frame in which the box begins to close, so one answer is counted once.
    if (p.box.state == kMenuClosing && p.box.frames_in_state == 0 && p.box.result == kMessageChoiceA) {
      yes = true;
      // When both players say yes in the same frame, the later panel's kind replaces the earlier
      // one.
      yes_kind = p.kind;
      if (p.side == local) o->localYes = 1;
    }
    if (p.box.state == kMenuClosedUnacknowledged) p.box.Reset();
  }
  if (yes) {
    for (NetVSPlayerPanel& p : o->panels) {
      if (!p.open) continue;
      p.box.Close();
      p.open = 0;
    }
    // Kind 0 is reported once and the state stays on questions, so the boxes go on closing under
    // later updates. Any other kind moves to a state that repeats its report on each update.
    if (yes_kind == 0) return kOverlayYesKind0;
    o->state = kOverlayOtherYes;
    return kOverlayYesOtherKind;
  }
  if (o->panels[0].box.state == kMenuClosed && o->panels[1].box.state == kMenuClosed) o->state = kOverlayIdle;
  return kOverlayNothing;
}

uint32_t UpdateClosing(NetVSOverlay* o) {
  // Questions that were still closing when the message opened must go on being stepped here.
  StepPanels(o);
  o->waitBox.Update();
  o->messageBox.Update();
  AdvanceFade(&o->dim);
  // With a delay of 120, the first 120 updates only count down; the 121st enables the button.
  if (o->countdown > 0) {
    --o->countdown;
    return kOverlayMessageRunning;
  }
  // The flag makes the enabling happen once, although the countdown stays at 0 from here on.
  if (o->buttonPending) {
    o->messageBox.EnableButton(1);
    o->buttonPending = 0;
  }
  if (o->messageBox.state != kMenuClosedUnacknowledged) return kOverlayMessageRunning;
  o->result = o->messageBox.result == kMenuResultNone ? 2 : 1;
  // The fade postpones the done report: 30 further updates still answer running, and the one after
  // them answers done.
  if (o->fadeOnClose == 1) {
    o->state = kOverlayFadingOut;
    StartBlackFade(&o->fadeOut, 255, kFadeOutFrames);
    return kOverlayMessageRunning;
  }
  o->state = kOverlayClosed;
  return kOverlayMessageDone;
}

}  // namespace

uint32_t NetVSOverlayLocalSide() {
  if (NetVSMode.linkUp == 1) return NetIsClient == 1 ? 1 : 0;
  // Everything except 1 becomes side 0, so the result is a valid index into the two panels.
  return LocalPlayerSide == 1 ? 1 : 0;
}

void CreateNetVSOverlay(NetVSOverlay* o) { ResetNetVSOverlay(o); }

void DestroyNetVSOverlay(NetVSOverlay* o) {
  // The text is freed only while the active flag is set, so clear that flag after this call, not
  // before.
  if (NetVSMode.active) NetVSKillInfoTextInfo.FreeTextInfoIndex();
  ResetNetVSOverlay(o);
}

// The countdown, the pending button and the wait counter are left alone, because the Open calls
// set them before any state reads them.
void ResetNetVSOverlay(NetVSOverlay* o) {
  o->state = kOverlayIdle;
  o->localYes = 0;
  o->showTime = 1;
  for (uint32_t i = 0; i < 2; ++i) {
    NetVSPlayerPanel& p = o->panels[i];
    p.side = i;
    p.open = 0;
    p.kind = -1;
    p.box.Reset();
  }
  o->playSeconds = 0;
  o->fadeOnClose = 0;
  SetInactive(&o->fadeOut);
  SetInactive(&o->dim);
  o->messageBox.Reset();
  o->waitBox.Reset();
}

void OpenNetVSPlayerMessage(NetVSOverlay* o, uint32_t side, int32_t kind) {
  if (side > 1) return;
  NetVSPlayerPanel& p = o->panels[side];
  p.open = 1;
  p.kind = kind;
  // Kinds other than 0 and 1 get an empty question text.
  const std::string question =
      kind == 0 ? KillInfoWord(kKillQuestionKind0) : kind == 1 ? KillInfoWord(kKillQuestionKind1) : std::string();
  p.box.Start(KillInfoWord(kKillQuestionTitle).c_str(), question.c_str(), "YES", "", "NO", "", 0);
  // One bit per side: side 0 gives 1, side 1 gives 2.
  p.box.player_mask = 1u << side;
  // UpdateQuestions counts choice A as yes; the box opens on the other choice.
  p.box.OpenAt(kMessageChoiceB);
  o->state = kOverlayQuestions;
}

void OpenNetVSWaitMessage(NetVSOverlay* o) {
  o->waitFrames = 0;
  o->waitBox.Init();
  CMenuItemEx& l = o->waitBox.line[0];
  l.SetFontSize(22, 22);
  l.SetText(KillInfoWord(kKillWaitLine).c_str(), nullptr);
  l.StartBlink(kBlinkFrames);
  o->waitBox.Start(KillInfoWord(kKillWaitMessage).c_str(), 0);
  // The same dim is advanced in both the waiting and the closing state, so a message opened early
  // in the wait does not freeze it halfway.
  StartBlackFade(&o->dim, kDimAlpha, kDimFrames);
  o->state = kOverlayWaiting;
}

void OpenNetVSMessage(NetVSOverlay* o, uint32_t message_kind, uint32_t line_kind, int32_t dim_mode) {
  o->messageKind = message_kind;
  o->lineKind = line_kind;
  o->countdown = kOverlayButtonDelay;
  o->buttonPending = 1;
  const std::string title = KillInfoWord(kKillMessageTitle);
  const std::string message = KillInfoWord(KindWord(kKillMessageKind0, message_kind));
  const std::string line = KillInfoWord(KindWord(kKillLineKind0, line_kind));
  // The play time is formatted once, at opening, so playSeconds must be set before this call.
  if (o->showTime == 0) {
    o->messageBox.Start(title.c_str(), message.c_str(), line.c_str());
  } else {
    const std::string time = FormatPlayTime(o, KillInfoWord(kKillPlayTimePrefix).c_str());
    o->messageBox.SetupPushButtonMessage(title.c_str(), message.c_str(), line.c_str(), time.c_str());
  }
  o->messageBox.key_state_kind = kPadKindLocalSystem;
  if (dim_mode == 0) {
    o->messageBox.frame.dim_max = 0;
  } else if (dim_mode == 1) {
    o->messageBox.frame.dim_mode = 1;
  }
  o->messageBox.OpenAt(0);
  o->state = kOverlayClosing;
}

void OpenNetVSPanelMessage(NetVSOverlay* o) {
  // Message kind 0 is for the machine whose own player said yes, kind 1 for the other.
  OpenNetVSMessage(o, o->localYes == 1 ? 0 : 1, 1, 0);
  // OpenNetVSMessage does not touch this flag, so it stays set for later messages until the
  // overlay is reset.
  o->fadeOnClose = 1;
}

uint32_t UpdateNetVSOverlay(NetVSOverlay* o) {
  if (!NetVSMode.active) return kOverlayNothing;
  switch (o->state) {
    case kOverlayQuestions:
      return UpdateQuestions(o);
    case kOverlayWaiting:
      StepPanels(o);
      o->waitBox.Update();
      AdvanceFade(&o->dim);
      // Updates 1 to 90 report a short wait, and from the 91st on a long one.
      if (o->waitFrames < kOverlayMinWaitFrames) {
        ++o->waitFrames;
        return kOverlayWaitingShort;
      }
      return kOverlayWaitingLong;
    case kOverlayClosing:
      return UpdateClosing(o);
    case kOverlayClosed:
      return kOverlayMessageDone;
    case kOverlayFadingOut:
      if (o->fadeOut.elapsed < o->fadeOut.duration) {
        ++o->fadeOut.elapsed;
        return kOverlayMessageRunning;
      }
      return kOverlayMessageDone;
    case kOverlayOtherYes:
      return kOverlayYesOtherKind;
    default:
      return kOverlayNothing;
  }
}

void DrawNetVSOverlay(NetVSOverlay* o, int32_t layer) {
  if (!NetVSMode.active) return;
  // Both questions are stepped on both machines, but each machine shows only its own player's.
  o->panels[NetVSOverlayLocalSide()].box.Draw(layer);
  DrawScreenFade(&o->fadeOut, layer);
  o->messageBox.Draw(layer);
  o->waitBox.Draw(layer);
  DrawScreenFade(&o->dim, layer);
}

// 3725 seconds gives the fields 1, 2 and 5, and so 01:02'05 after the prefix. A null prefix counts
// as empty.
std::string FormatPlayTime(const NetVSOverlay* o, const char* prefix) {
  const uint32_t s = o->playSeconds;
  const uint32_t fields[3] = {s / 3600, s / 60 % 60, s % 60};
  // The zero character means that no separator follows the seconds.
  const char separators[3] = {':', '\'', '\0'};
  std::string out = prefix ? prefix : "";
  for (int i = 0; i < 3; ++i) {
    // Tens digit and units digit, as the session length keeps hours within two digits.
    out += static_cast<char>('0' + fields[i] / 10 % 10);
    out += static_cast<char>('0' + fields[i] % 10);
    if (separators[i]) out += separators[i];
  }
  return out;
}

NetSyncStatsRecord* ClearNetPlayerSlots() {
  NetSyncStats = NetSyncStatsRecord{};
  for (NetPlayerSlotRecord& r : NetPlayerSlots) r = NetPlayerSlotRecord{};
  return &NetSyncStats;
}
