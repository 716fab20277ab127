// The network versus word tables: the kill-information table beside the select table,
// reading a word by number, the waiting-user count line made from a word, and the
// matching login's end code turned into a message category and a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/NetVSSelectTextInfo.h"
#include "shell/TextInfoIndex.h"

constexpr char kNetVSKillInfoWordPath[] = ".\\InformationNet\\NetVSKillInfoWord.ini";

class CNetVSKillInfoTextInfo : public CTextInfoIndex {
 public:
  void GetPath(char* buffer, size_t size) override;
};

extern CNetVSKillInfoTextInfo NetVSKillInfoTextInfo;

// Words of the select table that the code names.
enum : uint32_t {
  kWordAddressPrefix = 0,
  kWordTcpPrefix = 1,
  kWordUdpPrefix = 2,
  kWordDatePrefix = 3,
  kWordPagePrefix = 4,
  kWordHostAddressLines = 5,  // five lines: heading, public, local, TCP, UDP
  kWordHostTcpPrompt = 10,
  kWordHostUdpPrompt = 11,
  kWordClientAddressPrompt = 12,
  kWordClientTcpPrompt = 13,
  kWordClientUdpPrompt = 14,
  kWordHistoryEmptyTitle = 15,
  kWordHistoryEmpty = 16,
  kWordClipboardEmptyTitle = 17,
  kWordClipboardEmpty = 18,
  kWordCancelHint = 20,
  kWordHostReadyHint = 21,
  kWordHostTitle = 28,
  kWordClientTitle = 29,
  kWordConnecting = 30,
  kWordMessageTitle = 31,
  kWordHelloExchange = 32,
  kWordHostReady = 33,
  kWordReconnecting = 34,
  kWordHostBusyRetry = 35,
  kWordCancelled = 36,
  kWordPingTest = 37,
  kWordMatchingWaitTitle = 38,
  kWordMatchingWaitLine = 39,
  kWordLoggingIn = 40,
  kWordWaitingForOpponent = 41,
  kWordUserCount = 42,
  kWordLogoutTitle = 43,
  kWordLoggingOut = 44,
  kWordLoggedOut = 45,
  kWordChoiceMessage = 46,
  kWordChoiceA = 47,
  kWordChoiceB = 48,
  kWordHelloMismatch = 49,
  kWordVersionDiffersHost = 50,
  kWordVersionDiffersClient = 51,
  kWordMatchDissolved = 52,
  kWordNoPeer = 53,
  kWordThirdMismatch = 54,
  kWordProbeToHostFailed = 55,
  kWordProbeToClientFailed = 56,
  kWordLocalCheckFailed = 57,
  kWordPeerRefused = 58,
  kWordRefused = 59,
  kWordSocketError = 61,
  kWordError = 62,
  kWordHostBusy = 63,
  kWordReturnCode = 64,
  kWordPingTestFailed = 67,
  kWordHostBusyThrice = 68,
  kWordHostSessionFailed = 75,
  kWordClientSessionFailed = 76,
  kWordSessionFailed = 77,
  kWordLinkFailed = 78,
  kWordNoStatus = 80,
};

// Word n of a table, built on first use; empty when the file is missing or has no word n.
std::string GetWord(CTextInfoIndex& table, uint32_t n);
inline std::string SelectWord(uint32_t n) { return GetWord(NetVSSelectTextInfo, n); }
inline std::string KillInfoWord(uint32_t n) { return GetWord(NetVSKillInfoTextInfo, n); }

// The word with the count put in its one integer conversion ("%d", "%i" or "%u", with
// the flags "-+ #0", a width of up to three digits and an "l"), and "%%" made "%". The
// word comes from a file, so it never reaches printf as it stands: a word with any other
// conversion, or with more than one, is shown as it stands.
std::string FormatCountWord(const std::string& word, int32_t count);

// The category of a login end code (0 none, 1 to 4), and the word that explains it.
void GetCloseStatusCategory(uint32_t* category, uint32_t* status, uint32_t end_code);
uint32_t GetCloseStatusWord(uint32_t status);
