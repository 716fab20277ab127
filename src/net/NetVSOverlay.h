// The message overlay of the network versus screens: a yes/no question to each player,
// a waiting message, and a closing message with the play time before both machines
// leave for the select scene. Both machines make the same calls on the same inputs; it
// counts frames only, so it may run inside the screens that exchange inputs.
#pragma once

#include <cstdint>
#include <string>

#include "MenuWindow/MenuMessage.h"
#include "media/EffectPrim.h"
#include "net/NetVersus.h"

// States.
enum : uint32_t {
  kOverlayIdle = 0,
  kOverlayQuestions = 1,
  kOverlayWaiting = 2,
  kOverlayClosing = 3,
  kOverlayClosed = 4,
  kOverlayFadingOut = 5,
  kOverlayOtherYes = 6,
};

// What UpdateNetVSOverlay reports.
enum : uint32_t {
  kOverlayNothing = 0,
  kOverlayMessageRunning = 1,
  kOverlayYesKind0 = 2,
  kOverlayMessageDone = 3,
  kOverlayYesOtherKind = 4,
  kOverlayWaitingShort = 5,
  kOverlayWaitingLong = 6,
};

constexpr uint32_t kOverlayMinWaitFrames = 90;
constexpr int32_t kOverlayButtonDelay = 120;

struct NetVSPlayerPanel {
  CMenuManageYesNoMessageReturn box;
  int32_t kind = -1;
  uint32_t open = 0;
  uint32_t side = 0;
};

struct NetVSOverlay {
  uint32_t state = kOverlayIdle;
  uint32_t localYes = 0;
  uint32_t messageKind = 0;
  uint32_t lineKind = 0;
  uint32_t result = 0;  // 1 closed with its button, 2 without
  uint32_t showTime = 1;
  NetVSPlayerPanel panels[2];
  CMenuManageMessageSubInfo messageBox;
  CMenuManageMessage waitBox;
  uint32_t waitFrames = 0;
  uint32_t fadeOnClose = 0;
  CScreenFadeDrraw fadeOut;
  CScreenFadeDrraw dim;
  uint32_t playSeconds = 0;
  int32_t countdown = 0;
  uint32_t buttonPending = 0;
};

void CreateNetVSOverlay(NetVSOverlay* overlay);
void DestroyNetVSOverlay(NetVSOverlay* overlay);
void ResetNetVSOverlay(NetVSOverlay* overlay);
void OpenNetVSPlayerMessage(NetVSOverlay* overlay, uint32_t side, int32_t kind);
void OpenNetVSWaitMessage(NetVSOverlay* overlay);
// dim_mode 0: no dimmed backdrop; 1: the backdrop dims at once.
void OpenNetVSMessage(NetVSOverlay* overlay, uint32_t message_kind, uint32_t line_kind, int32_t dim_mode);
void OpenNetVSPanelMessage(NetVSOverlay* overlay);
uint32_t UpdateNetVSOverlay(NetVSOverlay* overlay);
void DrawNetVSOverlay(NetVSOverlay* overlay, int32_t layer);
// prefix, then hh ":" mm "'" ss of the play time.
std::string FormatPlayTime(const NetVSOverlay* overlay, const char* prefix);
// The side whose question this machine shows: the link's role while the game link is up.
uint32_t NetVSOverlayLocalSide();

// Two player slot records beside the key exchange's statistics; nothing reads them yet.
constexpr int kNetPlayerSlotWords = 13;
struct NetPlayerSlotRecord {
  uint32_t words[kNetPlayerSlotWords] = {};
};
extern NetPlayerSlotRecord NetPlayerSlots[2];
// Sets the statistics' flag and counters and both slot records to 0.
NetSyncStatsRecord* ClearNetPlayerSlots();
