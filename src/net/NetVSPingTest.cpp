// The UDP probes, the ping test and the start barrier.
#include "net/NetVSPingTest.h"

#include "net/WSServerClient.h"

namespace {

// Steps the probes, the ping test and the start barrier as small state machines, each making at
// most one transition per update. The probe pair talks through numbered messages seen in
// last_event: the receiver asks and judges, the sender answers. The host's ping test averages the
// answered samples, looks up a key delay in the threshold table and sends it, or sends a failure
// that the client's side waits for. Each table row is built here as 18 multiples of a step between
// a negative first word and a closing -1.
constexpr std::array<int32_t, kKeyDelayThresholdWords> ThresholdRow(int32_t step) {
  std::array<int32_t, kKeyDelayThresholdWords> row{};
  row[0] = -65535;
  for (int k = 1; k <= 18; ++k) row[static_cast<size_t>(k)] = step * k;
  row[19] = -1;
  return row;
}

// The one mapping of the four testers' states to their update's answer.
int TesterResult(int32_t state, int32_t passed, int32_t failed) {
  if (state == passed) return kNetTestPassed;
  if (state == failed) return kNetTestFailed;
  if (state == -2) return kNetTestError;
  if (state == -1) return kNetTestIdle;
  return kNetTestRunning;
}

}  // namespace

const std::array<std::array<int32_t, kKeyDelayThresholdWords>, kKeyDelayThresholdRows> KeyDelayThresholds = {
    ThresholdRow(805), ThresholdRow(720)};

// In row 0, 1000 is not below 805 but is below 1610, so the result is 2. A value equal to a bound
// moves on to the next index, and from 14490 (18 times 805) upward the result is 0.
uint32_t KeyDelayForOneWay(uint32_t rounded) {
  const auto& row = KeyDelayThresholds[0];
  for (size_t k = 0; k < row.size() && row[k] != -1; ++k) {
    // The sign test must come before the cast: the negative first word would turn into a huge
    // unsigned bound and match at once.
    if (row[k] > 0 && static_cast<uint32_t>(row[k]) > rounded) return static_cast<uint32_t>(k);
  }
  return 0;
}

int CUDPTestSend::Update(CWSServerClient& t) {
  switch (state) {
    case 0:
      if (t.last_event == 18) state = 1;
      break;
    case 1:
      // The probe goes out before message 21, and 21 is sent only if the probe was, because 21
      // starts the receiver's timeout.
      state = t.SendPortProbe() == 0 && t.SendNetMessage(21) == 0 ? 2 : -2;
      break;
    case 2:
      if (t.last_event == 19) {
        // The receiver asked for another try: 22 acknowledges it, and the sender waits again for
        // 18.
        state = t.SendNetMessage(22) == 0 ? 0 : -2;
      } else if (t.last_event == 20) {
        state = 3;
      } else if (t.last_event == 23) {
        state = 4;
      }
      break;
    default:
      break;
  }
  return TesterResult(state, 3, 4);
}

int CUDPTestRecv::Update(CWSServerClient& t) {
  switch (state) {
    case 0:
      // Only a fresh start clears the count. A retry sends 18 from state 3 and skips this state,
      // so earlier attempts still count.
      attempts = 0;
      state = t.SendNetMessage(18) == 0 ? 1 : -2;
      break;
    case 1:
      if (t.last_event == 21) {
        StartStopwatch(&stopwatch);
        state = 2;
      }
      break;
    case 2:
      // The probe is checked before the clock, so one that arrives just at the timeout still
      // passes.
      if (t.probe_received.load() >= 1) {
        t.probe_passed = 1;
        state = t.SendNetMessage(20) == 0 ? 4 : -2;
      } else if (GetElapsedMs(&stopwatch) >= kProbeRetryMs) {
        ++attempts;
        StartStopwatch(&stopwatch);
        // The first four timeouts ask for a retry with 19; the fifth gives up with 23.
        if (attempts >= kProbeAttempts) {
          state = t.SendNetMessage(23) == 0 ? 5 : -2;
        } else {
          state = t.SendNetMessage(19) == 0 ? 3 : -2;
        }
      }
      break;
    case 3:
      if (t.last_event == 22) state = t.SendNetMessage(18) == 0 ? 1 : -2;
      break;
    default:
      break;
  }
  return TesterResult(state, 4, 5);
}

void CUDPPingTestSend::Start(CWSServerClient& t) {
  state = 0;
  pings = 0;
  extra_series = 0;
  t.ClearPingSamples();
  StartStopwatchBackdated(&stopwatch);
}

int CUDPPingTestSend::Update(CWSServerClient& t) {
  switch (state) {
    case 0:
      if (GetElapsedMs(&stopwatch) < kPingSpacingMs) break;
      if (t.SendPingRequest(static_cast<uint32_t>(pings + 1)) != 0) {
        state = -2;
        break;
      }
      if (++pings >= kPingsPerSeries) state = 1;
      // Restarted after the last ping as well, so the wait for answers is measured from the tenth
      // ping.
      StartStopwatch(&stopwatch);
      break;
    case 1:
      // Ends early once all ten samples are in; otherwise the time limit ends it.
      if (t.CountPingSamples() == net::kPingSampleCount || GetElapsedMs(&stopwatch) >= net::kPingWaitMs) state = 2;
      break;
    case 2:
      // Eight answers of ten are enough. With fewer, up to five more series follow the first, so
      // at most 60 pings are sent.
      if (t.CountPingSamples() >= kPingAnswersNeeded) {
        state = 3;
      } else if (extra_series < kPingExtraSeries) {
        // The samples already answered stay; a new series fills only the empty ones.
        ++extra_series;
        pings = 0;
        state = 0;
      } else {
        state = t.SendNetMessage(26) == 0 ? 5 : -2;
      }
      break;
    case 3: {
      // Summed in 64 bits: ten samples near the top of 32 bits, which a peer can forge,
      // would wrap a 32-bit sum into a small, wrong delay.
      uint64_t sum = 0;
      uint32_t n = 0;
      for (size_t i = 0; i < net::kPingSampleCount; ++i) {
        uint32_t s = t.PingSample(static_cast<int>(i));
        // This value marks an unanswered sample, which must stay out of both the sum and the
        // count.
        if (s == 0xFFFFFFFFu) continue;
        sum += s;
        ++n;
      }
      uint32_t average = n ? static_cast<uint32_t>(sum / n) : 0;
      // Half the round trip: an average of 3000 gives 1500 one way, which the table maps to key
      // delay 2.
      uint32_t one_way = average / 2;
      uint32_t rounded = one_way % 10 != 0 ? one_way + 1 : one_way;
      uint32_t key_delay = KeyDelayForOneWay(rounded);
      // 0 means that the delay is beyond the table, so the test fails even though enough pings
      // were answered.
      if (key_delay == 0) {
        state = t.SendNetMessage(26) == 0 ? 5 : -2;
      } else {
        state = t.SendGameAdjust(one_way, rounded, key_delay) == 0 ? 4 : -2;
      }
      break;
    }
    default:
      break;
  }
  return TesterResult(state, 4, 5);
}

int CUDPPingTestRecv::Update(CWSServerClient& t) {
  // Events are read only in state 0, so a verdict holds once reached and an idle tester stays
  // idle.
  if (state == 0) {
    if (t.last_event == 25) {
      state = 1;
    } else if (t.last_event == 26 || t.last_event == 31) {
      // The host sends its kill right after the failure message; when both arrive
      // between two frames only the kill is left to see, and it means the same.
      state = 2;
    }
  }
  return TesterResult(state, 1, 2);
}

int CNetVSStartGameAdjustManager::Update(CWSServerClient& t) {
  switch (step) {
    case 0:
      step = t.SendSyncValue(1) == 0 ? 1 : -2;
      break;
    case 1:
      if (t.GetAgreedSyncValue() != 1) break;
      t.ShiftSyncValues();
      // Key data is cleared before 2 is sent, so agreement on 2 means that both machines have
      // cleared theirs.
      t.ClearKeyDataForGame();
      t.last_event = 0;
      step = t.SendSyncValue(2) == 0 ? 2 : -2;
      break;
    case 2:
      if (t.GetAgreedSyncValue() != 2) break;
      t.ShiftSyncValues();
      step = t.SendSyncValue(3) == 0 ? 3 : -2;
      break;
    case 3:
      if (t.GetAgreedSyncValue() != 3) break;
      t.ShiftSyncValues();
      step = 4;
      break;
    default:
      break;
  }
  // An idle barrier, step -1, also answers 0, the same as a running one.
  return step == 4 ? 1 : step == -2 ? -1 : 0;
}
