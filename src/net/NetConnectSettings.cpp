// The network settings file and the conversions between the settings record and the
// input record of a connection attempt, with their port and key-setting rules.
#include "net/NetConnectSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Clipboard.h"
#include "lib/Date.h"
#include "lib/TextScan.h"
#include "lib/TextUtil.h"
#include "net/NetSocket.h"
#include "platform/sys/File.h"

// Reads the settings text into one global record, writes it back, and moves values between that
// record and the input record of a connection attempt. Loading puts defaults in place first and
// lets each key found replace one, so a missing or short file still leaves usable values. The
// store functions go the other way: they bring the entered texts into their fixed form in the
// input record, then parse those texts into the settings. Changing the record does not write the
// file; that takes a call of SaveNetConnectSettings.
const char kNetConnectFile[] = "./System/NetConnect.dat";
NetConnectSettingsRecord NetConnectSettings;

namespace {

constexpr char kPaddedZero[] = "000.000.000.000";
// Upper limit of both key settings; the lower limits differ, 0 for KeyDelay and 1 for SendKeySize.
constexpr int32_t kMaxKeySetting = 18;

bool IsSettingsPort(int32_t p) { return p >= 1024 && p <= 49151; }
// A settings port outside the range becomes 46318, while SetPortNoText gives the input record
// 22222 for the same port.
int32_t SettingsPort(int32_t p) { return IsSettingsPort(p) ? p : kDefaultNetPort; }

// Text that is no whole number counts as port 0, which lies outside the range and so ends in a
// fallback.
int32_t PortTextValue(const char* text) {
  int32_t v = 0;
  return net::ParseDecimal(text, &v) ? v : 0;
}

// Bad text gives -1, which is outside both key ranges, so the setters turn it into 1. Zero would
// not do here, because it is a valid KeyDelay.
int32_t KeyTextValue(const char* text) {
  int32_t v = 0;
  return net::ParseDecimal(text, &v) ? v : -1;
}

// The address and both port texts of a client input; a port outside the range rule is
// stored as its fallback before anything narrows it.
void SetClientInputFields(NetConnectInput* in, const char* address, int32_t tcp_port, int32_t udp_port) {
  SetIPAddressText(&in->address, address);
  // The ports arrive as int32_t so that 70000 is seen to be out of range; cut to 16 bits it would
  // pass as 4464.
  SetPortNoText(&in->tcp_port, tcp_port);
  SetPortNoText(&in->udp_port, udp_port);
}

void CopyText(char (&dst)[16], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src);
}

// A padded address: four groups of exactly three digits.
bool ReadStrictPaddedIp(lib::CStringGetUtility& cursor, char (&out)[16]) {
  int32_t start = cursor.position();
  return lib::ReadPaddedIpText(cursor, out, sizeof out) && cursor.position() - start == 15;
}

void CopyKeySettingsFromSettings(CInputSendKeyInfoData* data) {
  SetSendKeyInfoData(data, NetConnectSettings.KeyDelay, NetConnectSettings.SendKeySize);
}

void StoreKeySettingsFromInput(const NetConnectInput* in) {
  // The texts are the source, not the numbers kept beside them, so a number changed without its
  // text is not stored.
  SetKeyDelaySetting(KeyTextValue(in->key_settings.key_delay_text));
  SetSendKeySizeSetting(KeyTextValue(in->key_settings.send_key_size_text));
}

// One history line; false when it does not match.
bool ReadHistoryLine(const char* text, int32_t length, int32_t& pos, NetHistoryEntry* e) {
  // The scan uses its own cursor, and the entry and pos are written only after the whole pattern
  // has matched; a line that fails leaves both as they were.
  lib::CStringGetUtility c;
  c.SetBuffer(text, length, pos);
  char address[16], tcp[6], udp[6];
  uint32_t date = 0, time = 0;
  if (!ReadStrictPaddedIp(c, address) || !c.MatchText(":") || !c.GetDigits(tcp, sizeof tcp, 5) ||
      !c.MatchText(",") || !c.GetDigits(udp, sizeof udp, 5) || !c.MatchText("-") ||
      !c.GetHex(&date) || !c.MatchText(",") || !c.GetHex(&time)) {
    return false;
  }
  // Date and time are decimal-packed numbers written in hex: 12:34:56 is 123456 and stands in the
  // file as 0001E240. If either is invalid both become 0xFFFFFFFF, which is not zero, so
  // CountNetHistory still counts the entry as used.
  if (!lib::CDate::IsValidDate(date) || !lib::CDate::IsValidTime(time)) date = time = 0xFFFFFFFFu;
  CopyText(e->address, address);
  // The ports are kept as read; the range rule is applied by SetPortNoText when the entry is
  // selected.
  e->tcp_port = std::atoi(tcp);
  e->udp_port = std::atoi(udp);
  e->date = date;
  e->time = time;
  pos = c.position();
  lib::ScanSkipToNextLine(text, length, pos);
  return true;
}

// The token after a key; false when the text has none.
bool NextToken(const char* text, int32_t length, int32_t& pos, char* out, size_t size) {
  if (lib::ScanSkipBlanks(text, length, pos, 0) != 0 || pos >= length) return false;
  if (text[pos] == '"') {
    int32_t r = lib::ScanQuotedString(text, length, pos, out, size, false);
    if (r < 0) return false;
    pos = r;
    return true;
  }
  pos = lib::ScanToken(text, length, pos, out, size);
  return out[0] != 0;
}

void ApplyConsistencyRule() {
  NetConnectSettingsRecord& s = NetConnectSettings;
  // With a KeyDelay of 0 the SendKeySize must be 1, otherwise it may not exceed the delay. A pair
  // that breaks this is replaced as a whole: 3 and 5 become 1 and 1. The check needs the complete
  // file, because each setter sees just its own value.
  if ((s.KeyDelay == 0 && s.SendKeySize > 1) || (s.KeyDelay >= 1 && s.SendKeySize > s.KeyDelay)) {
    s.KeyDelay = 1;
    s.SendKeySize = 1;
  }
}

// Keys may come in any order and are compared with case; an absent key keeps the value already in
// the record. A key without a value ends the parse.
void ParseSettingsText(const char* text, int32_t length) {
  NetConnectSettingsRecord& s = NetConnectSettings;
  struct PortKey {
    const char* key;
    int32_t* field;
  } ports[] = {
      {"UseServerTCPPort", &s.UseServerTCPPort},         {"UseServerUDPPort", &s.UseServerUDPPort},
      {"UseClientTCPPort", &s.UseClientTCPPort},         {"UseClientUDPPort", &s.UseClientUDPPort},
      {"UseMatchingVSTCPPort", &s.UseMatchingVSTCPPort}, {"UseMatchingVSUDPPort", &s.UseMatchingVSUDPPort},
  };
  int32_t pos = 0;
  char key[64];
  char value[64];
  for (;;) {
    key[0] = 0;
    if (!NextToken(text, length, pos, key, sizeof key)) return;
    if (std::strcmp(key, "History") == 0) {
      if (!lib::ScanSkipToNextLine(text, length, pos)) return;
      // Up to ten entry lines follow the History key. The first one that does not match ends the
      // whole parse, so keys placed after a shorter list are not read.
      for (int i = 0; i < kNetHistoryEntries; ++i) {
        if (!ReadHistoryLine(text, length, pos, &s.History.entries[i])) {
          CountNetHistory();
          return;
        }
      }
      CountNetHistory();
      continue;
    }
    // Version is listed so that its value is consumed along with it; the number itself is not
    // used.
    bool known = std::strcmp(key, "Version") == 0 || std::strcmp(key, "KeyDelay") == 0 ||
                 std::strcmp(key, "SendKeySize") == 0 || std::strcmp(key, "ConnectIP") == 0;
    for (const PortKey& p : ports) known = known || std::strcmp(key, p.key) == 0;
    // An unknown word is dropped alone, and the word after it is then tried as a key.
    if (!known) continue;
    value[0] = 0;
    if (!NextToken(text, length, pos, value, sizeof value)) return;
    int32_t v = 0;
    bool numeric = net::ParseDecimal(value, &v);
    if (std::strcmp(key, "KeyDelay") == 0) {
      SetKeyDelaySetting(numeric ? v : -1);
    } else if (std::strcmp(key, "SendKeySize") == 0) {
      SetSendKeySizeSetting(numeric ? v : -1);
    } else if (std::strcmp(key, "ConnectIP") == 0) {
      SetConnectIPText(value);
    } else {
      for (const PortKey& p : ports) {
        // A value that is no number is passed on as 0, so the port becomes 46318.
        if (std::strcmp(key, p.key) == 0) *p.field = SettingsPort(numeric ? v : 0);
      }
    }
  }
}

}  // namespace

// Version is left alone here; LoadNetConnectSettings sets it.
void SetNetConnectDefaults() {
  NetConnectSettingsRecord& s = NetConnectSettings;
  s.UseServerTCPPort = s.UseServerUDPPort = s.UseClientTCPPort = s.UseClientUDPPort = kDefaultNetPort;
  s.UseMatchingVSTCPPort = s.UseMatchingVSUDPPort = kDefaultNetPort;
  CopyText(s.ConnectIP, kPaddedZero);
  s.KeyDelay = 1;
  s.SendKeySize = 1;
  ResetNetHistoryList();
}

void ResetNetHistoryList() {
  NetHistoryList& h = NetConnectSettings.History;
  for (NetHistoryEntry& e : h.entries) e = NetHistoryEntry{};
  h.count = 0;
}

// Counts used entries from the front and stops at the first one whose date and time are both zero,
// so used entries have to stay together at the start of the list.
uint32_t CountNetHistory() {
  NetHistoryList& h = NetConnectSettings.History;
  uint32_t n = 0;
  while (n < kNetHistoryEntries && (h.entries[n].date != 0 || h.entries[n].time != 0)) ++n;
  h.count = n;
  return n;
}

void SetConnectIPText(const char* text) {
  char padded[16];
  if (!net::FormatAddressText3(text, padded, sizeof padded)) CopyText(padded, kPaddedZero);
  CopyText(NetConnectSettings.ConnectIP, padded);
}

// An out-of-range value becomes 1, not the nearest limit: 19 gives 1 rather than 18.
void SetKeyDelaySetting(int32_t value) {
  NetConnectSettings.KeyDelay = value >= 0 && value <= kMaxKeySetting ? value : 1;
}

void SetSendKeySizeSetting(int32_t value) {
  NetConnectSettings.SendKeySize = value >= 1 && value <= kMaxKeySetting ? value : 1;
}

int LoadNetConnectSettings() {
  // Set before the file is tried, so the defaults can be saved even when there was no file. While
  // Version is 0, SaveNetConnectSettings writes nothing and reports 1.
  NetConnectSettings.Version = 1;
  SetNetConnectDefaults();
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(kNetConnectFile, bytes)) return 0;
  // The extra zero byte terminates the text and is left out of the length passed on; it also gives
  // an empty file a buffer to point at.
  bytes.push_back(0);
  ParseSettingsText(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size() - 1));
  ApplyConsistencyRule();
  return 1;
}

int SaveNetConnectSettings() {
  const NetConnectSettingsRecord& s = NetConnectSettings;
  if (s.Version == 0) return 1;
  std::string t;
  t += FormatString("%s %d\r\n", "Version", 1);
  t += FormatString("%s %d\r\n", "UseServerTCPPort", s.UseServerTCPPort);
  t += FormatString("%s %d\r\n", "UseServerUDPPort", s.UseServerUDPPort);
  t += FormatString("%s %d\r\n", "UseClientTCPPort", s.UseClientTCPPort);
  t += FormatString("%s %d\r\n", "UseClientUDPPort", s.UseClientUDPPort);
  t += FormatString("%s %d\r\n", "UseMatchingVSTCPPort", s.UseMatchingVSTCPPort);
  t += FormatString("%s %d\r\n", "UseMatchingVSUDPPort", s.UseMatchingVSUDPPort);
  t += FormatString("%s %d\r\n", "KeyDelay", s.KeyDelay);
  t += FormatString("%s %d\r\n", "SendKeySize", s.SendKeySize);
  t += FormatString("%s \"%.15s\"\r\n", "ConnectIP", s.ConnectIP);
  t += "History\r\n";
  // All ten entries are written, unused ones too, in the layout ReadHistoryLine expects. The
  // argument 5 is the zero-padded width of each port.
  for (const NetHistoryEntry& e : s.History.entries) {
    t += FormatString("%.15s:%0*d,%0*d-%08X,%08X\r\n", e.address, 5, e.tcp_port, 5, e.udp_port,
                      e.date, e.time);
  }
  plat::CreateDirectories("./System");
  return plat::AtomicReplaceFile(kNetConnectFile, t.data(), t.size()) ? 1 : 0;
}

void AddNetHistory(const char* address, int32_t tcp_port, int32_t udp_port) {
  NetHistoryList& h = NetConnectSettings.History;
  int found = -1;
  for (int i = 0; i < kNetHistoryEntries && found < 0; ++i) {
    const NetHistoryEntry& e = h.entries[i];
    bool used = e.date != 0 || e.time != 0;
    if (used && std::strncmp(e.address, address, sizeof e.address) == 0 && e.tcp_port == tcp_port &&
        e.udp_port == udp_port) {
      found = i;
    }
  }
  // Only the entries ahead of the match shift down: with a match at 3, entries 2, 1 and 0 move to
  // 3, 2 and 1. Without a match all shift and the last entry drops out. Going from the back keeps
  // an entry from being overwritten before it is copied.
  int last = found >= 0 ? found : kNetHistoryEntries - 1;
  for (int i = last; i > 0; --i) h.entries[i] = h.entries[i - 1];
  NetHistoryEntry& e = h.entries[0];
  CopyText(e.address, address);
  e.tcp_port = tcp_port;
  e.udp_port = udp_port;
  lib::CDate now;
  now.SetNow();
  // Packs the date as yyyymmdd, so 31 January 2024 is 20240131. At midnight the time is 0, but the
  // date still marks the entry as used.
  e.date = now.time.year * 10000u + now.time.month * 100u + now.time.day;
  e.time = now.time.hour * 10000u + now.time.minute * 100u + now.time.second;
  CountNetHistory();
}

void SetIPAddressText(CInputIPAddressData* data, const char* text) {
  char padded[16];
  if (!net::FormatAddressText3(text, padded, sizeof padded)) CopyText(padded, kPaddedZero);
  CopyText(data->text, padded);
}

void SetPortNoText(CInputPortNoData* data, int32_t port) {
  if (port < 1024 || port > 49151) port = kFallbackInputPort;
  // The range check above keeps the number within five digits, which with the terminator fill the
  // six bytes; 1024 becomes 01024.
  std::snprintf(data->text, sizeof data->text, "%0*d", 5, port);
}

void SetSendKeyInfoData(CInputSendKeyInfoData* data, int32_t key_delay, int32_t send_key_size) {
  data->KeyDelay = key_delay >= 0 && key_delay <= kMaxKeySetting ? key_delay : 2;
  data->SendKeySize = send_key_size >= 1 && send_key_size <= kMaxKeySetting ? send_key_size : 1;
  lib::FormatTwoDigitSetting(data->KeyDelay, 0, data->key_delay_text, sizeof data->key_delay_text);
  lib::FormatTwoDigitSetting(data->SendKeySize, 1, data->send_key_size_text, sizeof data->send_key_size_text);
}

void InitNetConnectInput(NetConnectInput* in) {
  in->window = nullptr;
  in->timer_speed = in->wins = in->damage_level = 2;
  SetIPAddressText(&in->address, "0.0.0.0");
  std::snprintf(in->tcp_port.text, sizeof in->tcp_port.text, "%d", kFallbackInputPort);
  std::snprintf(in->udp_port.text, sizeof in->udp_port.text, "%d", kFallbackInputPort);
  SetSendKeyInfoData(&in->key_settings, 2, 1);
  ResetNetConnectInput(in);
  in->game_version = kNetGameVersion;
}

// Resets the address, ports and key settings; the window, game version and match rules keep their
// values.
void ResetNetConnectInput(NetConnectInput* in) {
  CopyText(in->address.text, kPaddedZero);
  SetPortNoText(&in->tcp_port, kDefaultNetPort);
  SetPortNoText(&in->udp_port, kDefaultNetPort);
  SetSendKeyInfoData(&in->key_settings, 1, 1);
}

void LoadHostConnectInput(NetConnectInput* in) {
  CopyText(in->address.text, kPaddedZero);
  SetPortNoText(&in->tcp_port, NetConnectSettings.UseServerTCPPort);
  SetPortNoText(&in->udp_port, NetConnectSettings.UseServerUDPPort);
  CopyKeySettingsFromSettings(&in->key_settings);
}

// Unlike the host variant, this one brings the stored ConnectIP along, already in padded form.
void LoadClientConnectInput(NetConnectInput* in) {
  CopyText(in->address.text, NetConnectSettings.ConnectIP);
  SetPortNoText(&in->tcp_port, NetConnectSettings.UseClientTCPPort);
  SetPortNoText(&in->udp_port, NetConnectSettings.UseClientUDPPort);
  CopyKeySettingsFromSettings(&in->key_settings);
}

void StoreHostConnectSettings(NetConnectInput* in, const char* tcp_text, const char* udp_text) {
  // The input record is corrected first and the settings are read back from it, so both hold the
  // same port: an entered 80 becomes 22222 in each.
  SetPortNoText(&in->tcp_port, PortTextValue(tcp_text));
  SetPortNoText(&in->udp_port, PortTextValue(udp_text));
  NetConnectSettings.UseServerTCPPort = SettingsPort(PortTextValue(in->tcp_port.text));
  NetConnectSettings.UseServerUDPPort = SettingsPort(PortTextValue(in->udp_port.text));
  StoreKeySettingsFromInput(in);
}

void StoreClientConnectSettings(NetConnectInput* in, const char* address, const char* tcp_text,
                                const char* udp_text) {
  SetClientInputFields(in, address, PortTextValue(tcp_text), PortTextValue(udp_text));
  // Takes the address already padded by SetClientInputFields, so the settings and the input record
  // agree on the fallback too.
  SetConnectIPText(in->address.text);
  NetConnectSettings.UseClientTCPPort = SettingsPort(PortTextValue(in->tcp_port.text));
  NetConnectSettings.UseClientUDPPort = SettingsPort(PortTextValue(in->udp_port.text));
  StoreKeySettingsFromInput(in);
}

void StoreSendKeySettings(NetConnectInput* in) { StoreKeySettingsFromInput(in); }

void SetHostConnectInput(NetConnectInput* in, uint16_t tcp_port, uint16_t udp_port) {
  CopyText(in->address.text, kPaddedZero);
  SetPortNoText(&in->tcp_port, tcp_port);
  SetPortNoText(&in->udp_port, udp_port);
  CopyKeySettingsFromSettings(&in->key_settings);
}

// Fills in the address and ports; the key settings in the record stay as they are.
void SetClientConnectInput(NetConnectInput* in, const char* address, uint16_t tcp_port, uint16_t udp_port) {
  SetClientInputFields(in, address, tcp_port, udp_port);
}

void SelectNetHistoryEntry(NetConnectInput* in, uint32_t n) {
  const NetHistoryList& h = NetConnectSettings.History;
  // n counts from 0, newest first; an index past the used entries leaves the input record
  // unchanged.
  if (n >= h.count || n >= kNetHistoryEntries) return;
  const NetHistoryEntry& e = h.entries[n];
  SetIPAddressText(&in->address, e.address);
  SetPortNoText(&in->tcp_port, e.tcp_port);
  SetPortNoText(&in->udp_port, e.udp_port);
}

void CopyHostAddressToClipboard(NetConnectInput* in, const char* address) {
  char padded[16];
  if (!net::FormatAddressText3(address, padded, sizeof padded)) CopyText(padded, kPaddedZero);
  lib::CClipboard clipboard;
  clipboard.SetText(FormatString("%s:%s,%s", padded, in->tcp_port.text, in->udp_port.text));
}

int ReadConnectInputFromClipboard(NetConnectInput* in) {
  std::string text;
  lib::CClipboard clipboard;
  if (!clipboard.GetText(text) || text.empty()) return 0;
  lib::CStringGetUtility c;
  c.SetString(text, 0);
  char address[16], tcp[6], udp[6];
  // Whatever follows the UDP digits is not looked at.
  if (!ReadStrictPaddedIp(c, address) || !c.MatchText(":") || !c.GetDigits(tcp, sizeof tcp, 5) ||
      !c.MatchText(",") || !c.GetDigits(udp, sizeof udp, 5)) {
    return 0;
  }
  // Reached only after the whole pattern has matched, so a refused text leaves the input record
  // untouched. Ports outside the range still become 22222.
  CopyText(in->address.text, address);
  SetPortNoText(&in->tcp_port, std::atoi(tcp));
  SetPortNoText(&in->udp_port, std::atoi(udp));
  // The clipboard text carries no key settings, so they come from the stored ones.
  CopyKeySettingsFromSettings(&in->key_settings);
  return 1;
}
