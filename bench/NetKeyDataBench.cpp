// One frame of key data through both sides of the transport without sockets: the local
// push, the packet into the send window, the receiver's store and delivery, and the pops;
// batch sizes 1 and 18. And the hello block's scramble.
#include <benchmark/benchmark.h>

#include <memory>

#include "net/RandCodeProtect.h"
#include "net/WSServerClient.h"

namespace {

void NetKeyDataFrame(benchmark::State& state) {
  auto sender = std::make_unique<CWSServerClient>();
  auto receiver = std::make_unique<CWSServerClient>();
  sender->role = 0;
  receiver->role = 1;
  receiver->peer_ip = 0x0100007F;
  sender->key_batch_size = static_cast<uint32_t>(state.range(0));
  PadWireInput pad;
  uint32_t frame = 0;
  for (auto _ : state) {
    pad.buttons = ++frame;
    // No socket is open: the send fails after the packet is in the send window, which
    // is the work of a frame up to the wire.
    uint32_t before = sender->SendSequence();
    sender->PushLocalKeyData(pad, pad, 0, 0);
    if (sender->SendSequence() != before) {
      uint8_t dgram[net::kUdpMaxBytes];
      size_t n = sender->SentKeyDatagram(before, dgram);
      receiver->ReceiveDatagram(dgram, n, 0x0100007F, 1);
    }
    PadWireInput a, b;
    uint32_t extra, flags;
    sender->PopKeyData(0, &a, &b, &extra, &flags);
    while (receiver->QueuedEntries(0) > 0) receiver->PopKeyData(0, &a, &b, &extra, &flags);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(NetKeyDataFrame)->Arg(1)->Arg(18);

void NetHelloScramble(benchmark::State& state) {
  uint8_t block[116] = {};
  uint32_t seed = 1;
  for (auto _ : state) {
    CRandEncodeDataProtect enc;
    enc.SetSeed(seed++, 0);
    enc.ScrambleEncode(block, sizeof block);
    CRandDecodeDataProtect dec;
    dec.SetSeed(seed - 1, enc.running_sum);
    dec.ScrambleDecode(block, sizeof block);
    benchmark::DoNotOptimize(dec.running_sum);
  }
}
BENCHMARK(NetHelloScramble);

}  // namespace
