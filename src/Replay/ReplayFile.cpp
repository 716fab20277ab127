// The replay in memory, its run-length input streams, and the field-by-field file reader
// and writer.
#include "Replay/ReplayFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "FilePacFunc/DataFileReader.h"
#include "lib/DataCursor.h"
#include "platform/sys/File.h"

// ---- header and input words --------------------------------------------------------------

ReplayHeader::ReplayHeader() { std::memcpy(magic.data(), kReplayMagic, sizeof kReplayMagic); }

// Button-word bits 8..11 and 20 upward are dropped, and the top byte of the result stays 0.
// Buttons 0x3005 with released 0x01 give 0x03 | 0x0500 | 0x010000 = 0x010503.
uint32_t PackReplayInputWord(uint32_t buttons, uint32_t released) {
  return ((buttons >> 12) & 0xFFu) | ((buttons & 0xFFu) << 8) | ((released & 0xFFu) << 16);
}

// Inverse of PackReplayInputWord for the bits it keeps: 0x010503 gives back buttons 0x3005 and
// released 0x01. Bits 24..31 of the word are ignored.
void UnpackReplayInputWord(uint32_t word, uint32_t* buttons, uint32_t* released) {
  *buttons = ((word & 0xFFu) << 12) | ((word >> 8) & 0xFFu);
  *released = (word >> 16) & 0xFFu;
}

// ---- input stream ------------------------------------------------------------------------

void ReplayInputStream::Append(const ReplayInputRun& run) {
  // One call records one frame: run.length is not read, so a caller cannot add several frames at
  // once.
  if (!runs.empty()) {
    ReplayInputRun& current = runs.back();
    // A full run is closed even when the input has not changed, since the length must fit the
    // file's single byte. 300 equal frames become a run of 248 and a run of 52.
    if (current.direction == run.direction && current.word == run.word &&
        current.length < kReplayMaxRunLength) {
      ++current.length;
    } else {
      runs.push_back({run.direction, 1, run.word});
    }
  } else {
    runs.push_back({run.direction, 1, run.word});
  }
  // Keeps the index on the newest run, so CurrentRun returns the input just recorded.
  run_index = static_cast<uint32_t>(runs.size() - 1);
  ++counted_frames;
  // A length asked for before this frame no longer holds.
  total_frames = 0;
}

ReplayInputRun ReplayInputStream::CurrentRun() const {
  return HasCurrentRun() ? runs[run_index] : ReplayInputRun{};
}

void ReplayInputStream::Clear() {
  // Swapping with an empty temporary also gives up the buffer, which a plain clear() would keep
  // allocated.
  std::vector<ReplayInputRun>().swap(runs);
  total_frames = 0;
}

uint32_t ReplayInputStream::TotalFrames() {
  // 0 stands for "not computed", so an empty stream is summed again on each call, at no real cost.
  // Filling this cache is why this method, FrameLength and RoundFrameLength are not const.
  if (total_frames == 0) {
    uint32_t sum = 0;
    for (const ReplayInputRun& r : runs) sum += r.length;
    total_frames = sum;
  }
  return total_frames;
}

// Returns to the first frame for playing; the runs and the cached total are left alone.
void ReplayInputStream::Rewind() {
  counted_frames = 0;
  run_index = 0;
  position = 0;
}

void ReplayInputStream::Step() {
  if (HasCurrentRun()) {
    // position counts frames inside the run. A run of length 3 stays current for three frames: two
    // steps leave position at 1 and 2, the third moves to the next run.
    if (++position >= runs[run_index].length) {
      ++run_index;
      position = 0;
    }
  }
  // Counting goes on after the stream has ended, so a short stream keeps pace with the longer
  // ones.
  ++counted_frames;
}

// ---- round -------------------------------------------------------------------------------

void ReplayRound::Clear() {
  // The seeds, the snapshot and the last two reserved words keep their values; a new recording has
  // to set what it needs of them.
  for (ReplayInputStream& s : streams) s.Clear();
  // A slot recorded again keeps no draws of the recording it replaces.
  random_values.clear();
  reserved[0] = 0;
}

void ReplayRound::Rewind() {
  for (ReplayInputStream& s : streams) s.Rewind();
}

void ReplayRound::Step() {
  for (ReplayInputStream& s : streams) s.Step();
}

bool ReplayRound::IsFinished() const {
  // The round lasts as long as its longest stream; streams that ended earlier yield empty runs
  // meanwhile. A round with no input at all counts as finished at once.
  return std::none_of(streams.begin(), streams.end(),
                      [](const ReplayInputStream& s) { return s.HasCurrentRun(); });
}

uint32_t ReplayRound::FramesCounted() const {
  uint32_t most = 0;
  for (const ReplayInputStream& s : streams) most = std::max(most, s.counted_frames);
  return most;
}

uint32_t ReplayRound::FrameLength() {
  uint32_t most = 0;
  for (ReplayInputStream& s : streams) most = std::max(most, s.TotalFrames());
  return most;
}

// ---- replay ------------------------------------------------------------------------------

void CReplayFile::EnsureRounds(size_t n) {
  // n is a count, not an index: to use rounds[i], pass i + 1 as SetRoundSnapshot does. The list is
  // never shortened here, but growing it may move the rounds, so pointers from CurrentRound must
  // not be kept across the call.
  if (rounds.size() <= n) rounds.resize(n);
}

void CReplayFile::ClearRound(size_t i) {
  if (i < rounds.size()) rounds[i].Clear();
}

ReplayRound* CReplayFile::CurrentRound() {
  return current_round < rounds.size() ? &rounds[current_round] : nullptr;
}

const ReplayRound* CReplayFile::CurrentRound() const {
  return current_round < rounds.size() ? &rounds[current_round] : nullptr;
}

void CReplayFile::AppendInput(int stream, const ReplayInputRun& run) {
  if (stream < 0 || stream >= kReplayStreamCount) return;
  // Recording into the slot just past the end creates it: with one round and current_round 1, a
  // second round with default seeds and snapshot is added.
  if (rounds.size() <= current_round) rounds.emplace_back();
  // A current index more than one past the end (set from outside) still finds no round.
  if (ReplayRound* round = CurrentRound()) round->streams[stream].Append(run);
}

ReplayInputRun CReplayFile::GetInput(int stream) const {
  const ReplayRound* round = CurrentRound();
  if (!round || stream < 0 || stream >= kReplayStreamCount) return {};
  return round->streams[stream].CurrentRun();
}

void CReplayFile::RewindAll() {
  for (ReplayRound& r : rounds) r.Rewind();
  current_round = 0;
}

void CReplayFile::RewindCurrent() {
  if (ReplayRound* round = CurrentRound()) round->Rewind();
}

void CReplayFile::StepCurrent() {
  if (ReplayRound* round = CurrentRound()) round->Step();
}

bool CReplayFile::IsCurrentFinished() const {
  const ReplayRound* round = CurrentRound();
  // A missing round reads as finished, so playback that has moved past the last round does not
  // wait for it.
  return !round || round->IsFinished();
}

uint32_t CReplayFile::CurrentFramesCounted() const {
  const ReplayRound* round = CurrentRound();
  return round ? round->FramesCounted() : 0;
}

uint32_t CReplayFile::RoundFrameLength(size_t i) {
  return i < rounds.size() ? rounds[i].FrameLength() : 0;
}

void CReplayFile::GetRoundSnapshot(size_t i, ReplayRoundSnapshot* destination) const {
  // An index past the end leaves the destination as the caller had it.
  if (i < rounds.size()) *destination = rounds[i].snapshot;
}

void CReplayFile::SetRoundSnapshot(size_t i, const ReplayRoundSnapshot& snapshot) {
  EnsureRounds(i + 1);
  rounds[i].snapshot = snapshot;
}

void CReplayFile::AppendRandomValue(uint32_t v) {
  // Unlike AppendInput this creates no round; a value that arrives before the round exists is
  // dropped.
  if (ReplayRound* round = CurrentRound()) round->random_values.push_back(v);
}

// ---- file image --------------------------------------------------------------------------

namespace {

// Builds the file byte by byte, low byte first, so neither struct padding nor the host's byte
// order reaches the file.
class ImageWriter {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Field order and widths must match ReadHeader and add up to kReplayHeaderSize: 16 + 4 + 4 + 12 +
// 4 + 4 + 16 + 32 = 92.
void WriteHeader(ImageWriter& w, const ReplayHeader& h) {
  w.Bytes(h.magic.data(), h.magic.size());
  w.U32(h.version);
  w.U32(h.reserved0);
  for (uint16_t v : h.date) w.U16(v);
  w.U32(h.reserved1);
  w.U32(h.stage);
  w.I32(h.difficulty);
  w.I32(h.damage_level);
  w.I32(h.wins_needed);
  w.I32(h.timer_speed);
  for (const ReplayPlayerBlock& p : h.players) {
    w.I32(p.cpu);
    w.I32(p.character);
    w.I32(p.style);
    w.I32(p.palette);
  }
}

void WriteRound(ImageWriter& w, const ReplayRound& r) {
  for (int32_t seed : r.seeds) w.I32(seed);
  // Pads the seeds to the fixed block size; eleven streams take 44 bytes and leave 84 zeros.
  // ReadRound skips the same amount.
  w.Zeros(kReplaySeedBlockSize - 4 * kRandStreamCount);
  for (uint32_t v : r.reserved) w.U32(v);
  for (const ReplayInputStream& s : r.streams) {
    w.U32(static_cast<uint32_t>(s.runs.size()));
    for (const ReplayInputRun& run : s.runs) {
      // These three writes make the 6 bytes of kReplayRunSize, which ReadRound uses to bound the
      // run count.
      w.U8(run.length);
      w.U8(run.direction);
      w.U32(run.word);
    }
  }
  w.U32(static_cast<uint32_t>(r.random_values.size()));
  for (uint32_t v : r.random_values) w.U32(v);
  const ReplayRoundSnapshot& s = r.snapshot;
  w.U32(s.size);
  w.U32(s.final_round);
  for (const RoundWinBlock& b : s.wins) {
    w.U32(b.size);
    w.U32(b.count);
    for (uint32_t m : b.marks) w.U32(m);
    w.U32(b.match_point);
  }
  for (const ReplayCharaBlock& c : s.charas) {
    w.U32(c.size);
    w.I32(c.magic_circuit);
  }
}

// The magic and version test shared by the header check and the loader: 1, -2 or -3.
int CheckMagicAndVersion(const uint8_t* data, size_t size) {
  // The size is tested first so that memcmp never reads past a short buffer. Byte 15 is not
  // compared.
  if (size < sizeof kReplayMagic || std::memcmp(data, kReplayMagic, sizeof kReplayMagic) != 0)
    return -2;
  if (size < 20 || LoadU32(data + 16) != kReplayVersion) return -3;
  return 1;
}

// The header fields after the magic and version checks; false when the bytes run out.
bool ReadHeader(DataCursor& c, ReplayHeader* h) {
  c.Bytes(h->magic.data(), h->magic.size());
  c.U32(&h->version);
  c.U32(&h->reserved0);
  for (uint16_t& v : h->date) c.U16(&v);
  c.U32(&h->reserved1);
  c.U32(&h->stage);
  c.I32(&h->difficulty);
  c.I32(&h->damage_level);
  c.I32(&h->wins_needed);
  c.I32(&h->timer_speed);
  for (ReplayPlayerBlock& p : h->players) {
    c.I32(&p.cpu);
    c.I32(&p.character);
    c.I32(&p.style);
    c.I32(&p.palette);
  }
  return c.Ok();
}

// A count read from the file may claim no more items than the bytes left can hold.
bool ReadCount(DataCursor& c, size_t item_size, uint32_t* count) {
  // Dividing the bytes left avoids the overflow that count * item_size could hit, and it bounds
  // the resize that follows. With 60 bytes left and 6-byte runs, 10 passes and 11 fails.
  return c.U32(count) && *count <= c.Remaining() / item_size;
}

const char* ReadRound(DataCursor& c, ReplayRound* r) {
  for (int32_t& seed : r->seeds) c.I32(&seed);
  if (!c.Skip(kReplaySeedBlockSize - 4 * kRandStreamCount)) return "seed block";
  for (uint32_t& v : r->reserved) c.U32(&v);
  if (!c.Ok()) return "reserved words";
  for (ReplayInputStream& s : r->streams) {
    uint32_t count = 0;
    if (!ReadCount(c, kReplayRunSize, &count)) return "input run count";
    s.runs.resize(count);
    // ReadCount has already shown that the bytes for these runs exist, so the loop needs no
    // end-of-data test.
    for (ReplayInputRun& run : s.runs) {
      c.U8(&run.length);
      c.U8(&run.direction);
      c.U32(&run.word);
      // A run of no frames would never end; directions are numpad digits.
      if (run.length == 0) return "input run length";
      if (run.direction > kReplayMaxDirection) return "input run direction";
    }
  }
  uint32_t values = 0;
  if (!ReadCount(c, 4, &values)) return "random value count";
  r->random_values.resize(values);
  for (uint32_t& v : r->random_values) c.U32(&v);
  ReplayRoundSnapshot& s = r->snapshot;
  c.U32(&s.size);
  c.U32(&s.final_round);
  for (RoundWinBlock& b : s.wins) {
    c.U32(&b.size);
    c.U32(&b.count);
    for (uint32_t& m : b.marks) c.U32(&m);
    c.U32(&b.match_point);
    // Once the data has run out the count means nothing, so that case is left to the "round
    // snapshot" test below.
    if (c.Ok() && b.count > kReplayMaxWinMarks) return "round win count";
  }
  for (ReplayCharaBlock& ch : s.charas) {
    c.U32(&ch.size);
    c.I32(&ch.magic_circuit);
  }
  if (!c.Ok()) return "round snapshot";
  return nullptr;
}

// Null on success, else the name of the first bad field.
const char* ParseReplayImage(const uint8_t* data, size_t size, CReplayFile* replay) {
  switch (CheckMagicAndVersion(data, size)) {
    case -2: return "magic";
    case -3: return "version";
    default: break;
  }
  // The cursor starts at byte 0 again, so the header read also takes in the magic and version just
  // checked.
  DataCursor c(data, size);
  if (!ReadHeader(c, &replay->header)) return "header";
  uint32_t count = 0;
  if (!c.U32(&count)) return "round count";
  // The smallest round takes 304 bytes, so 700 bytes left allow at most 2 rounds. This comes
  // before the resize, keeping a tiny file from asking for a huge list.
  if (count >= kReplayMaxRoundCount || count > c.Remaining() / kReplayMinRoundSize)
    return "round count";
  replay->rounds.resize(count);
  for (ReplayRound& r : replay->rounds) {
    if (const char* bad = ReadRound(c, &r)) return bad;
  }
  if (c.Remaining() != 0) return "file length";
  return nullptr;
}

// The first `n` bytes of an opened file (fewer when it is shorter).
size_t ReadPrefix(DataFileReader* reader, uint8_t* out, size_t n) {
  if (!FileReaderRead(reader, out, static_cast<uint32_t>(n), static_cast<uint32_t>(n))) return 0;
  // Callers compare this count with what they asked for to notice a short file.
  return reader->bytes_read.load();
}

}  // namespace

std::vector<uint8_t> CReplayFile::ToBytes() const {
  ImageWriter w;
  WriteHeader(w, header);
  w.U32(static_cast<uint32_t>(rounds.size()));
  for (const ReplayRound& r : rounds) WriteRound(w, r);
  // Out() returns a reference into the local writer; moving from it hands over the buffer without
  // copying the image.
  return std::move(w.Out());
}

int CReplayFile::Load(const char* path) {
  DataFileReader reader;
  if (!FileReaderOpen(&reader, path, true)) return 0;
  uint32_t size = FileReaderGetSize(&reader);
  std::vector<uint8_t> image(size);
  if (size > 0 && ReadPrefix(&reader, image.data(), size) != size) {
    std::fprintf(stderr, "replay %s: the file could not be read whole\n", path);
    return 0;
  }
  // Parsing fills its target as it goes and may stop halfway, so it works on a scratch object. The
  // members change only after the whole image has passed.
  CReplayFile fresh;
  if (const char* bad = ParseReplayImage(image.data(), image.size(), &fresh)) {
    std::fprintf(stderr, "replay %s: bad %s\n", path, bad);
    return 0;
  }
  header = fresh.header;
  rounds.swap(fresh.rounds);
  current_round = 0;
  return 1;
}

int CReplayFile::Save(const char* path) const {
  std::vector<uint8_t> image = ToBytes();
  return plat::AtomicReplaceFile(path, image.data(), image.size()) ? 1 : 0;
}

int CheckReplayFile(const char* path) {
  DataFileReader reader;
  if (!FileReaderOpen(&reader, path, true)) return -1;
  // 20 bytes are the 16 of the magic and the 4 of the version, all that the check looks at.
  uint8_t head[20] = {};
  size_t got = ReadPrefix(&reader, head, sizeof head);
  return CheckMagicAndVersion(head, got);
}

int ReadReplayHeaderFromFile(const char* path, ReplayHeader* header) {
  DataFileReader reader;
  if (!FileReaderOpen(&reader, path)) return 0;
  uint8_t bytes[kReplayHeaderSize] = {};
  if (ReadPrefix(&reader, bytes, sizeof bytes) != sizeof bytes) return 0;
  DataCursor c(bytes, sizeof bytes);
  // Filled first and copied at the end, so a failure leaves the caller's header alone. Magic and
  // version are not tested here; SortInNextEntry runs CheckReplayFile beforehand.
  ReplayHeader read;
  if (!ReadHeader(c, &read)) return 0;
  *header = read;
  return 1;
}
