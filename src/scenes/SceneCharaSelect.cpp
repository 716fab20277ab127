// The character select scene: its frame, its states and the end of the selection.
#include "scenes/SceneCharaSelect.h"

#include <algorithm>
#include <cstdio>

#include "MenuWindow/PauseMenuDefault.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "Sound/soundproc.h"
#include "battle/BattleEnd.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/SceneBattle.h"
#include "media/SysFont.h"
#include "net/NetRole.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/Credits.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "scenes/SelectPreview.h"
#include "scenes/SideProgress.h"
#include "scenes/StageSelect.h"
#include "scenes/StoryTable.h"
#include "shell/AppJoystick.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneProcess.h"

// Runs character selection as a state machine stepped once per frame. Process initialises the
// scene on request, then Update reads the pads, acts on the current state, moves the layers and
// draws. The cursor records hold each side's choice, and a record's `pad` says which input drives
// it, so one pad can serve both sides in turn. When both sides are done the choices are copied
// into the set-up records and side progress before the next scene is requested. Linked games pass
// through extra waiting states on the way out.
std::array<CharaSelectCursorState, kCselSides> CharaSelectCursor;
std::array<int32_t, 4> CharaSelectParticipation{};
std::array<CharaSelectPadInput, kCselSides> CharaSelectPads;
// A negative limit means no time limit. At exactly 0 the sides furthest behind are decided
// automatically, see UpdatePlayers.
float SelectTimeLimit = -1.0f;
float SelectTimeAlpha = 0.0f;
float SelectFadeOut = 0.0f;

CSceneCharaSelect SceneCharaSelect;

namespace {

constexpr uint32_t kPressDecide = 1u << 0;
constexpr uint32_t kPressCancel = 1u << 1;
constexpr uint32_t kInputMarkFlag = 1u << 30;
constexpr float kNetSelectSeconds = 20.0f;
constexpr float kDecidedSeconds = 8.0f;
constexpr uint32_t kCodeKillFailed = 0x1018001;
constexpr uint32_t kCodeGameEndFailed = 0x1018002;
constexpr int32_t kAgreedSelectionOver = 4;
constexpr int32_t kAgreedLeaving = 1;

// Only a linked matching game starts with a limit. The -1 given otherwise fails both the `== 0`
// and the `>= 0` tests in UpdatePlayers, so nothing is decided by time.
float InitialTimeLimit() { return IsLinkedMatchingMode() ? kNetSelectSeconds : -1.0f; }

// Leaves `lock` alone on purpose: ReadCharaSelectInput clears a locked pad with this and still
// needs the count afterwards.
void ClearPad(CharaSelectPadInput* p) {
  p->direction = 0;
  p->pressed = 0;
  p->held = 0;
}

// Resets a side's figure so the next frame takes the record's character as new.
void ResetPreviewAnimation(int side) {
  SelectPreview* p = SelectPreviews[static_cast<size_t>(side)].get();
  // A missing preview, or one not yet marked ready, is left untouched.
  if (!p || p->anim.ready.load(std::memory_order_acquire) != kCselReady) return;
  p->anim.character = -1;
  p->anim.run_counter = 0;
}

// The decision poses: each of the figure's two layers takes pattern 1 or 2 from its own
// main-stream draw; both draws are taken whether or not the figure is shown, so both
// machines of a network game stay on the same count.
void StartDecisionPose(int side) {
  std::array<int32_t, 2> patterns{};
  for (int32_t& p : patterns) p = 1 + RandNext() % 2;
  SelectPreview* preview = SelectPreviews[static_cast<size_t>(side)].get();
  if (!preview || preview->visible.load(std::memory_order_acquire) != 1) return;
  for (size_t k = 0; k < preview->anim.layers.size(); ++k) {
    const CharaDataSet* set = preview->anim.slots[k].data.get();
    // A layer without loaded data, or whose pattern has no first frame, keeps what it was showing.
    // The draws above have already been taken by then.
    if (!set || !set->vdx) continue;
    const VdxFrame* f = GetVdxFrame(set->vdx, static_cast<uint32_t>(patterns[k]), 0);
    if (!f) continue;
    preview->anim.layers[k] = CselLayer{patterns[k], 0, 0, f->anim.graphic_number};
  }
}

// Guards the index into CharaSelectPads, which has one entry per side.
bool IsLocalDialogPad(int32_t pad) { return pad >= 0 && pad < kCselSides; }

}  // namespace

bool IsLinkedMatchingMode() { return NetVSMode.matching && NetVSMode.active && NetVSMode.linkUp; }
// The client plays side 1; any other value of NetIsClient gives side 0. This can differ from
// LocalPlayerSide, which indexes the local progress record.
int32_t NetOwnSide() { return NetIsClient == 1 ? 1 : 0; }

void SetMessageBoxCaption(CGameMenu_YESNO* box, const char* text) {
  if (box && text) box->title = text;
}

CSceneCharaSelect::CSceneCharaSelect() { CreateNetVSOverlay(&overlay); }
// The object lives until exit, when the word table its overlay frees may already be gone:
// the shut-down path destroys the overlay instead.
CSceneCharaSelect::~CSceneCharaSelect() = default;

int CSceneCharaSelect::Process() {
  if (SceneInitRequest) InitCharaSelectScene();
  // The frame advances only when the session poll answers 1; otherwise neither input, state nor
  // drawing is touched this time round.
  if (PollNetVSSession() == 1) {
    if (NetFrameHeld && !NetFrameHeldSeen) NetFrameHeldSeen = 1;
    Update();
  }
  // Checked after Update, so a frame that asks for another scene still finishes its drawing before
  // the screen is released. A pending init request also releases it, and the next Process call
  // loads it again.
  if (SceneId != kSceneCharaSelect || SceneInitRequest) ReleaseCharaSelectScreen();
  return 1;
}

void CSceneCharaSelect::Update() {
  // Without an input step the whole frame is skipped, including the drawing and the frame counter.
  if (!SceneInputStep()) return;
  ReadCharaSelectInput();
  switch (state) {
    case kCselStateChoosing: {
      // Result codes: 255 all chosen and a stage is to be picked, 254 all chosen with no stage
      // choice, -1 ask about leaving, 200 return to the network select, -2 the connection close
      // could not begin. Anything else, normally 1, stays in this state.
      const int32_t result = UpdatePlayers();
      if (result == 255) {
        state = kCselStateStage;
        BattleStageNumber = 0;
      } else if (result == 254) {
        state = kCselStateFinishBarrier;
      } else if (result == -1) {
        state = kCselStateDialog;
      } else if (result == 200) {
        if (NetVSMode.linkUp) {
          WSServerClient.key_data_ended = 0;
          WSServerClient.close_requested = 0;
          CloseGameSockets();
        }
        RequestScene(kSceneNetVSSelect);
      } else if (result == -2) {
        GoNetVSSelect(kCodeKillFailed);
      }
      break;
    }
    case kCselStateStage: {
      const int32_t result = StepStageSelect();
      if (result == 255) {
        state = kCselStateFinishBarrier;
      } else if (result == -1) {
        // The records still stand at their finished sub-state here. Unless they are set up again,
        // CheckCharaSelectFinished would report completion at once and send the scene straight
        // back to the stage choice.
        SetupCharaSelectSides(1);
        state = kCselStateChoosing;
      }
      break;
    }
    case kCselStateDialog: StepDialog(); break;
    case kCselStateFinishBarrier:
      if (NetVSMode.linkUp) {
        // The mark is raised once, and the next state then waits for a paired one before the fade
        // begins.
        NetSendFlags |= kInputMarkFlag;
        state = kCselStateWaitMarks;
      } else {
        state = kCselStateFadeOut;
      }
      break;
    case kCselStateWaitMarks:
      // A lost link also ends the wait, since no paired mark could be expected any more.
      if (!NetVSMode.linkUp || PopPairedInputMarks()) state = kCselStateFadeOut;
      break;
    case kCselStateFadeOut:
      // Takes about 30 frames. The cap at 1 keeps the value in range for drawing, and the
      // selection is finished only once the fade is complete.
      SelectFadeOut = std::min(1.0f, SelectFadeOut + 1.0f / 30.0f);
      if (SelectFadeOut >= 1.0f) {
        FinishCharaSelection();
        if (NetVSMode.linkUp) {
          if (WSServerClient.SendNetGameEnd() != 0) {
            GoNetVSSelect(kCodeGameEndFailed);
          } else {
            // Tells StepNetSelectEnd that there is an agreed value to wait for.
            sync_sent = 1;
            state = kCselStateNetEnd;
          }
        } else {
          state = kCselStateLeave;
        }
      }
      break;
    case kCselStateNetEnd: StepNetSelectEnd(); break;
    case kCselStateNetDone: StepNetSelectDone(); break;
    case kCselStateLeave: LeaveCharaSelect(); break;
    default: break;
  }
  UpdateCharaSelectLayers();
  // Tested after the state step and only while this scene is still current with no init pending,
  // so a selection that is already being left is not turned into a challenger's.
  if (SceneId == kSceneCharaSelect && !SceneInitRequest && CheckChallengerEntry()) EnterChallengerSelect();
  DrawCharaSelectScreen();
  ++frame_counter;
}

void CSceneCharaSelect::StepDialog() {
  // The box is built on the first frame in this state, because its caption names the pad that
  // asked: dialog_pad 0 gives "Check (1P)".
  if (!dialog) {
    dialog = std::make_unique<CGameMenu_YESNO>();
    dialog->SetInfoText("メインメニューへ戻ります、よろしいですか？");
    dialog->player = dialog_pad;
    char caption[32];
    std::snprintf(caption, sizeof caption, "Check (%dP)", dialog_pad + 1);
    SetMessageBoxCaption(dialog.get(), caption);
  }
  const CharaSelectPadInput empty;
  // A pad number outside the two local pads gets neutral input instead of an out-of-range read.
  const CharaSelectPadInput& pad = IsLocalDialogPad(dialog_pad) ? CharaSelectPads[static_cast<size_t>(dialog_pad)] : empty;
  int32_t action = 0;
  if (pad.pressed & kPressDecide) action = 1;
  // Cancel is tested second, so it wins when both buttons are pressed together. While a network
  // versus is ready it is ignored.
  if ((pad.pressed & kPressCancel) && !IsNetVersusReady()) action = 2;
  dialog->Input(pad.direction, action);
  // The answer is acted on only after the closing fade. Dropping the box then makes the next
  // request build a new one with its own caption and pad.
  if (dialog->fade_state == kMenuFadeClosed) {
    if (!dialog->declined)
      RequestScene(kSceneMainMenu);
    else
      state = kCselStateChoosing;
    dialog.reset();
  }
}

// The earliest step at which a side with a pad is still choosing, or 6 when none is. At time-out
// only sides at this step are pushed on, so the one behind catches up first.
int32_t LowestActiveSubState() {
  int32_t lowest = 6;
  for (const CharaSelectCursorState& r : CharaSelectCursor)
    if (r.pad >= 0 && r.sub_state >= 0 && r.sub_state <= kCselChoosingColour) lowest = std::min(lowest, r.sub_state);
  return lowest;
}

int32_t CSceneCharaSelect::UpdatePlayers() {
  const int32_t lowest = LowestActiveSubState();
  const bool overlay_active = overlay.state != kOverlayIdle;
  if (overlay_active) {
    // The cases that return suspend both sides' cursors for the frame. Falling through to the
    // default lets the loop below run, where only a side with its own panel open is skipped.
    switch (UpdateNetVSOverlay(&overlay)) {
      case kOverlayMessageRunning: return 1;
      case kOverlayYesKind0:
        // The wait message opens only if the close could begin; otherwise -2 makes Update leave
        // with an error code.
        if (close.Begin()) {
          overlay.playSeconds = WSServerClient.GetNetSessionSeconds();
          OpenNetVSWaitMessage(&overlay);
          return 1;
        }
        return -2;
      case kOverlayMessageDone: return 200;
      case kOverlayYesOtherKind: NetVSSelectStartMode = 1; return 200;
      case kOverlayWaitingShort: StepNetVSConnectionClose(close); return 1;
      // The close is advanced one step per frame, and the waiting box is replaced by the panel
      // message only once it reports closed.
      case kOverlayWaitingLong:
        StepNetVSConnectionClose(close);
        if (close.step == CNetVSConntctionClose::kClosed) {
          overlay.waitBox.Close();
          OpenNetVSPanelMessage(&overlay);
        }
        return 1;
      default: break;
    }
  }
  CselPlayersFrame players;
  for (int i = 0; i < kCselSides; ++i) {
    const size_t si = static_cast<size_t>(i);
    CharaSelectCursorState& r = CharaSelectCursor[si];
    if (r.cell < 0) continue;
    if (overlay_active && overlay.panels[si].open) continue;
    CselRecordFrame f;
    f.cell = r.cell;
    // Despite its name, `previous` receives the character of the cell the cursor is on now. It is
    // copied to r.character after the switch, and clearing the flag makes that happen once per
    // change.
    if (r.cell_changed) {
      f.has_previous = true;
      f.previous = CselCellCharacter(r.cell);
      r.cell_changed = 0;
    }
    // A record still waiting for a pad is not stepped, but the copies after the switch run for it
    // all the same.
    if (CselGrid.ready && r.pad >= 0 && r.pad < kCselSides) {
      CharaSelectPadInput& pad = CharaSelectPads[static_cast<size_t>(r.pad)];
      // Time-out and automatic CPU matches work by faking a decide press, so they take the same
      // path as a player's own choice. An open dialog holds this back.
      if (!dialog && ((SelectTimeLimit == 0.0f && r.sub_state == lowest) ||
                      (GameMode == kGameModeCpuVersusCpu && CpuVsCpuAutoFlag)))
        pad.pressed |= kPressDecide;
      switch (r.sub_state) {
        case kCselChoosingChara:
          if (StepCharaCursor(i, &pad, &f) == 0) {
            dialog_pad = r.pad;
            players.cancel_request = true;
          }
          break;
        case kCselChoosingStyle: {
          const int32_t res = RunStyleChooser(i, pad);
          if (res == -1) {
            r.sub_state = kCselChoosingChara;
          } else if (res == 255) {
            // An automatic side skips the colour choice and goes straight to the decided step.
            r.sub_state = r.automatic ? kCselColourDecided : kCselChoosingColour;
            // Quiets the pad for the next frames, so a hurried second press does not also decide
            // the following step.
            pad.lock = kCselDecideLock;
            if (SelectTimeLimit >= 0.0f) decided = 1;
          } else if (res == -100) {
            dialog_pad = r.pad;
            players.cancel_request = true;
          }
          break;
        }
        case kCselChoosingColour: {
          const int32_t res = RunColourChooser(i, pad);
          // Backing out of the colours returns to the character choice, not to the style.
          if (res == -1) {
            r.sub_state = kCselChoosingChara;
          } else if (res == 255) {
            pad.lock = kCselDecideLock;
            g_PlayerSetup[si].select = 1;
            r.sub_state = kCselColourDecided;
          }
          break;
        }
        case kCselColourDecided: {
          // Set again here because an automatic side arrives from the style step without passing
          // the colour chooser, which sets it otherwise.
          g_PlayerSetup[si].select = 1;
          r.sub_state = kCselDone;
          // Hands the pad on to a side that has none. With side 0 finished on pad 0 and side 1 at
          // pad -1, side 1 starts choosing with pad 0 and has side 0 as its partner. Its figure is
          // reset so that it is taken as new.
          for (int j = 0; j < kCselSides; ++j) {
            CharaSelectCursorState& other = CharaSelectCursor[static_cast<size_t>(j)];
            if (j == i || other.pad != -1) continue;
            other.sub_state = kCselChoosingChara;
            other.pad = r.pad;
            other.partner = i;
            ResetPreviewAnimation(j);
            break;
          }
          break;
        }
        case kCselDone:
          if (!IsLinkedMatchingMode() && (pad.pressed & kPressCancel)) {
            // A finished side may reopen its choice only while its pad is not driving the other
            // side. Otherwise one cancel press would act on both.
            bool pad_busy = false;
            for (int j = 0; j < kCselSides; ++j)
              if (j != i && CharaSelectCursor[static_cast<size_t>(j)].pad == r.pad) pad_busy = true;
            if (!pad_busy) {
              r.sub_state = kCselChoosingChara;
              g_PlayerSetup[si].select = 0;
            }
          }
          break;
        default: break;
      }
    }
    // The steps above work on the frame copy, and the cursor record takes over the results only
    // here.
    r.cell = f.cell;
    if (f.has_previous) r.character = f.previous;
    if (f.decided_character) StartDecisionPose(i);
  }
  if (decided) {
    decided = 0;
    // Gives the remaining choices at least eight seconds after a style is decided under a limit: 3
    // seconds left becomes 8, while 15 stays 15.
    SelectTimeLimit = std::max(SelectTimeLimit, kDecidedSeconds);
  }
  return CheckCharaSelectFinished(players.cancel_request);
}

int32_t CheckCharaSelectFinished(bool cancel_request) {
  // A request to exit the program is handled like a cancel and brings up the dialog, except in a
  // test start.
  if (AppRunState && AppRunState->exit_request && !TestStartFlag) return -1;
  bool all = true;
  // A side that takes no part counts as finished. One still waiting for a pad does not, so the
  // selection cannot end before the pad has been handed to it.
  for (const CharaSelectCursorState& r : CharaSelectCursor)
    if (r.sub_state != kCselDone && r.pad != kCselNoPart) all = false;
  if (all) {
    CreditRecords[0].status = 1;
    CreditRecords[1].status = 1;
    // Only a game outside arcade mode with no challenger goes on to the stage choice; all others
    // get 254. Completion also outranks a cancel made in the same frame.
    return GameMode != kGameModeArcade && ChallengerState == 0 ? 255 : 254;
  }
  return cancel_request ? -1 : 1;
}

void ReadCharaSelectInput() {
  for (int pad = 0; pad < kCselSides; ++pad) {
    CharaSelectPadInput& in = CharaSelectPads[static_cast<size_t>(pad)];
    const PadKeyState* s = GetPadKeyStateBlock(pad, kPadKindSystem);
    // Cleared before the check, so a pad without a state block reads as neutral instead of keeping
    // last frame's presses.
    ClearPad(&in);
    if (!s) continue;
    // A direction is passed on only in frames where the changed flag is set, so a held key moves
    // the cursor at the repeat rate and not on every frame.
    in.direction = (s->repeat_direction & kDirChanged) ? static_cast<uint8_t>(s->repeat_direction & 0x0F) : 0;
    GetKeyMasks(*s, &in.held, &in.pressed);
  }
  // Twice a frame, so a lock of 30 keeps the pad quiet for the next 16 frames.
  for (int pass = 0; pass < 2; ++pass) {
    for (CharaSelectPadInput& in : CharaSelectPads) {
      if (in.lock < 0) continue;
      ClearPad(&in);
      --in.lock;
    }
  }
}

void InitCharaSelectScene() {
  CSceneCharaSelect& s = SceneCharaSelect;
  if (s.loaded) ReleaseCharaSelectScreen();
  // Seeded from the shared value before anything is loaded or drawn at random, so that both
  // machines start the scene on the same random sequence.
  if (NetVSMode.linkUp) RandSeedAllFromShared(&NetSharedSeed);
  ResetNetVSOverlay(&s.overlay);
  if (NetVSMode.active) NetVSKillInfoTextInfo.LoadTextInfoIndex();
  if (NetVSMode.linkUp) {
    WSServerClient.key_data_ended = 0;
    QueueKeyDelayEntries(PadWireInput{}, PadWireInput{});
    WSServerClient.StartNetStopwatch();
  }
  ClearSpriteTextureCache();
  // This also drops any input lock left from an earlier selection.
  for (CharaSelectPadInput& p : CharaSelectPads) p = CharaSelectPadInput{};
  LoadCharaSelectScreen();
  LoadStageSelect();
  SelectTimeLimit = InitialTimeLimit();
  SelectTimeAlpha = 0.0f;
  s.decided = 0;
  SelectFadeOut = 0.0f;
  s.frame_counter = 0;
  s.state = kCselStateChoosing;
  s.dialog_pad = 0;
  s.sync_sent = 0;
  InitStageSelect();
  CreditRecords[0].status = 0;
  CreditRecords[1].status = 0;
  StopBgm();
  if (OpenBgmStream(static_cast<int>(kCselMusic))) PlayBgm();
  // Must be cleared before Process reaches its final check, which would otherwise release the
  // screen that has just been loaded.
  SceneInitRequest = 0;
  s.dialog.reset();
  s.loaded = true;
  s.Start();
}

void ReleaseCharaSelectScreen() {
  CSceneCharaSelect& s = SceneCharaSelect;
  // Makes a repeated call harmless, as both Process and InitCharaSelectScene may call this.
  if (!s.loaded) return;
  if (NetVSMode.active) NetVSKillInfoTextInfo.FreeTextInfoIndex();
  ReleaseCharaSelectLayers();
  ReleaseStageSelect();
  s.dialog.reset();
  s.loaded = false;
}

void DrawCharaSelectScreen() {
  CSceneCharaSelect& s = SceneCharaSelect;
  DrawCharaSelectLayers();
  DrawCharaSelectDebugText();
  DrawNetVSOverlay(&s.overlay, 502);
  DrawStageSelect(s.state == kCselStateStage);
  DrawModeLimitTexts();
  if (s.dialog) s.dialog->Draw();
}

void DrawModeLimitTexts() {
  auto line = [](const char* text, int y) {
    // Centres the text on x = 320 at twelve pixels a character: "5 STAGE LIMIT" has 13 characters
    // and starts at 320 - 78 = 242. The filter mode is switched for this one draw and then set to
    // 1.
    const int len = static_cast<int>(std::char_traits<char>::length(text));
    FilterMode = 2;
    DrawFontText(320 - 6 * len, 14, y, text, 255, 255, 900, &SysFonts[1], 24, 11, 1);
    FilterMode = 1;
  };
  if (!g_GameData) return;
  int y = 454;
  char text[32];
  if (g_GameData->Reserved92) {
    std::snprintf(text, sizeof text, "%d STAGE LIMIT", 5);
    line(text, y);
    y = 436;
  }
  // Indexed by the mode setting: 2 gives 3 wins, 3 gives 5, 4 gives 8 and 5 gives 10. The range
  // test below keeps other values out of the table.
  static constexpr int kWins[] = {0, 0, 3, 5, 8, 10};
  const int32_t m = g_GameData->ModeSetting;
  if (m >= 2 && m <= 5) {
    std::snprintf(text, sizeof text, "VS %dWIN LIMIT", kWins[m]);
    line(text, y);
  } else if (m == 1) {
    line("EVENT MODE", y);
  }
}

void DrawCharaSelectDebugText() {
  // Both previews must exist because their load states are read further down.
  if (!DebugDisplayOn || !SelectPreviews[0] || !SelectPreviews[1]) return;
  char text[96];
  const CharaSelectCursorState& r0 = CharaSelectCursor[0];
  std::snprintf(text, sizeof text, "SelChara: Num=%d Style=%d Color=%d  %d %d", r0.cell, r0.style, r0.colour,
                r0.character, r0.sub_state);
  GrpDrawDebugText(nullptr, 0, 50, text);
  std::snprintf(text, sizeof text, "Chara1P: Num=%d Flag=%d  Chara2P: Num=%d Flag=%d", g_PlayerSetup[0].character,
                g_PlayerSetup[0].select, g_PlayerSetup[1].character, g_PlayerSetup[1].select);
  GrpDrawDebugText(nullptr, 0, 60, text);
  std::snprintf(text, sizeof text, "Thread  %d  %d %d", CselLoaderThread.pass_count.load(std::memory_order_acquire),
                SelectPreviews[0]->load_status.load(std::memory_order_acquire),
                SelectPreviews[1]->load_status.load(std::memory_order_acquire));
  GrpDrawDebugText(nullptr, 0, 70, text);
  const SideProgressRecord& local = SideProgress[LocalPlayerSide & 1];
  const BattleTeam& team = BattleTeams[LocalPlayerSide & 1];
  std::snprintf(text, sizeof text, "StartPad = %d, Continue = %d, Rannyu = %d", LocalPlayerSide,
                static_cast<int32_t>(team.win_counter), team.challenger_counter);
  GrpDrawDebugText(nullptr, 0, 86, text);
  std::snprintf(text, sizeof text, "Rannyu = %d, BattleMax = %d, BattleCount = %d", ChallengerState,
                local.stage_count, local.route_position);
  GrpDrawDebugText(nullptr, 0, 96, text);
  std::snprintf(text, sizeof text, "C0 = %d, C1 = %d", SideProgress[0].character, SideProgress[1].character);
  GrpDrawDebugText(nullptr, 0, 106, text);
  // Bounded by the route array as well as by the stored count, which alone might exceed it.
  for (int k = 0; k < local.stage_count && k < kRouteStagesMax; ++k) {
    std::snprintf(text, sizeof text, "%2d", local.route[static_cast<size_t>(k)].opponent);
    GrpDrawDebugText(nullptr, 16 * k, 116, text);
    std::snprintf(text, sizeof text, "%2d", local.route[static_cast<size_t>(k)].event);
    GrpDrawDebugText(nullptr, 16 * k, 126, text);
  }
  if (!g_PlayData) return;
  for (int i = 0; i < kCselSides; ++i) {
    const int32_t character = CharaSelectCursor[static_cast<size_t>(i)].character;
    // The random cell is no real character and has no statistics, so it is skipped like any
    // character without a slot.
    const int slot = character == kCselRandomCell ? -1 : CharaStatsSlot(character);
    if (slot < 0) continue;
    const CharaStatsEntry& st = g_PlayData->CharaStats[static_cast<size_t>(slot)];
    const int x = i == 0 ? 8 : 460;
    std::snprintf(text, sizeof text, "UseCount : %0d", st.UseCount);
    DrawFontText(x, 12, 450, text, 255, 255, 200, &SysFonts[0], 16, 12, 0);
    std::snprintf(text, sizeof text, "VS WIN : %0d  LOSE : %0d", st.Wins, st.Losses);
    DrawFontText(x, 12, 464, text, 255, 255, 200, &SysFonts[0], 16, 12, 0);
  }
}

// ---- the end of the selection ----

void CopySelectionToSetupRecords() {
  for (int i = 0; i < kCselSides; ++i) {
    CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(i)];
    // An undecided style is negative and would become a huge number in the unsigned set-up field.
    if (r.style < 0) r.style = 0;
    PlayerSetupRecord& s = g_PlayerSetup[static_cast<size_t>(i)];
    s.character = r.character;
    s.palette = static_cast<uint32_t>(r.colour);
    s.style = static_cast<uint32_t>(r.style);
    s.side = static_cast<uint32_t>(i);
    s.size = 100;
    s.data_mode = 0;
    s.alternate = 0;
  }
  // Without its partner slot filled, a roster entry's partner would never be loaded.
  SetPartnerSetupRecords();
}

bool IsSameCharaAsBefore(int side) {
  int record = side;
  if (IsLinkedMatchingMode()) {
    // In a linked game only the own side has a local history. The remote side is reported as
    // unchanged, so it never starts a new game here. With own side 1 and LocalPlayerSide 0, set-up
    // record 1 is compared with progress record 0.
    if (side != NetOwnSide()) return true;
    record = LocalPlayerSide & 1;
  }
  const int32_t before = SideProgress[static_cast<size_t>(record)].character;
  // A stored -1 means no earlier character and counts as a change.
  return before != -1 && before == g_PlayerSetup[static_cast<size_t>(side)].character;
}

void CopySetupToSideProgress(int side, bool clear_character) {
  int record = side;
  if (IsLinkedMatchingMode()) {
    // The remote player's choice is never written into the local progress.
    if (side != NetOwnSide()) return;
    record = LocalPlayerSide & 1;
  }
  SideProgressRecord& p = SideProgress[static_cast<size_t>(record)];
  const PlayerSetupRecord& s = g_PlayerSetup[static_cast<size_t>(side)];
  // A cleared character makes the next IsSameCharaAsBefore test on this record report a change.
  p.character = clear_character ? -1 : s.character;
  p.colour = static_cast<int32_t>(s.palette);
  p.style = static_cast<int32_t>(s.style);
}

void InitSideProgress(int side) {
  SideProgressRecord& p = SideProgress[static_cast<size_t>(side)];
  ClearSideProgress(&p);
  const int32_t character = g_PlayerSetup[static_cast<size_t>(side)].character;
  // Characters 20 and 30 get the flag on an even draw, about half the time. The random stream
  // advances only for these two.
  p.ex_flag = (character == 20 || character == 30) ? (RandNext() % 2 == 0 ? 1 : 0) : 0;
  if (GameMode != kGameModeRoute2) LoadStoryBattleTable(character, side, -1);
  StoryKind = 0;
  BattleTeams[static_cast<size_t>(side)] = BattleTeam{};
}

void SaveCharaUseCounts(const std::array<bool, kCselSides>& new_game) {
  if (!g_PlayData) return;
  for (int i = 0; i < kCselSides; ++i) {
    // The local side is counted when it starts a new game, the other side only when it is a
    // challenger. An opponent played by the computer therefore adds no use.
    const bool count = LocalPlayerSide == i ? new_game[static_cast<size_t>(i)] : ChallengerState != 0;
    if (!count) continue;
    const int slot = CharaStatsSlot(g_PlayerSetup[static_cast<size_t>(i)].character);
    if (slot < 0) continue;
    int32_t& uses = g_PlayData->CharaStats[static_cast<size_t>(slot)].UseCount;
    // Stops at the largest 32-bit value instead of overflowing.
    if (uses < 0x7FFFFFFF) ++uses;
  }
  SavePlayData();
}

void FinishCharaSelection() {
  // Must come first: the comparisons and progress updates below read the choices from the set-up
  // records.
  CopySelectionToSetupRecords();
  std::array<bool, kCselSides> new_game{true, true};
  for (int i = 0; i < kCselSides; ++i) {
    bool clear_character = false;
    SideProgressRecord& p = SideProgress[static_cast<size_t>(i)];
    if (GameMode == kGameModeVersus) {
      if (ChallengerState == 0)
        p.stage_count = 1;
      else if (IsSameCharaAsBefore(i))
        new_game[static_cast<size_t>(i)] = false;
    } else if (GameMode == kGameModeArcade) {
      // In arcade mode only the local side can begin a new game. The other side's record is merely
      // an opponent's, so its character is cleared.
      if (i == LocalPlayerSide) {
        if (IsSameCharaAsBefore(i)) new_game[static_cast<size_t>(i)] = false;
      } else {
        new_game[static_cast<size_t>(i)] = false;
        clear_character = true;
      }
    } else {
      p.stage_count = 1;
    }
    // The order matters: the comparison above needs the old character, the reset clears the
    // record, and only then is the new choice written into it.
    if (new_game[static_cast<size_t>(i)]) InitSideProgress(i);
    CopySetupToSideProgress(i, clear_character);
    // After the new game's clear, so a challenger's own fresh game counts this entry.
    if (ChallengerState != 0) ++BattleTeams[static_cast<size_t>(i)].challenger_counter;
  }
  SaveCharaUseCounts(new_game);
}

void CSceneCharaSelect::StepNetSelectEnd() {
  if (sync_sent) {
    // Waits for the agreed end value and for the key data to fall idle. Only then are the key
    // queues cleared, so no input still in transit is thrown away.
    if (GetAgreedSyncValue() != kAgreedSelectionOver || !WaitKeyDataIdle()) return;
    ShiftSyncValues();
    WSServerClient.ClearKeyQueues();
  }
  // If the send fails, sync_sent becomes 0 and the next state goes on without waiting for an
  // answer.
  sync_sent = SendSyncValue(kAgreedLeaving) == 0 ? 1 : 0;
  state = kCselStateNetDone;
}

void CSceneCharaSelect::StepNetSelectDone() {
  if (sync_sent) {
    if (GetAgreedSyncValue() != kAgreedLeaving) return;
    ShiftSyncValues();
  }
  state = kCselStateLeave;
}

void CSceneCharaSelect::LeaveCharaSelect() {
  auto fill_own_block = [](int side) {
    const PlayerSetupRecord& s = g_PlayerSetup[static_cast<size_t>(side)];
    // Starts from the current block so that the fields not set here keep their values.
    NetSelectionBlock b = NetSelection(0);
    b.character = s.character;
    b.palette = s.palette;
    b.style = s.style;
    SetNetSelection(0, b);
  };
  // Matching without a link yet: the local choice is put into the block before the session starts.
  // Once linked, the own network side is used instead of LocalPlayerSide.
  if (NetVSMode.matching && NetVSMode.active && !NetVSMode.linkUp) {
    fill_own_block(LocalPlayerSide & 1);
    StartNetVSSession();
  } else if (IsLinkedMatchingMode()) {
    fill_own_block(NetOwnSide());
  }
  ChooseSceneAfterCharaSelect();
}

void ChooseSceneAfterCharaSelect() {
  if (GameMode != kGameModeArcade) {
    RequestScene(kSceneVSScreen);
    return;
  }
  const SideProgressRecord& p = SideProgress[LocalPlayerSide & 1];
  // A route that has not begun opens with its start script, which replaces the scene request
  // below.
  if (p.route_position == 0) {
    LoadStoryStartScript();
    return;
  }
  const int32_t pos = p.route_position;
  // The position is checked before it indexes the route; one outside the table goes to the
  // next-stage scene.
  const bool vs = pos > 0 && pos < kRouteRowCount && (p.route[static_cast<size_t>(pos)].flags & kRouteRowVSScreen);
  RequestScene(vs ? kSceneVSScreen : kSceneNextStage);
}

void EnterChallengerSelect() {
  GameMode = kGameModeVersus;
  // A non-zero state makes CheckCharaSelectFinished answer 254, so a challenger's match skips the
  // stage choice. Both sides are then set up again and the time limit starts afresh.
  ChallengerState = 255;
  SetupCharaSelectSides(1);
  SelectTimeLimit = InitialTimeLimit();
  SelectTimeAlpha = 0.0f;
}
