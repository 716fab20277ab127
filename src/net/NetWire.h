// Sizes and field helpers of the netplay link's wire formats: the TCP control messages,
// the UDP datagrams with their key-data packets and ping records. Everything little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/DataCursor.h"

namespace net {

// TCP control messages: a u32 type followed by a fixed payload.
constexpr uint32_t kTcpTypeBytes = 4;
constexpr uint32_t kTcpMaxType = 35;
constexpr size_t kHelloBytes = 168;
constexpr size_t kHelloBlockBytes = 116;
constexpr size_t kBattleSettingsWords = 6;
// The words of the battle-settings block (message 16) that both machines play by.
constexpr size_t kSettingsSeed = 0, kSettingsWins = 1, kSettingsTimerSpeed = 2, kSettingsDamageLevel = 3;
// The words of a side's versus record (carried in the hello); word 3 is the consecutive-win
// counter, word 4 is not read.
constexpr size_t kVsCharacter = 0, kVsPalette = 1, kVsStyle = 2, kVsWinStreak = 3, kVsStage = 5, kVsMusic = 6;
constexpr size_t kGameAdjustWords = 13;  // three values and ten ping samples
constexpr size_t kPingSampleCount = 10;
// The largest fixed message (the hello) bounds the partial-message buffer.
constexpr size_t kTcpMaxMessageBytes = kHelloBytes;

// Payload bytes after the type; 32 has a length word and then that much text.
constexpr size_t TcpPayloadBytes(uint32_t type) {
  switch (type) {
    case 2: case 33: case 34: return 4;
    case 4: return kHelloBytes - kTcpTypeBytes;
    case 16: return 4 * kBattleSettingsWords;
    case 17: return 2;
    case 25: return 4 * kGameAdjustWords;
    case 28: return 8;
    case 32: return 4;
    default: return 0;
  }
}

// UDP datagrams: sender side, kind, payload.
constexpr size_t kUdpHeaderBytes = 8;
constexpr size_t kUdpMaxBytes = 1024;
constexpr uint32_t kUdpMaxKind = 6;
enum : uint32_t {
  kUdpKeyData = 0,
  kUdpResendRequest = 1,
  kUdpResend = 2,
  kUdpNotHeld = 3,
  kUdpProbe = 4,
  kUdpPingRequest = 5,
  kUdpPingAnswer = 6,
};

// Key-data packet: sequence, sub-kind, length of what follows the length word, sender
// side, entry count, entries.
constexpr size_t kKeyPacketHeaderBytes = 20;
constexpr size_t kKeyEntryBytes = 24;
constexpr uint32_t kKeyPacketMaxEntries = 41;  // keeps a packet inside one 1024-byte slot
enum : uint32_t { kKeySubFrames = 0, kKeySubDelay = 1, kKeySubEnd = 2 };
constexpr size_t kPingRecordBytes = 24;
// How long a ping waits for its answer: a longer round trip is no sample.
constexpr uint32_t kPingWaitMs = 1000;

// Key-entry flag bits.
constexpr uint32_t kKeyFlagSideMark = 0x40000000;
constexpr uint32_t kKeyFlagEndMarker = 0x80000000;

// Queue limits; the key delay and the batch size never exceed kMaxKeyDelay.
constexpr uint32_t kKeyQueueEntries = 108;
constexpr uint32_t kKeyBatchEntries = 36;
constexpr uint32_t kMaxKeyDelay = 18;

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

}  // namespace net
