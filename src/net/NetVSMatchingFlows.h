// The network select scene's flows into and out of matching mode: the three matching
// menus, the login to the matchmaking server (and the logout), the message at the end of
// a matching session with its go-on-or-leave choice, and the two error messages.
#pragma once

#include <cstdint>

#include "media/EffectPrim.h"
#include "net/NetVSMenus.h"
#include "net/NetVSProcess.h"
#include "net/NetVSSelectFlows.h"

class CNetVSMatiukeManage;
struct NetVSOverlay;
extern CNetVSMatiukeManage NetVSMatiukeManage;

// The flows that read or reset the session manager.
class CNetVSSessionFlowBase : public CNetVSProcessBase {
 public:
  explicit CNetVSSessionFlowBase(CWSServerClient* transport = &WSServerClient,
                                 CAppMatchingClient* matching = &AppMatchingClient,
                                 CNetVSMatiukeManage* session = &NetVSMatiukeManage)
      : CNetVSProcessBase(transport, matching), session(session) {}
  CNetVSMatiukeManage* session;

  // The fade settings of the select scene's flows.
  static void FadeFromBlack(CScreenFadeDrraw& fade);
  static void FadeToBlack(CScreenFadeDrraw& fade);
  static void FadeFinished(CScreenFadeDrraw& fade);
  static void FadeReset(CScreenFadeDrraw& fade);
  // True once the fade has finished; a running fade advances by one.
  static bool FadeDone(CScreenFadeDrraw& fade);

 protected:
  // When a challenger game had started: back to the arcade route.
  void ChallengerUndo();
  void ResetSession();
};

// Outcome 1 host, 2 client, 3 back.
class CNetVSSelectMatching : public CNetVSSelectMenuFlow<CNetVSSelectMatchingMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Begin();
  void Update();
};

// Outcome 1 connect, 2 back.
class CNetVSSelectMatchingHost : public CNetVSSelectMenuFlow<CNetVSSelectMatchingHostMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Begin(NetConnectInput* in);
  void Update();
};

// Outcome 1 connect, 2 back.
class CNetVSSelectMatchingClient : public CNetVSSelectMenuFlow<CNetVSSelectMatchingClientMenu> {
 public:
  using CNetVSSelectMenuFlow::CNetVSSelectMenuFlow;
  void Begin(NetConnectInput* in);
  void Update();
};

class CNetVSStartMatching : public CNetVSSessionFlowBase {
 public:
  using CNetVSSessionFlowBase::CNetVSSessionFlowBase;
  void Reset() override;
  void Exit() override { step = 0; }
  void Draw() override { DrawScreenFade(&fade, 5); }
  void Begin(NetVSInfoPanel* p, int host, NetConnectInput* in);
  void BeginQuit(NetVSInfoPanel* p);
  // The logout; reason 0 back to the root menu, 1 to the main menu.
  void Cancel(uint32_t reason);
  // 1 matched as host, 2 as client, 4 login accepted, the resume value after a resumption,
  // 6 logged out (root menu), 7 logged out (main menu), 8 the login ended, 9 error.
  int Update();

  uint32_t step = 0;
  NetVSInfoPanel* panel = nullptr;
  CScreenFadeDrraw fade;
  uint32_t cancel_reason = 0;
  int32_t resume_value = -1;
};

class CNetVSMatchingEndReturn : public CNetVSSessionFlowBase {
 public:
  using CNetVSSessionFlowBase::CNetVSSessionFlowBase;
  ~CNetVSMatchingEndReturn() override = default;
  void Reset() override;
  void Exit() override { step = 0; }
  void Draw() override { DrawScreenFade(&fade, 5); }
  void BeginCloseStatus(NetVSInfoPanel* p, int fade_in);
  void BeginSessionFailure(NetVSInfoPanel* p);
  void BeginLinkFailure(NetVSInfoPanel* p);
  void BeginAfterArcade(NetVSInfoPanel* p);
  // The choice asked from the select scene itself (choice B then leads to the root menu).
  void BeginChoice(NetVSInfoPanel* p, int fade_in);
  // 1 matching ended (root menu), 2 leave for the main menu, 3 leave for the root menu,
  // 4 go on matching, 6 go on matching from character select.
  int Update();

  uint32_t step = 0;
  CScreenFadeDrraw fade;
  NetVSInfoPanel* panel = nullptr;
  int32_t choice = -1;
  uint32_t leave_flag = 1;

 private:
  // The message waits for the fade, then its button time, then its confirmation.
  bool WaitForMessage();
  void AskChoice(int32_t which, uint32_t leave);
  void CloseStatusWhenChoiceCloses();
};

class CNetVSEtcError : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  void Reset() override { error_code = 0; }
  void Draw() override {}
  void BeginError(NetVSInfoPanel* p, uint32_t code);
  void BeginSocketError(NetVSInfoPanel* p, uint32_t code, uint32_t second_code);
  void BeginHostBusy(NetVSInfoPanel* p, uint32_t code);
  // Step 1: 1 direct, 2 matching. Steps 2 and 3: 3 direct, 2 matching.
  int UpdateNotice();
  int UpdateClose();

  uint32_t step = 0;  // the message kind 1, 2 or 3; 0 idle
  NetVSInfoPanel* panel = nullptr;

 private:
  void Begin(uint32_t kind, NetVSInfoPanel* p, uint32_t word, uint32_t code, uint32_t second_code);
  bool Confirmed();
};

class CNetVSErrorReturn : public CNetVSSessionFlowBase {
 public:
  using CNetVSSessionFlowBase::CNetVSSessionFlowBase;
  void Reset() override;
  void Draw() override;
  void BeginLinkLost(NetVSOverlay* o, NetVSInfoPanel* p);
  void BeginReturnCode(NetVSInfoPanel* p, uint32_t code);
  // 1 matching, 2 direct.
  int UpdateLinkLost();
  // 3 once confirmed.
  int UpdateNotice();

  uint32_t step = 0;
  CScreenFadeDrraw fade;
  NetVSInfoPanel* panel = nullptr;
  NetVSOverlay* overlay = nullptr;
};
