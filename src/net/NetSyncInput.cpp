// The per-frame key exchange of network versus: the local pad goes to the peer, and both
// sides' pad states for this frame come back from the key queues.
#include "net/NetVersus.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

NetSyncStatsRecord NetSyncStats;

namespace {

constexpr uint32_t kStatsCap = 10000;

void CountUp(uint32_t& v) {
  if (v < kStatsCap) ++v;
}

}  // namespace

int SyncNetInput() { return SyncNetInput(WSServerClient, NetSyncStats); }

int SyncNetInput(CWSServerClient& transport, NetSyncStatsRecord& stats) {
  if (transport.IsNetLinkClosed() == 1) {
    transport.CloseGameSockets();
    RequestScene(kSceneNetVSSelect);
    return 0;
  }
  CAppJoystick* j = AppJoystick;
  if (!j) return 0;
  int local = LocalPlayerSide & 1;
  PadWireInput wire_a = PackPadWireInput(j->raw[local], j->map_a[local]);
  PadWireInput wire_b = PackPadWireInput(j->raw[local], j->map_b[local]);
  int r = transport.WaitBothKeyData(wire_a, wire_b, j->NetExtraBitsOut);
  if (r == 0) {
    if (stats.on && !stats.hold_latch) {
      CountUp(stats.held_frames);
      stats.hold_latch = 1;
    }
    return 0;
  }
  j->NetExtraBitsOut = 0;
  if (stats.on) {
    stats.hold_latch = 0;
    CountUp(stats.passed_frames);
  }
  int remote = transport.role == 1 ? 0 : 1;
  for (int side = 0; side < 2; ++side) {
    PadWireInput a, b;
    uint32_t extra = 0, flags = 0;
    // Once the end marker was sent nothing more is popped: neutral input.
    if (r != 2) transport.PopKeyData(side, &a, &b, &extra, &flags);
    NetReceivedFlags[side] = flags;
    UpdatePadFromWire(side, a, b);
    j->NetExtraBitsIn[side] |= extra;
    if (stats.on && stats.samples < kStatsCap) {
      ++stats.samples;
      stats.sample_sum += transport.QueuedEntries(remote);
    }
    if (flags & net::kKeyFlagSideMark) ++NetReadyCounts[side];
  }
  return 1;
}
