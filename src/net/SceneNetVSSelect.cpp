// Scene 100: the network versus select scene.
#include "net/SceneNetVSSelect.h"

#include <cstdio>
#include <cstring>

#include "MenuWindow/MenuManager.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/BattleReset.h"
#include "media/SysFont.h"
#include "net/MatchingClient.h"
#include "net/NetSocket.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/MainWindow.h"
#include "shell/SaveData.h"

// Runs the network versus select scene as a state machine. Process sets the scene up on request,
// ticks the link and the matching client, then has RunState update the flow of the current state
// and Draw paint the flows. The handlers read a flow's step, outcome or return code to pick the
// next state. Flows share connect_input, which gathers ports, address and battle rules, and show
// their text through info_panel and help_window. Coming back from play goes through BeginReturn,
// which picks the first state from the return code, the latched close and the start mode.
uint32_t NetVSReturnCode = 0;
int32_t NetVSConnectKind = kNetConnectNone;

namespace {

constexpr const char kHelpFile[] = ".\\InformationNet\\NetVSSelect.ini";
constexpr const char kBackgroundFolder[] = ".\\grp\\net_vs_select\\";
constexpr int32_t kHelpCentreY = 420, kHelpHeight = 80;
constexpr float kHelpScaleX = 0.7f, kHelpScaleY = 0.9f;
constexpr int32_t kMatchedStartWait = 120;
constexpr uint32_t kReportLinkLost = 3;
constexpr uint32_t kEndCodeHostUnreached = 14;
constexpr uint32_t kPingTestBadStep = 0x30001;
// As long as a kill handshake may take: the answer of a name server on a working network
// comes well within it.
constexpr uint32_t kHostCheckWaitMs = 10000;

// The matching flows' finished step, reached once the menu has closed.
template <class Flow>
bool MenuFlowFinished(Flow& flow) {
  // Step 2 means the choice is made while the menu is still closing. The flow moves to 3 once the
  // menu reports either closed state, so the next menu is not opened over it.
  if (flow.step == 2 && (flow.menu.state == kMenuClosed || flow.menu.state == kMenuClosedUnacknowledged)) flow.step = 3;
  return flow.step == 3;
}

}  // namespace

CSceneNetVSSelect::CSceneNetVSSelect() { CreateNetVSOverlay(&overlay); }

CSceneNetVSSelect::~CSceneNetVSSelect() {
  DestroyNetVSOverlay(&overlay);
  // End clears the pointer after its own release, so this covers a scene destroyed without End
  // having run.
  if (background) ReleaseTextureObject(background);
}

int CSceneNetVSSelect::Process() {
  // Begin runs inside the first tick, before the flows are updated or drawn.
  if (SceneInitRequest) Begin();
  WSServerClient.TickKeepAlive();
  AppMatchingClient.Update();
  const int32_t phase = AppMatchingClient.phase();
  const uint32_t step = AppMatchingClient.step();
  // Moves the matching client on by at most one phase a frame, whatever state the scene is in.
  // Phase and step are read once after its Update, so a phase started here is not judged until the
  // next frame.
  if (phase == netmatch::CMatchingClient::kLogin && step == 2) {
    AppMatchingClient.StartSendUserInfo();
  } else if (phase == netmatch::CMatchingClient::kUserInfo && step == 5) {
    if (GameMode == kGameModeVersusCpu) AppMatchingClient.RequestVSBoot();
  } else if (phase == netmatch::CMatchingClient::kMatchRequest && step == 8) {
    AppMatchingClient.SetPhase(netmatch::CMatchingClient::kVSStart, 14);
  }
  Update();
  Draw();
  // Tested after Draw, so the frame that leaves the scene is still painted before End releases the
  // background.
  if (SceneId != kSceneNetVSSelect) End();
  return 1;
}

// ---- begin and end ----

void CSceneNetVSSelect::ForEachFlow(void (*op)(CNetVSProcessBase&)) {
  // Reset at Begin and StopAll both depend on this list: a flow left out would keep its old step
  // on the next visit. A new flow also needs a place in Draw, which has its own list.
  CNetVSProcessBase* flows[] = {&root,        &p2p,         &p2p_host,   &client_direct,  &client_clipboard,
                                &client_history, &matching,  &matching_host, &matching_client, &start_host,
                                &start_client, &ping_host,  &ping_client, &game_adjust,   &start_matching,
                                &end_return,  &etc_error,   &error_return};
  for (CNetVSProcessBase* flow : flows) op(*flow);
}

void CSceneNetVSSelect::StopAll() {
  ForEachFlow([](CNetVSProcessBase& f) { f.Stop(); });
}

void CSceneNetVSSelect::Begin() {
  SceneInitRequest = 0;
  DemoBattleFlag = 0;
  StopBgm();
  NetVSSelectTextInfo.LoadTextInfoIndex();
  ResetInformationWindow(&help_window);
  help_window.centre_y = kHelpCentreY;
  help_window.height = kHelpHeight;
  help_window.horizontal_scale = kHelpScaleX;
  help_window.vertical_scale = kHelpScaleY;
  LoadInformationWindowIni(&help_window, kHelpFile);
  ForEachFlow([](CNetVSProcessBase& f) { f.Reset(); });
  info_panel.Init();
  ResetNetConnectInput(&connect_input);
  connect_input.window = MainWindow;
  // Without loaded save data the rules stay as ResetNetConnectInput left them.
  if (g_GameData) {
    connect_input.timer_speed = static_cast<uint32_t>(g_GameData->TimeSpeed);
    connect_input.wins = static_cast<uint32_t>(g_GameData->WinCountVS);
    connect_input.damage_level = static_cast<uint32_t>(g_GameData->DamageLevel);
  }
  ResetNetVSOverlay(&overlay);
  if (NetVSMode.active) NetVSKillInfoTextInfo.LoadTextInfoIndex();
  // Begin can run again without an End in between, so a background still held is released before
  // the new one is loaded.
  if (background) ReleaseTextureObject(background);
  char name[96];
  std::snprintf(name, sizeof name, "%snet_vs_BG", kBackgroundFolder);
  background = LoadTexture(name);
  net::WinSockLib.LoadPublicAddressEndpoint();
  // The network test mode marks a fresh entry. Any other mode is handled as a return from play,
  // which must keep the transport and the matching login that BeginFresh initialises again.
  if (GameMode == kGameModeNetworkTest) {
    BeginFresh();
  } else {
    BeginReturn();
  }
}

void CSceneNetVSSelect::BeginFresh() {
  net::CWinSockLib& sockets = net::WinSockLib;
  sockets.LookupPublicIP();
  sockets.GetLocalIP();
  sockets.ReadComputerName();
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
  NetVSMatiukeManage.sub_state = 0;
  NetVSMatiukeManage.role = -1;
  NetVSMatiukeManage.result_code = 0;
  WSServerClient.Init();
  AppMatchingClient.InitMatchingClient();
  // Set after InitMatchingClient, so that the initialisation cannot overwrite it.
  AppMatchingClient.client_word = connect_input.game_version;
  state = kRoot;
  NetVSConnectKind = kNetConnectNone;
  root.Begin(&help_window);
}

void CSceneNetVSSelect::BeginReturn() {
  CWSServerClient& t = WSServerClient;
  CAppMatchingClient& m = AppMatchingClient;
  // A return code outranks the state of the link and of matching. ForgetLink zeroes it through
  // FinishReturn, so the same code is not shown again on a later return.
  if (NetVSReturnCode != 0) {
    StopAll();
    state = kErrorReturn;
    error_return.BeginReturnCode(&info_panel, NetVSReturnCode);
  } else if (m.running && IsNetVSMatchingWait() == 1) {
    ResumeByStartMode();
  } else if (!t.close_latched || t.close_latched_requested) {
    // No close, or one the local side asked for.
    if (m.running) {
      ResumeByStartMode();
    } else {
      Rehost(true);
    }
  } else if (const bool pending = t.HostCheckPending();
             m.running && m.vs_boot.report_flag == 0 && (t.host_check.done.load() || pending)) {
    // The worker sets done before it ends, so a check that was pending and is not done
    // still runs.
    if (!t.host_check.done.load()) {
      // The answer decides who lost the connection, so the scene waits in a state of its own
      // instead of blocking the frame.
      state = kHostCheckWait;
      InitQpcTicksPerMs();
      StartStopwatch(&host_check_wait_);
      // Leaves without FinishReturn, which would clear the latches of the link still being judged.
      // RunState calls it once the check has been answered or has timed out.
      return;
    }
    // Pending was read before done. In the other order, a check ending between the two reads would
    // seem neither pending nor done, and its answer would be lost.
    ChooseAfterLostLink(t.host_check.resolved.load() != 0);
  } else {
    StartErrorReturn();
  }
  FinishReturn();
}

void CSceneNetVSSelect::ChooseAfterLostLink(bool own_connection_reaches_out) {
  CAppMatchingClient& m = AppMatchingClient;
  if (own_connection_reaches_out) {
    // The peer is the one that dropped.
    m.vs_boot.report_flag = 1;
    // BeginReturn takes the host check path only while report_flag is 0, so setting it here keeps
    // one lost link from being reported twice.
    m.vs_boot.report_code = kReportLinkLost;
    StartErrorReturn();
    return;
  }
  // The local side could not resolve a name either, so the matching login is ended here instead of
  // the peer being reported. If that leaves an end code, its explanation is shown; otherwise the
  // general lost-link notice is.
  m.EndLogIn(kEndCodeHostUnreached);
  if (m.login.end_code != 0) {
    state = kMatchingEnd;
    end_return.BeginCloseStatus(&info_panel, 1);
  } else {
    StartErrorReturn();
  }
}

// Must come after the next state has been chosen, because the choice reads the return code and
// close latches that ForgetLink clears.
void CSceneNetVSSelect::FinishReturn() {
  if (NetVSMode.matching == 1 && NetVSMode.active == 1) AppMatchingClient.StopMatching();
  ForgetLink();
}

// Wipes what the last link left behind. Update calls it right after starting the error return: a
// close that stayed latched would restart that notice frame after frame.
void CSceneNetVSSelect::ForgetLink() {
  CWSServerClient& t = WSServerClient;
  t.ClearSessionLatches();
  NetVSReturnCode = 0;
  t.CloseGameSockets();
  t.ResetNetLink();
  t.last_socket_error = 0;
}

void CSceneNetVSSelect::ResumeByStartMode() {
  // The start mode, left by whoever sent the player back here, selects the notice. A value without
  // a case falls back to the root menu.
  const uint32_t mode = NetVSSelectStartMode;
  switch (mode) {
    case 0:
      state = kMatchingEnd;
      end_return.BeginChoice(&info_panel, 1);
      break;
    case 1:
    case 2:
      state = kMatchingStart;
      start_matching.BeginQuit(&info_panel);
      break;
    case 3:
      AppMatchingClient.StopMatching();
      state = kMatchingEnd;
      end_return.BeginAfterArcade(&info_panel);
      break;
    case 4:
    case 6:
      state = kMatchingEnd;
      // An ended login comes first, since its end code explains more than a failed session does.
      // In mode 4, a result code such as 0x20005 masks to 0x20000 and shows the link failure; mode
      // 6 shows the session failure for the same code.
      if (AppMatchingClient.login.end_code != 0) {
        end_return.BeginCloseStatus(&info_panel, 1);
      } else if (mode == 4 && (NetVSMatiukeManage.result_code & 0xF0000u) == 0x20000u) {
        end_return.BeginLinkFailure(&info_panel);
      } else {
        end_return.BeginSessionFailure(&info_panel);
      }
      break;
    default:
      OpenRoot(true);
      break;
  }
}

void CSceneNetVSSelect::End() {
  // Also stops flows whose handlers requested another scene without calling Exit, such as the root
  // menu and the game adjustment.
  StopAll();
  if (background) ReleaseTextureObject(background);
  // Begin and the destructor release a background that is not null, so a stale pointer would be
  // released twice.
  background = nullptr;
  NetVSSelectTextInfo.FreeTextInfoIndex();
  if (NetVSMode.active) NetVSKillInfoTextInfo.FreeTextInfoIndex();
  SaveNetConnectSettings();
  // Uses up the start mode; a later return that sets none is then handled as mode 0, the plain
  // choice.
  NetVSSelectStartMode = 0;
}

// ---- per frame ----

void CSceneNetVSSelect::Update() {
  CWSServerClient& t = WSServerClient;
  // While the check of a lost link runs, that link's latched close is what is answered.
  if (state != kHostCheckWait && t.IsNetLinkClosed() == 1) {
    StartErrorReturn();
    ForgetLink();
    return;
  }
  PollPads();
  UpdateKeyStates();
  info_panel.Update();
  // The line counter is stepped here and not by the host start handler, so it can finish closing
  // after the scene has moved to another state. Once closed it goes back to idle with no lines,
  // ready for reuse.
  CMenuItemCounter& lines = start_host.lines;
  lines.Step();
  if (lines.state == kCounterClosed) {
    lines.state = kCounterIdle;
    lines.count = 0;
  }
  RunState();
}

void CSceneNetVSSelect::Draw() {
  // These three flows are drawn ahead of the panel and are therefore missing from the list below;
  // together the two groups make up the list in ForEachFlow.
  etc_error.Draw();
  error_return.Draw();
  end_return.Draw();
  info_panel.Draw(1);
  CNetVSProcessBase* flows[] = {&root,        &p2p,          &p2p_host,   &client_direct, &client_clipboard,
                                &client_history, &matching,   &matching_host, &matching_client, &start_host,
                                &start_client, &ping_host,   &ping_client, &game_adjust,  &start_matching};
  for (CNetVSProcessBase* flow : flows) flow->Draw();
  DrawSysFontText(0, 32, "VS NETWORK MODE", 16, 16, 255, 255, 16, 1);
  if (background) GrpDrawTexQuad(nullptr, background, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFFu, 0, 0);
}

// ---- shared transitions ----

void CSceneNetVSSelect::OpenRoot(bool fade) {
  state = kRoot;
  NetVSConnectKind = kNetConnectNone;
  if (fade) {
    root.Begin(&help_window);
  } else {
    root.Reopen(&help_window);
  }
}

// Puts the flow at step 1 with no outcome; RunState waits for step 3, and an outcome it does not
// know leads back to the root. Pass true when coming from the root menu, false when backing out of
// a later screen.
void CSceneNetVSSelect::OpenConnectType(bool start) {
  state = kConnectType;
  p2p.step = 1;
  p2p.outcome = 0;
  p2p.menu.information_window = &help_window;
  if (start) {
    p2p.menu.Start();
  } else {
    p2p.menu.Open();
  }
}

// The same set-up for the matching menu, whose flow RunState judges through MenuFlowFinished
// instead of a bare step test.
void CSceneNetVSSelect::OpenMatchingType(bool start) {
  state = kMatchingType;
  matching.step = 1;
  matching.outcome = 0;
  matching.menu.information_window = &help_window;
  if (start) {
    matching.menu.Start();
  } else {
    matching.menu.Open();
  }
}

void CSceneNetVSSelect::Rehost(bool fade) {
  // Role 0 can wait for a new peer with the settings it already has, after the battle state of the
  // last game is reset. Any other role has to choose its connection again from the root.
  if (WSServerClient.role == 0) {
    state = kHostStart;
    ResetBattleState();
    start_host.BeginWaiting(&info_panel, &connect_input, fade ? 1 : 0);
  } else {
    OpenRoot(fade);
  }
}

void CSceneNetVSSelect::StartErrorReturn() {
  // Update can call this in nearly any state, so the flows are all stopped instead of one being
  // exited.
  StopAll();
  state = kErrorReturn;
  error_return.BeginLinkLost(&overlay, &info_panel);
}

void CSceneNetVSSelect::StartEtcError(int variant, uint32_t code) {
  state = kEtcError;
  // Variant 2 adds the last socket error and 3 words a busy host; anything else, normally 1, shows
  // just the code. Callers read the code from a flow after its Exit, so Exit must leave error_code
  // alone.
  switch (variant) {
    case 2: etc_error.BeginSocketError(&info_panel, code, WSServerClient.last_socket_error); break;
    case 3: etc_error.BeginHostBusy(&info_panel, code); break;
    default: etc_error.BeginError(&info_panel, code); break;
  }
}

void CSceneNetVSSelect::StartEndReturn() {
  state = kMatchingEnd;
  end_return.BeginChoice(&info_panel, 0);
}

// A direct game is no matched one: matching stays 0, so that character select, the battle
// setup and the winner demo treat it as a versus game on a link (rematches included).
void CSceneNetVSSelect::NewLinkMode() {
  // The reset comes first, so that whatever it clears cannot undo the mode flags set below.
  ResetGameSettingsKeepingPlayer();
  NetVSMode.active = 1;
  NetVSMode.linkUp = 1;
  GameMode = kGameModeVersus;
}

void CSceneNetVSSelect::EnterHostSettings() {
  state = kHostSettings;
  p2p_host.outcome = 0;
  p2p_host.input = &connect_input;
  // The saved ports must be loaded before the menu starts, because Start is handed their text.
  LoadHostConnectInput(&connect_input);
  p2p_host.menu.information_window = &help_window;
  p2p_host.step = 1;
  p2p_host.menu.Start(connect_input.tcp_port.text, connect_input.udp_port.text);
}

void CSceneNetVSSelect::EnterClientStart(int32_t kind) {
  // The link mode is set before the connection begins, with the address already in connect_input
  // from the typed, clipboard or history flow.
  NetVSConnectKind = kind;
  NewLinkMode();
  state = kClientStart;
  start_client.BeginDirect(&info_panel, &connect_input);
}

void CSceneNetVSSelect::EnterGameAdjust(uint32_t mode) {
  state = kGameAdjust;
  // Mode 0 is the direct game reached through the ping test. Modes 1 and 2 come from matching and
  // get the start wait of 120 as a third argument.
  if (mode == 0) {
    game_adjust.Begin(0, 1);
  } else {
    game_adjust.Begin(mode, 4, kMatchedStartWait);
  }
}

void CSceneNetVSSelect::StartMatching(bool host) {
  NetVSConnectKind = host ? kNetConnectMatchedHost : kNetConnectMatchedClient;
  ResetGameSettingsForNetVersus();
  NetVSMode.active = 1;
  // No peer is known yet, so the link counts as down while matching and active are already set.
  // FinishReturn later recognises a matched game by those two flags.
  NetVSMode.linkUp = 0;
  NetVSMode.matching = 1;
  GameMode = kGameModeArcade;
  state = kMatchingStart;
  start_matching.Begin(&info_panel, host ? 1 : 0, &connect_input);
}

void CSceneNetVSSelect::MatchedAsHost() {
  state = kHostStart;
  LoadHostConnectInput(&connect_input);
  start_host.BeginDirect(&info_panel, &connect_input);
  // After the begin: the hello carries and checks them.
  WSServerClient.link_kind = 1;
  WSServerClient.match_number = AppMatchingClient.vs_boot.match_number;
}

void CSceneNetVSSelect::MatchedAsClient() {
  char address[16];
  AppMatchingClient.GetMatchedPeerAddressText(address);
  SetClientConnectInput(&connect_input, address, AppMatchingClient.vs_boot.opponent_port_a,
                        AppMatchingClient.vs_boot.opponent_port_b);
  state = kClientStart;
  start_client.BeginMatched(&info_panel, &connect_input);
  WSServerClient.link_kind = 1;
  WSServerClient.match_number = AppMatchingClient.vs_boot.match_number;
}

void CSceneNetVSSelect::LeaveMatching(uint32_t reason) {
  state = kMatchingStart;
  // Cancel is entered here without a Begin, so the panel and the fade that it works with are
  // prepared by hand.
  start_matching.panel = &info_panel;
  CNetVSSessionFlowBase::FadeReset(start_matching.fade);
  start_matching.Cancel(reason);
}

// ---- the handlers ----

void CSceneNetVSSelect::RunState() {
  // The state is read once per frame: when a handler switches state, the new flow gets its first
  // update in the next frame.
  switch (state) {
    case kHostCheckWait: {
      // Done is sampled once, so the timeout test and the answer agree, and resolved is read only
      // after done was seen set. At 9999 ms an unfinished check keeps waiting; at 10000 ms it
      // counts as unresolved.
      const bool done = WSServerClient.host_check.done.load() != 0;
      if (!done && GetElapsedMs(&host_check_wait_) < kHostCheckWaitMs) break;
      // A lookup that has not answered by then is a network that is down.
      ChooseAfterLostLink(done && WSServerClient.host_check.resolved.load() != 0);
      // Does the clean-up that BeginReturn skipped when it entered this state.
      FinishReturn();
      break;
    }
    case kRoot:
      root.Update();
      if (root.step != 5) break;
      if (root.outcome == 1) {
        root.Exit();
        OpenConnectType(true);
      } else if (root.outcome == 2) {
        root.Exit();
        OpenMatchingType(true);
      } else if (root.outcome == 4) {
        RequestScene(kSceneMainMenu);
      }
      break;
    case kConnectType: {
      p2p.Update();
      if (p2p.step != 3) break;
      // Exit comes before the outcome is looked at, here and in the other menu handlers, so it
      // must not clear the outcome.
      p2p.Exit();
      switch (p2p.outcome) {
        case 1:
          EnterHostSettings();
          break;
        case 2:
          state = kTypedAddress;
          client_direct.outcome = 0;
          client_direct.input = &connect_input;
          // Loaded before the menu gets connect_input and starts, so the saved address and ports
          // are there to be edited.
          LoadClientConnectInput(&connect_input);
          client_direct.menu.connect_input = &connect_input;
          client_direct.menu.information_window = &help_window;
          client_direct.step = 1;
          client_direct.menu.Start();
          break;
        case 3:
          state = kClipboard;
          client_clipboard.Begin(&connect_input, &help_window);
          break;
        case 4:
          state = kHistory;
          client_history.Begin(&connect_input, &help_window);
          break;
        default:
          OpenRoot(false);
          break;
      }
      break;
    }
    case kHostSettings:
      p2p_host.Update();
      if (p2p_host.step != 3) break;
      p2p_host.Exit();
      if (p2p_host.outcome == 1) {
        NetVSConnectKind = kNetConnectHost;
        NewLinkMode();
        state = kHostStart;
        start_host.BeginDirect(&info_panel, &connect_input);
      } else {
        OpenConnectType(false);
      }
      break;
    case kTypedAddress:
      client_direct.Update();
      if (client_direct.step != 3) break;
      client_direct.Exit();
      if (client_direct.outcome == 1) {
        EnterClientStart(kNetConnectTyped);
      } else {
        OpenConnectType(false);
      }
      break;
    case kClipboard:
      client_clipboard.Update();
      // The clipboard and history flows finish at step 4, where the typed address finishes at 3.
      if (client_clipboard.step != 4) break;
      client_clipboard.Exit();
      if (client_clipboard.outcome == 1) {
        EnterClientStart(kNetConnectClipboard);
      } else {
        OpenConnectType(false);
      }
      break;
    case kHistory:
      client_history.Update();
      if (client_history.step != 4) break;
      client_history.Exit();
      if (client_history.outcome == 1) {
        EnterClientStart(kNetConnectHistory);
      } else {
        OpenConnectType(false);
      }
      break;
    // The matching menus are run by the scene; their flows read the results.
    case kMatchingType:
      // The menu moves before its flow, so a choice or a finished close is noticed in the same
      // frame.
      matching.menu.Update();
      matching.Update();
      if (!MenuFlowFinished(matching)) break;
      matching.Exit();
      if (matching.outcome == 1) {
        state = kMatchingHostSettings;
        matching_host.menu.information_window = &help_window;
        LoadHostConnectInput(&connect_input);
        matching_host.Begin(&connect_input);
      } else if (matching.outcome == 2) {
        state = kMatchingClient;
        matching_client.menu.information_window = &help_window;
        LoadClientConnectInput(&connect_input);
        matching_client.Begin(&connect_input);
      } else {
        OpenRoot(false);
      }
      break;
    case kMatchingHostSettings:
      matching_host.menu.Update();
      matching_host.Update();
      if (!MenuFlowFinished(matching_host)) break;
      matching_host.Exit();
      if (matching_host.outcome == 1) {
        StartMatching(true);
      } else {
        OpenMatchingType(false);
      }
      break;
    case kMatchingClient:
      matching_client.menu.Update();
      matching_client.Update();
      if (!MenuFlowFinished(matching_client)) break;
      matching_client.Exit();
      if (matching_client.outcome == 1) {
        StartMatching(false);
      } else {
        OpenMatchingType(false);
      }
      break;
    case kHostStart:
      // Codes: 1 a peer has connected and the ping test follows, 2 back to the port settings, 3
      // the matching end choice, 4 an error. Zero means still busy.
      switch (start_host.Update()) {
        case 1:
          start_host.Exit();
          state = kPingTestHost;
          ping_host.Begin(&info_panel);
          break;
        case 2:
          start_host.Exit();
          EnterHostSettings();
          break;
        case 3: start_host.Exit(); StartEndReturn(); break;
        case 4: start_host.Exit(); StartEtcError(1, start_host.error_code); break;
        default: break;
      }
      break;
    case kClientStart:
      switch (start_client.Update()) {
        case 1:
          start_client.Exit();
          state = kPingTestClient;
          ping_client.Begin(&info_panel);
          break;
        // Both codes lead back to the connection menu without an error notice; 5, 6 and 7 differ
        // in the wording that StartEtcError picks.
        case 2:
        case 4: start_client.Exit(); OpenConnectType(false); break;
        case 3: start_client.Exit(); StartEndReturn(); break;
        case 5: start_client.Exit(); StartEtcError(3, start_client.error_code); break;
        case 6: start_client.Exit(); StartEtcError(1, start_client.error_code); break;
        case 7: start_client.Exit(); StartEtcError(2, start_client.error_code); break;
        case 8:
          start_client.Exit();
          state = kMatchingEnd;
          end_return.BeginCloseStatus(&info_panel, 0);
          break;
        default: break;
      }
      break;
    case kPingTestHost: {
      int outcome = 0;
      // The scene picks the update by step. Idle does nothing, while a step that is none of the
      // known ones becomes an error of its own, so the scene cannot hang in this state.
      if (ping_host.step == CNetVSSPingTestHost::kTesting) {
        outcome = ping_host.Update();
      } else if (ping_host.step == CNetVSSPingTestHost::kClosing) {
        outcome = ping_host.UpdateClosing();
      } else if (ping_host.step != CNetVSSPingTestHost::kIdle) {
        ping_host.error_code = kPingTestBadStep;
        outcome = 4;
      }
      switch (outcome) {
        case 1: ping_host.Exit(); EnterGameAdjust(0); break;
        case 2: ping_host.Exit(); StartEndReturn(); break;
        case 3:
          ping_host.Exit();
          // The host goes back to accepting a peer, whereas the client's code 3 returns to the
          // connection menu to pick an address again.
          state = kHostStart;
          start_host.BeginAccepting(&info_panel, &connect_input);
          break;
        case 4: ping_host.Exit(); StartEtcError(1, ping_host.error_code); break;
        default: break;
      }
      break;
    }
    case kPingTestClient:
      switch (ping_client.Update()) {
        case 1: ping_client.Exit(); EnterGameAdjust(0); break;
        case 2: ping_client.Exit(); StartEndReturn(); break;
        case 3: ping_client.Exit(); OpenConnectType(false); break;
        case 4: ping_client.Exit(); StartEtcError(1, ping_client.error_code); break;
        default: break;
      }
      break;
    case kGameAdjust:
      switch (game_adjust.Update()) {
        case 1: RequestScene(kSceneCharaSelect); break;
        case 2:
          // The session is started before the stage change, so that it is already running when the
          // next stage is set up.
          StartNetVSSession();
          GoNextArcadeStage();
          break;
        case 3: game_adjust.Exit(); StartEtcError(1, game_adjust.error_code); break;
        default: break;
      }
      break;
    case kMatchingStart:
      switch (start_matching.Update()) {
        // Matching has found a peer: codes 1 and 2 now open the direct link as host or client,
        // using the match number and ports from vs_boot. Codes 4 and 5 go on to the game
        // adjustment in mode 1 or 2.
        case 1: MatchedAsHost(); break;
        case 2: MatchedAsClient(); break;
        case 4: start_matching.Exit(); EnterGameAdjust(1); break;
        case 5: start_matching.Exit(); EnterGameAdjust(2); break;
        case 6: start_matching.Exit(); OpenRoot(false); break;
        case 7: RequestScene(kSceneMainMenu); break;
        case 8:
          start_matching.Exit();
          state = kMatchingEnd;
          end_return.BeginCloseStatus(&info_panel, 0);
          break;
        case 9: start_matching.Exit(); StartEtcError(1, start_matching.error_code); break;
        default: break;
      }
      break;
    case kMatchingEnd:
      switch (end_return.Update()) {
        case 1: end_return.Exit(); OpenRoot(false); break;
        case 2: end_return.Exit(); LeaveMatching(1); break;
        case 3: end_return.Exit(); LeaveMatching(0); break;
        case 4:
          end_return.Exit();
          state = kMatchingStart;
          // Takes up a matching wait that is already running: the flow is put straight at step 1
          // instead of through StartMatching, which would reset the game settings. The panel text
          // therefore has to be restored here.
          start_matching.step = 1;
          start_matching.panel = &info_panel;
          info_panel.ShowMatchingWait();
          info_panel.SetStatus(kWordWaitingForOpponent);
          start_matching.resume_value = 5;
          break;
        case 6: end_return.Exit(); EnterGameAdjust(1); break;
        default: break;
      }
      break;
    case kEtcError: {
      // Step 1 is the notice itself; any other step runs the closing part, which has its own
      // update.
      const int outcome = etc_error.step == 1 ? etc_error.UpdateNotice() : etc_error.UpdateClose();
      switch (outcome) {
        case 1: etc_error.Exit(); OpenRoot(false); break;
        case 2: etc_error.Exit(); StartEndReturn(); break;
        case 3: etc_error.Exit(); OpenConnectType(false); break;
        default: break;
      }
      break;
    }
    case kErrorReturn: {
      const int outcome = error_return.step == 1 ? error_return.UpdateLinkLost() : error_return.UpdateNotice();
      switch (outcome) {
        case 1: error_return.Exit(); StartEndReturn(); break;
        // Rehost waits for a new peer when the local side has role 0 and otherwise opens the root
        // menu, here without the fade.
        case 2: error_return.Exit(); Rehost(false); break;
        case 3: error_return.Exit(); OpenRoot(false); break;
        default: break;
      }
      break;
    }
    default: break;
  }
}
