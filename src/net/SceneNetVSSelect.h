// Scene 100, the hub of network versus: entered fresh from the main menu and again after
// every network game or failure. It owns one object of each network flow and runs one at
// a time (its state); each flow reports an outcome that the state's handler turns into the
// next flow, a scene change or a session start.
#pragma once

#include <cstdint>

#include "MenuWindow/InformationWindow.h"
#include "Quillkit/D3D_Tools.h"
#include "lib/Stopwatch.h"
#include "net/NetConnectSettings.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSMatchingFlows.h"
#include "net/NetVSOverlay.h"
#include "net/NetVSPingTestFlows.h"
#include "net/NetVSSelectFlows.h"
#include "net/NetVSStartP2P.h"
#include "shell/SceneManager.h"

// A result code handed over by the scene that left for scene 100; 0 none. The first code
// stored wins until the scene consumes it.
extern uint32_t NetVSReturnCode;

// How the current or last link was made.
enum : int32_t {
  kNetConnectNone = -1,  // the root menu shows
  kNetConnectHost = 0,
  kNetConnectTyped = 1,
  kNetConnectClipboard = 2,
  kNetConnectHistory = 3,
  kNetConnectMatchedHost = 5,
  kNetConnectMatchedClient = 6,
};
extern int32_t NetVSConnectKind;

class CSceneNetVSSelect : public CSceneProcessBase {
 public:
  // The running flow.
  enum : uint32_t {
    kRoot = 0,
    kConnectType = 1,
    kHostSettings = 2,
    kTypedAddress = 3,
    kClipboard = 4,
    kHistory = 5,
    kMatchingType = 6,
    kMatchingHostSettings = 7,
    kMatchingClient = 8,
    kHostStart = 9,
    kClientStart = 10,
    kPingTestHost = 11,
    kPingTestClient = 12,
    kGameAdjust = 13,
    kMatchingStart = 14,
    kMatchingEnd = 15,
    kEtcError = 16,
    kErrorReturn = 17,
    // A matched link was lost: the check of the own connection has not answered yet.
    kHostCheckWait = 18,
  };

  CSceneNetVSSelect();
  ~CSceneNetVSSelect() override;
  int Process() override;
  void Update() override;

  uint32_t state = kRoot;
  NetConnectInput connect_input;
  NetVSOverlay overlay;
  NetVSInfoPanel info_panel;
  TextureHandle background = nullptr;
  CInformationWindow help_window;

  CNetVSSelectRoot root;
  CNetVSSelecP2P p2p;
  CNetVSSelectP2PHost p2p_host;
  CNetVSSelectP2PClientDirect client_direct;
  CNetVSSelectP2PClientClipBoard client_clipboard;
  CNetVSSelectP2PClientHistory client_history;
  CNetVSSelectMatching matching;
  CNetVSSelectMatchingHost matching_host;
  CNetVSSelectMatchingClient matching_client;
  CNetVSStartP2PHost start_host;
  CNetVSStartP2PClient start_client;
  CNetVSSPingTestHost ping_host;
  CNetVSSPingTestClient ping_client;
  CNetVSStartGameAdjust game_adjust;
  CNetVSStartMatching start_matching;
  CNetVSMatchingEndReturn end_return;
  CNetVSEtcError etc_error;
  CNetVSErrorReturn error_return;

 private:
  void Begin();
  void BeginFresh();
  void BeginReturn();
  void ResumeByStartMode();
  void Draw();
  void End();
  // The latched close and the session clock forgotten, the game sockets and link reset.
  void ForgetLink();
  // The end of every return entry, once its flow is chosen.
  void FinishReturn();
  // A matched link lost from the peer's side or the own: the check of the own connection
  // tells which.
  void ChooseAfterLostLink(bool own_connection_reaches_out);
  void RunState();

  void ForEachFlow(void (*op)(CNetVSProcessBase&));
  void StopAll();
  void OpenRoot(bool fade);
  void OpenConnectType(bool start);
  void OpenMatchingType(bool start);
  void Rehost(bool fade);
  void StartErrorReturn();
  void StartEtcError(int variant, uint32_t code);
  void StartEndReturn();
  void NewLinkMode();
  void EnterHostSettings();
  void EnterClientStart(int32_t kind);
  void EnterGameAdjust(uint32_t mode);
  void StartMatching(bool host);
  void MatchedAsHost();
  void MatchedAsClient();
  void LeaveMatching(uint32_t reason);

  TickTimer host_check_wait_;
};
