// The network settings record with its file "./System/NetConnect.dat" (ports, the last
// host address, the two key-exchange settings, the history of the last ten hosts), and the
// input record of one connection attempt with every conversion between the two.
#pragma once

#include <cstdint>

namespace plat {
class Window;
}

constexpr int32_t kDefaultNetPort = 46318;
constexpr int32_t kFallbackInputPort = 22222;
constexpr uint32_t kNetGameVersion = 10700;
constexpr int kNetHistoryEntries = 10;
extern const char kNetConnectFile[];  // "./System/NetConnect.dat"

struct NetHistoryEntry {
  uint32_t date = 0;  // yyyymmdd, 0xFFFFFFFF when read invalid
  uint32_t time = 0;  // hhmmss, 0xFFFFFFFF when read invalid
  char address[16] = "000.000.000.000";
  int32_t tcp_port = kDefaultNetPort;
  int32_t udp_port = kDefaultNetPort;
};

struct NetHistoryList {
  NetHistoryEntry entries[kNetHistoryEntries];
  uint32_t count = 0;
};

struct NetConnectSettingsRecord {
  int32_t UseServerTCPPort = kDefaultNetPort;
  int32_t UseServerUDPPort = kDefaultNetPort;
  int32_t UseClientTCPPort = kDefaultNetPort;
  int32_t UseClientUDPPort = kDefaultNetPort;
  int32_t UseMatchingVSTCPPort = kDefaultNetPort;
  int32_t UseMatchingVSUDPPort = kDefaultNetPort;
  char ConnectIP[16] = "000.000.000.000";
  int32_t KeyDelay = 1;
  int32_t SendKeySize = 1;
  uint32_t Version = 0;
  NetHistoryList History;
};
extern NetConnectSettingsRecord NetConnectSettings;

class CInputIPAddressData {
 public:
  virtual ~CInputIPAddressData() = default;
  char text[16] = "000.000.000.000";
};

class CInputPortNoData {
 public:
  virtual ~CInputPortNoData() = default;
  char text[6] = "46318";
};

class CInputSendKeyInfoData {
 public:
  virtual ~CInputSendKeyInfoData() = default;
  int32_t KeyDelay = 1;
  char key_delay_text[3] = " 1";
  int32_t SendKeySize = 1;
  char send_key_size_text[3] = " 1";
};

struct NetConnectInput {
  plat::Window* window = nullptr;
  uint32_t game_version = kNetGameVersion;
  uint32_t timer_speed = 2;
  uint32_t wins = 2;
  uint32_t damage_level = 2;
  CInputIPAddressData address;
  CInputPortNoData tcp_port;
  CInputPortNoData udp_port;
  CInputSendKeyInfoData key_settings;
};

// File. Load: 1 read (also empty), 0 not opened (defaults stay). Save: 1 written or
// nothing to write, 0 when it cannot be written (the old file then stays).
int LoadNetConnectSettings();
int SaveNetConnectSettings();
void SetNetConnectDefaults();
void ResetNetHistoryList();
void AddNetHistory(const char* address, int32_t tcp_port, int32_t udp_port);
uint32_t CountNetHistory();
// Stores an address text in padded form ("000.000.000.000" when it is no address).
void SetConnectIPText(const char* text);
void SetKeyDelaySetting(int32_t value);
void SetSendKeySizeSetting(int32_t value);

// Input record.
void InitNetConnectInput(NetConnectInput* in);
void ResetNetConnectInput(NetConnectInput* in);
void LoadHostConnectInput(NetConnectInput* in);
void LoadClientConnectInput(NetConnectInput* in);
void StoreHostConnectSettings(NetConnectInput* in, const char* tcp_text, const char* udp_text);
void StoreClientConnectSettings(NetConnectInput* in, const char* address, const char* tcp_text,
                                const char* udp_text);
void StoreSendKeySettings(NetConnectInput* in);
void SetHostConnectInput(NetConnectInput* in, uint16_t tcp_port, uint16_t udp_port);
void SetClientConnectInput(NetConnectInput* in, const char* address, uint16_t tcp_port, uint16_t udp_port);
void SelectNetHistoryEntry(NetConnectInput* in, uint32_t n);
void CopyHostAddressToClipboard(NetConnectInput* in, const char* address);
int ReadConnectInputFromClipboard(NetConnectInput* in);
void SetIPAddressText(CInputIPAddressData* data, const char* text);
// Five digits; ports outside 1024..49151 become 22222.
void SetPortNoText(CInputPortNoData* data, int32_t port);
// KeyDelay outside 0..18 becomes 2, SendKeySize outside 1..18 becomes 1.
void SetSendKeyInfoData(CInputSendKeyInfoData* data, int32_t key_delay, int32_t send_key_size);
