// The matchmaking client: over one UDP socket it logs in to the matchmaking server,
// exchanges the user information, asks to be matched or to stop, takes the server's VS
// start request naming the opponent and the local role, answers existence queries and
// probes the server, and logs out. The flows drive it once per frame and read its phase
// and step words.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Log.h"
#include "lib/Stopwatch.h"
#include "net/NetSocket.h"
#include "platform/sys/Sync.h"

namespace netmatch {

// Every datagram to the server carries this word: it marks this build's protocol.
constexpr uint32_t kIdentificationWord = 0x31535654;  // "TVS1"
constexpr uint32_t kExistIntervalMs = 15000;
constexpr uint32_t kLogInResendMs = 6000;
constexpr uint32_t kUserInfoResendMs = 8000;
constexpr uint32_t kStatusResendMs = 2000;
extern const char kMatchingLogPath[];     // ".\log\MatchingClient.log"
extern const char kMatchingServerList[];  // "./net/_MatchingServer.txt"

class CMatchingClient;

class CMatchingClientLogIn {
 public:
  void Reset();
  uint32_t step = 0;        // 1 send LogIn, 2 wait, 3 send ShutDown, 4 wait, 5 done
  uint32_t result = 0;      // 0 running, 1 success, 2-4 refused, 5 no reply, 6 ShutDown sent
  uint32_t end_code = 0;    // 0 none, 1-13 why the login ended
  uint32_t login_state = 0; // 0 logging in, 1 in, 2 logging out, 3 out, 4 ended
  uint32_t logout_owed = 0;
  TickTimer timer;
  uint32_t send_count = 0;
  TickTimer exist_timer;
  uint32_t exist_check_on = 0;
  uint32_t exist_count = 0;
  uint32_t exist_limit = 5;
  uint32_t escalations = 0;
  CMatchingClient* owner = nullptr;
};

class CMatchingClientSendInfo {
 public:
  void Reset();
  uint32_t step = 0;    // 1 send, 2 wait, 3 done
  uint32_t result = 0;  // 0 running, 1 received, 2 refused, 3 no reply
  TickTimer timer;
  uint32_t send_count = 0;
  CMatchingClient* owner = nullptr;
};

class CMatchingVSBoot {
 public:
  void Reset();
  // Status resends and turning a taken request into a result; once per update.
  void Step();
  CMatchingClient* owner = nullptr;
  uint32_t boot_step = 0;   // 0 none, 1 waiting, 2 host, 3 client, 4 error reported
  uint16_t boot_seq = 0;
  uint32_t boot_state = 0;  // 0 idle, 1 waiting, 2 host taken, 3 client taken, 4 cancel taken, 5 settled
  uint32_t boot_result = 0; // 0 none, 1 host, 2 client, 3 host answered, 4 client answered,
                            // 5 cancelled, 6 cancel answered, 7 error
  uint32_t dissolved = 0;
  uint32_t opponent_id = 0xFFFFFFFFu;
  uint32_t match_number = 0;
  uint32_t report_flag = 0;
  uint32_t report_code = 0;
  uint32_t report_word1 = 0xFFFFFFFFu;
  uint32_t report_word2 = 0xFFFFFFFFu;
  uint16_t status_value = 0;
  uint16_t status_age = 0xFFFF;
  uint32_t last_stamp = 0;
  uint32_t status_step = 0;    // 1 send, 2 wait, 3 done
  uint32_t status_result = 0;  // 0, 1 acknowledged, 2 unanswered
  uint16_t requested_status = 0;
  uint16_t status_seq = 0;
  uint16_t last_ack_seq = 0;
  uint32_t send_count = 0;
  TickTimer timer;
  uint32_t opponent_global = 0;
  uint32_t opponent_local = 0;
  uint16_t opponent_port_a = 0;
  uint16_t opponent_port_b = 0;

  void ClearReport();
};

class CMatchingClientUDOSocket : public net::CUDPSocket2 {
 public:
  ~CMatchingClientUDOSocket() override { Close(); }
  uint32_t ThreadBody() override;
  CMatchingClient* owner = nullptr;
};

class CMatchingClient {
 public:
  // Phases.
  enum : int32_t { kIdle = -1, kLogin = 0, kUserInfo = 1, kMatchRequest = 2, kStopRequest = 3,
                   kVSStart = 4, kLogout = 5 };

  CMatchingClient();
  virtual ~CMatchingClient();
  virtual void Stop();
  virtual void Reset();
  // 0 once the login has an end code.
  virtual int Update();
  virtual int LogIn(const char* address_text, const char* port_text);
  virtual uint32_t GetClientWord() = 0;

  // Opens the log and the lock; run when the network select scene starts.
  int InitMatchingClient();
  int Start();
  void StartSendUserInfo();
  void RequestVSBoot();
  void StopMatching();
  void StartLogOut();
  int AnswerVSBoot();
  void ReportVSBootError();
  void ResetMatchingSession();
  // The logout message sent at most once with the debt forgotten, and the socket closed.
  void Shutdown();
  // The flows move the client on to a phase themselves (the VS start after step 8).
  void SetPhase(int32_t phase, uint32_t step);
  void GetMatchedPeerAddressText(char (&out)[16]);
  void EndLogIn(uint32_t code);
  uint32_t RecvThread();

  // Phase and step under the process lock.
  int32_t phase();
  uint32_t step();
  // The lock the flows take to read the records.
  plat::CriticalSection& process_lock() { return lock_; }

  lib::CLockLog log;
  CMatchingClientLogIn login;
  CMatchingClientSendInfo send_info;
  CMatchingVSBoot vs_boot;
  uint32_t statistics[4] = {};
  uint32_t own_id = 0;
  uint32_t server_id = 0xFFFFFFFFu;
  uint32_t global_address = 0;
  uint32_t local_address = 0;
  uint16_t port_a = 0;
  uint16_t port_b = 0;
  uint32_t server_value = 0;
  uint32_t server_ip = 0;
  uint16_t server_port = 0;

 private:
  friend class CMatchingClientLogIn;
  friend class CMatchingVSBoot;
  void StepLogin();
  void StepUserInfo();
  void TickExistCheck();
  void ResetExistCounters();
  void SetStepWord();
  void SendShutDownMessageOnce(bool forget_debt);
  bool SendDatagram(const uint8_t* data, size_t size, const char* error_line);
  void SendLogInMessage();
  void SendLogInUserInfo();
  void SendShutDown(bool with_report);
  void SendReactionToExist(uint16_t value);
  void SendVSBootRequestReturn(uint16_t answer);
  void SendVSStatusChangeRequest();
  void SendVSBootErrorMessage();
  void SendDissolveReturn(uint32_t match, uint32_t answer);
  void Dispatch(const uint8_t* d, size_t n);
  void OnLogInReply(const uint8_t* d, size_t n);
  void OnShutDownReply(const uint8_t* d, size_t n);
  void OnUserInfoReply(const uint8_t* d, size_t n);
  void OnServerNotice(const uint8_t* d, size_t n);
  void OnExistQuery(const uint8_t* d, size_t n);
  void OnVSBootRequest(const uint8_t* d, size_t n);
  void OnDissolveRequest(const uint8_t* d, size_t n);
  void OnVSStatusChangeReturn(const uint8_t* d, size_t n);
  void OnExistAck(const uint8_t* d, size_t n);
  void OnStampNotice(const uint8_t* d, size_t n);
  int CheckBootSeq(uint16_t seq);
  void ReadStatusStamp(uint32_t stamp, uint16_t value, bool take);
  bool LoggedInNoEnd() const { return login.login_state == 1 && login.end_code == 0; }
  bool EchoesOwnId(const uint8_t* d, size_t n, size_t offset) const;

  int32_t phase_ = kIdle;
  uint32_t step_ = 0;
  // Guards the records, phase and step; the receive thread's handlers and Update hold it.
  plat::CriticalSection lock_;
  CMatchingClientUDOSocket socket_;
  net::CUDPReadData read_;
};

}  // namespace netmatch

class CAppMatchingClient : public netmatch::CMatchingClient {
 public:
  ~CAppMatchingClient() override;
  void Stop() override;
  void Reset() override;
  uint32_t GetClientWord() override { return client_word; }
  // The first two tokens of the server list (packs first, then disk); 1 when the file
  // could be opened.
  int ReadMatchingServer(std::string* address, std::string* port);

  uint32_t running = 0;
  uint32_t client_word = 0;
  // The game's result has been counted (the battle's first linked frame clears it), and
  // that result: 0 win, 1 loss, 2 draw.
  uint32_t result_recorded = 0;
  uint32_t last_result = 0;
};

extern CAppMatchingClient AppMatchingClient;
