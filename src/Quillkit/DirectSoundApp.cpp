// Sound device, whole-sound and streamed buffers over our mixer, and the Ogg Vorbis reader
// over memory.
#include "Quillkit/DirectSoundApp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

SoundDevice* SoundDeviceObject = nullptr;
plat::CriticalSection OggDecoderLock;
std::atomic<uint32_t> CDSoundStreamBuffer::LastJoinWaits{0};

const uint8_t kSubFormatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

namespace {

const uint8_t kSubFormatFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A sound effect is decoded whole; a length beyond this (about 25 minutes of 44100 Hz
// stereo) is taken for a damaged length field rather than allocated.
constexpr uint32_t kMaxWholeSoundBytes = 256u << 20;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// First offset >= from where the four bytes of tag begin, with `need` bytes there; -1 if none.
int64_t FindTag(const uint8_t* data, uint32_t size, uint32_t from, const char* tag, uint32_t need) {
  if (need < 4) need = 4;
  for (uint64_t i = from; i + need <= size; ++i) {
    if (std::memcmp(data + i, tag, 4) == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

// The mixer's view of a format; false when it is nothing the mixer plays.
bool ToAudioFormat(const WaveFormatEx& w, plat::AudioFormat* out) {
  bool is_float;
  if (w.formatTag == kWaveFormatPcm) {
    is_float = false;
  } else if (w.formatTag == kWaveFormatIeeeFloat) {
    is_float = true;
  } else if (w.formatTag == kWaveFormatExtensible && w.cbSize >= 22) {
    if (std::memcmp(w.subFormat, kSubFormatPcm, 16) == 0) {
      is_float = false;
    } else if (std::memcmp(w.subFormat, kSubFormatFloat, 16) == 0) {
      is_float = true;
    } else {
      return false;
    }
  } else {
    return false;
  }
  plat::AudioFormat f{w.channels, w.samplesPerSec, w.bitsPerSample, is_float};
  if (!plat::IsPlayableFormat(f) || f.BlockAlign() != w.blockAlign) return false;
  *out = f;
  return true;
}

std::unique_ptr<plat::AudioBuffer> CreateDeviceBuffer(const WaveFormatEx& w, uint32_t bytes) {
  if (!SoundDeviceObject || !SoundDeviceObject->sound) return nullptr;
  plat::AudioFormat f;
  if (!ToAudioFormat(w, &f)) return nullptr;
  return SoundDeviceObject->sound->CreateBuffer(f, bytes);
}

// Writes src over `bytes` of the buffer from offset, across the wrap.
bool WriteBuffer(plat::AudioBuffer& b, uint32_t offset, const uint8_t* src, uint32_t bytes) {
  void *p1, *p2;
  uint32_t n1, n2;
  if (!b.Lock(offset, bytes, &p1, &n1, &p2, &n2)) return false;
  std::memcpy(p1, src, n1);
  if (p2 && n2) std::memcpy(p2, src + n1, n2);
  b.Unlock();
  return true;
}

WaveFormatEx OggPcmFormat(const vorbis_info* vi) {
  WaveFormatEx f;
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(std::clamp(vi->channels, 0, 0xFFFF));
  f.samplesPerSec = vi->rate > 0 ? static_cast<uint32_t>(std::min<long>(vi->rate, 0x7FFFFFFF)) : 0;
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(f.channels * 2);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  return f;
}

// ---- memory callbacks for vorbisfile

size_t OggRead(void* ptr, size_t size, size_t nmemb, void* datasource) {
  auto* s = static_cast<OggMemorySource*>(datasource);
  if (size == 0) return 0;
  size_t n = std::min<size_t>((s->size - s->position) / size, nmemb);
  std::memcpy(ptr, s->data + s->position, n * size);
  s->position += static_cast<uint32_t>(n * size);
  return n;
}

int OggSeek(void* datasource, ogg_int64_t offset, int whence) {
  auto* s = static_cast<OggMemorySource*>(datasource);
  int64_t pos;
  switch (whence) {
    case SEEK_SET: pos = static_cast<uint32_t>(offset); break;
    case SEEK_CUR: pos = static_cast<int64_t>(s->position) + offset; break;
    case SEEK_END: pos = static_cast<int64_t>(s->size) + offset; break;
    default: return -1;
  }
  s->position = static_cast<uint32_t>(std::clamp<int64_t>(pos, 0, s->size));
  return 0;
}

int OggClose(void*) { return 0; }

long OggTell(void* datasource) { return static_cast<long>(static_cast<OggMemorySource*>(datasource)->position); }

}  // namespace

uint32_t SoundLengthFrames(uint32_t bytes, uint32_t blockAlign, uint32_t rate) {
  if (blockAlign == 0 || rate == 0) return 0;
  uint64_t frames = bytes / blockAlign;
  return static_cast<uint32_t>((frames * 60 + rate - 1) / rate);
}

// ---- the device

int CreateSoundDevice(SoundDevice* device, void* window) {
  if (!device) return 0;
  device->sound = plat::OpenAudioDevice();
  if (!device->sound) return 0;
  // The mixer plays one fixed format whatever is asked; what it plays is read back.
  plat::AudioFormat out = device->sound->OutputFormat();
  device->primary = true;
  device->channels = out.channels;
  device->sampleRate = out.sampleRate;
  device->bitsPerSample = out.bitsPerSample;
  device->window = window;
  return 1;
}

// ---- WAV

int DetectSoundFormat(const uint8_t* data, uint32_t size) {
  if (!data || size == 0) return -1;
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return 2;
  if (size >= 15 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVEfmt", 7) == 0) return 1;
  return 0;
}

int ParseWavData(const uint8_t* data, uint32_t size, WavSource* source) {
  if (!data || !source || size < 4 || std::memcmp(data, "RIFF", 4) != 0) return 0;
  // Tags are found by their characters, not by walking the chunk lengths.
  int64_t wave = FindTag(data, size, 2, "WAVE", 4);
  if (wave < 0) return 0;
  int64_t fmt = FindTag(data, size, static_cast<uint32_t>(wave + 1), "fmt ", 8 + 16);
  if (fmt < 0) return 0;
  uint32_t fs = static_cast<uint32_t>(fmt + 8);
  WaveFormatEx f;
  f.formatTag = U16(data + fs);
  f.channels = U16(data + fs + 2);
  f.samplesPerSec = U32(data + fs + 4);
  f.avgBytesPerSec = U32(data + fs + 8);
  f.blockAlign = U16(data + fs + 12);
  f.bitsPerSample = U16(data + fs + 14);
  if (static_cast<uint64_t>(fs) + 18 <= size) f.cbSize = U16(data + fs + 16);
  if (f.formatTag == kWaveFormatExtensible && f.cbSize >= 22 && static_cast<uint64_t>(fs) + 40 <= size) {
    f.validBitsPerSample = U16(data + fs + 18);
    f.channelMask = U32(data + fs + 20);
    std::memcpy(f.subFormat, data + fs + 24, 16);
  }
  int64_t chunk = FindTag(data, size, fs + 1, "data", 8);
  if (chunk < 0) return 0;
  uint32_t count = U32(data + chunk + 4);
  uint32_t first = static_cast<uint32_t>(chunk + 8);
  // The count must lie inside the image: a longer one would read past the file.
  if (count > size - first) return 0;
  source->data = data;
  source->size = size;
  source->format = f;
  source->samples = data + first;
  source->sampleBytes = count;
  source->position = 0;
  return 1;
}

int ReadWavSource(WavSource* s, uint8_t* dest, uint32_t n, bool loop) {
  if (!s || s->sampleBytes == 0) return 0;
  if (s->position >= s->sampleBytes) {
    if (!loop) {
      std::memset(dest, 0, n);
      return 1;
    }
    s->position = 0;
  }
  uint32_t done = std::min(n, s->sampleBytes - s->position);
  std::memcpy(dest, s->samples + s->position, done);
  s->position += done;
  if (done < n) {
    if (!loop) {
      std::memset(dest + done, 0, n - done);
    } else {
      // A sound shorter than the read wraps as often as it takes.
      while (done < n) {
        uint32_t k = std::min(n - done, s->sampleBytes);
        std::memcpy(dest + done, s->samples, k);
        done += k;
        s->position = k;
      }
    }
  }
  return 1;
}

// ---- samples decoded on a worker thread

struct PendingSoundFill {
  enum class State { kQueued, kRunning, kDone };
  std::vector<uint8_t> file;  // the block's bytes, the Ogg stream from `start` on
  uint32_t start = 0;
  // What the fill made: the device buffer with the samples (null when the stream does not
  // read or no buffer could be made) and the sound's length, known also without a buffer.
  std::unique_ptr<plat::AudioBuffer> made;
  uint32_t frames = 0;
  std::mutex m;
  std::condition_variable cv;
  State state = State::kQueued;  // under m
};

namespace {

// Decodes the whole sound into the buffer; false when the samples could not be written.
// The decoder lock is taken per piece, so that a worker decoding a long sound holds up the
// other decoders for one piece at most. Pieces are whole frames of any format, and a
// short piece (the end, or damage) ends the read as one whole read would: the same bytes.
bool DecodeInto(COggDecoder& dec, uint32_t size, plat::AudioBuffer& buffer) {
  constexpr uint32_t kPiece = 64 * 1024;
  std::vector<uint8_t> pcm(size);
  for (uint32_t at = 0; at < size;) {
    const uint32_t want = std::min(kPiece, size - at);
    if (dec.Read(want, pcm.data() + at, false) < want) break;
    at += want;
  }
  return WriteBuffer(buffer, 0, pcm.data(), size);
}

// The buffer of a whole Ogg sound, its samples decoded; null when the stream does not read,
// holds no samples, or the device makes no buffer. *frames is the sound's length whenever the
// stream opened.
std::unique_ptr<plat::AudioBuffer> DecodeWholeOgg(const SoundDataBlock& block, uint32_t* frames) {
  *frames = 0;
  SoundDataBlock borrowed = block;
  borrowed.release = nullptr;
  COggDecoder dec;
  if (!dec.OpenMemory(borrowed)) return nullptr;
  const uint32_t size = dec.GetPcmSize();
  *frames = SoundLengthFrames(size, dec.format.blockAlign, dec.format.samplesPerSec);
  std::unique_ptr<plat::AudioBuffer> buffer;
  if (size > 0 && size <= kMaxWholeSoundBytes) buffer = CreateDeviceBuffer(dec.format, size);
  if (buffer && !DecodeInto(dec, size, *buffer)) buffer.reset();
  dec.Close();
  return buffer;
}

// Takes the fill over from the queue (false when another thread has it or it is done),
// opens and decodes it and marks it done.
bool RunFill(PendingSoundFill& f) {
  {
    std::lock_guard<std::mutex> g(f.m);
    if (f.state != PendingSoundFill::State::kQueued) return false;
    f.state = PendingSoundFill::State::kRunning;
  }
  uint32_t frames = 0;
  auto made = DecodeWholeOgg(SoundDataBlock{f.file.data(), f.start, static_cast<uint32_t>(f.file.size()), nullptr},
                             &frames);
  {
    std::lock_guard<std::mutex> g(f.m);
    f.made = std::move(made);
    f.frames = frames;
    f.state = PendingSoundFill::State::kDone;
  }
  f.cv.notify_all();
  return true;
}

// One worker thread for the fills, in the order they came. At exit it leaves what is still
// queued: a buffer that waits for such a fill decodes it itself.
class SoundFillQueue {
 public:
  ~SoundFillQueue() {
    {
      std::lock_guard<std::mutex> g(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Submit(std::shared_ptr<PendingSoundFill> f) {
    {
      std::lock_guard<std::mutex> g(m_);
      jobs_.push_back(std::move(f));
      if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    cv_.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      std::shared_ptr<PendingSoundFill> f;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return quit_ || !jobs_.empty(); });
        if (quit_) return;
        f = std::move(jobs_.front());
        jobs_.pop_front();
      }
      RunFill(*f);
    }
  }
  std::mutex m_;  // guards jobs_, quit_ and the start of thread_
  std::condition_variable cv_;
  std::deque<std::shared_ptr<PendingSoundFill>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};

SoundFillQueue& FillQueue() {
  static SoundFillQueue queue;
  return queue;
}

}  // namespace

// ---- CDSoundBuffer

CDSoundBuffer::~CDSoundBuffer() {
  // A decode not yet begun is dropped; one under way must end before the buffer goes.
  if (pendingFill) {
    std::unique_lock<std::mutex> l(pendingFill->m);
    if (pendingFill->state == PendingSoundFill::State::kQueued) pendingFill->state = PendingSoundFill::State::kDone;
    pendingFill->cv.wait(l, [this] { return pendingFill->state == PendingSoundFill::State::kDone; });
    // Released here, while the device surely still exists, not by the worker's last hold.
    pendingFill->made.reset();
  }
  Stop();
  copies.clear();
}

void CDSoundBuffer::WaitFilled() {
  if (!pendingFill) return;
  if (!RunFill(*pendingFill)) {
    std::unique_lock<std::mutex> l(pendingFill->m);
    pendingFill->cv.wait(l, [this] { return pendingFill->state == PendingSoundFill::State::kDone; });
  }
  // The settings given while the sound was being made apply to its buffer.
  const int32_t v = volume, p = pan;
  const uint32_t flags = playFlags;
  Init(std::move(pendingFill->made), pendingFill->frames);
  pendingFill.reset();
  SetVolume(v);
  SetPan(p);
  playFlags = flags;
}

void CDSoundBuffer::Init(std::unique_ptr<plat::AudioBuffer> buffer, uint32_t frames) {
  copies.clear();
  totalBytes = buffer ? buffer->Size() : 0;
  copies.push_back(std::move(buffer));
  copyCount = 1;
  pan = 0;
  volume = 0;
  if (copies[0]) copies[0]->SetVolume(0);
  playFlags = 0;
  lengthFrames = frames;
}

HRESULT CDSoundBuffer::Stop() {
  if (pendingFill) return S_OK;  // not played yet: Play makes the buffer first
  if (copies.empty() || !copies[0]) return CO_E_NOTINITIALIZED;
  copies[0]->Stop();
  return S_OK;
}

HRESULT CDSoundBuffer::Play() {
  WaitFilled();
  if (copies.empty() || !copies[0]) return CO_E_NOTINITIALIZED;
  // Our buffers live in memory and are never lost, so there is nothing to restore.
  Stop();
  plat::AudioBuffer& b = *copies[0];
  b.SetCurrentPosition(0);
  b.SetVolume(volume);
  b.SetPan(pan);
  b.Play((playFlags & DSBPLAY_LOOPING) != 0);
  return S_OK;
}

int CDSoundBuffer::SetVolume(int32_t v) {
  for (auto& c : copies) {
    if (c) c->SetVolume(v);
  }
  volume = v;
  return 1;
}

int CDSoundBuffer::SetPan(int32_t p) {
  for (auto& c : copies) {
    if (c) c->SetPan(p);
  }
  pan = p;
  return 1;
}

int IsSoundBufferPlaying(const CDSoundBuffer* buffer) {
  if (!buffer) return 0;
  for (const auto& c : buffer->copies) {
    if (c && (c->Status() & DSBSTATUS_PLAYING)) return 1;
  }
  return 0;
}

CDSoundBuffer* CreateSoundBufferFromWav(const SoundDataBlock& block) {
  WavSource src;
  if (!ParseWavData(block.data, block.size, &src)) return nullptr;
  auto buffer = CreateDeviceBuffer(src.format, src.sampleBytes);
  if (!buffer) return nullptr;
  void *p1, *p2;
  uint32_t n1, n2;
  if (!buffer->Lock(0, src.sampleBytes, &p1, &n1, &p2, &n2)) return nullptr;
  ReadWavSource(&src, static_cast<uint8_t*>(p1), n1, false);
  if (p2 && n2) ReadWavSource(&src, static_cast<uint8_t*>(p2), n2, false);
  buffer->Unlock();
  auto* sb = new CDSoundBuffer;
  sb->Init(std::move(buffer), SoundLengthFrames(src.sampleBytes, src.format.blockAlign, src.format.samplesPerSec));
  return sb;
}

CDSoundBuffer* CreateSoundBufferFromOgg(const SoundDataBlock& block) {
  uint32_t frames = 0;
  auto buffer = DecodeWholeOgg(block, &frames);
  if (!buffer) return nullptr;
  auto* sb = new CDSoundBuffer;
  sb->Init(std::move(buffer), frames);
  return sb;
}

CDSoundBuffer* CreateSoundBufferFromOggLater(const SoundDataBlock& block) {
  // Only what needs no decoder is checked here: opening the stream sets up its codebooks,
  // which is most of the cost of a short sound.
  if (!SoundDeviceObject || !SoundDeviceObject->sound || !block.data || block.start > block.size ||
      block.size - block.start < 4 || std::memcmp(block.data + block.start, "OggS", 4) != 0)
    return nullptr;
  auto fill = std::make_shared<PendingSoundFill>();
  fill->file.assign(block.data, block.data + block.size);
  fill->start = block.start;
  auto* sb = new CDSoundBuffer;
  sb->pendingFill = fill;
  FillQueue().Submit(std::move(fill));
  return sb;
}

uint32_t SoundDataLengthFrames(const SoundDataBlock& block, bool ogg) {
  if (!ogg) {
    WavSource src;
    if (!ParseWavData(block.data, block.size, &src)) return 0;
    return SoundLengthFrames(src.sampleBytes, src.format.blockAlign, src.format.samplesPerSec);
  }
  SoundDataBlock borrowed = block;
  borrowed.release = nullptr;
  COggDecoder dec;
  if (!dec.OpenMemory(borrowed)) return 0;
  uint32_t frames = SoundLengthFrames(dec.GetPcmSize(), dec.format.blockAlign, dec.format.samplesPerSec);
  dec.Close();
  return frames;
}

// ---- COggDecoder

COggDecoder::COggDecoder() {
  std::memset(&file, 0, sizeof file);
}

COggDecoder::~COggDecoder() { Close(); }

int COggDecoder::OpenMemory(const SoundDataBlock& block) {
  Close();
  if (!block.data || block.size < 4 || block.start > block.size ||
      std::memcmp(block.data + block.start, "OggS", 4) != 0) {
    return 0;
  }
  sourceKind = 1;
  callbacks.read_func = &OggRead;
  callbacks.seek_func = &OggSeek;
  callbacks.close_func = &OggClose;
  callbacks.tell_func = &OggTell;
  source.data = block.data;
  source.size = block.size;
  source.position = block.start;
  source.release = block.release;
  source.owned = block.data;
  {
    std::lock_guard<plat::CriticalSection> lock(OggDecoderLock);
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) {
      std::memset(&file, 0, sizeof file);
      sourceKind = -1;
      source = OggMemorySource{};  // a failed open leaves the data to the caller
      return 0;
    }
    info = ov_info(&file, -1);
  }
  if (!info) {
    source.release = nullptr;
    Close();
    return 0;
  }
  pcmSize = GetPcmSize();
  format = OggPcmFormat(info);
  return 1;
}

uint32_t COggDecoder::GetPcmSize() {
  if (!info) return 0;
  double total = ov_time_total(&file, -1);
  double bytes = std::trunc(total * info->channels * info->rate * 2.0);
  if (!(bytes > 0.0) || bytes >= 4294967296.0) return 0;
  return static_cast<uint32_t>(bytes);
}

uint32_t COggDecoder::Read(uint32_t n, uint8_t* dest, bool loop) {
  if (sourceKind != 1 || !info) return 0;
  uint32_t done = 0;
  uint32_t frame = static_cast<uint32_t>(std::max(info->channels, 1)) * 2;
  {
    std::lock_guard<plat::CriticalSection> lock(OggDecoderLock);
    bool just_seeked = false;
    while (done < n) {
      // vorbisfile hands out whole frames only; a smaller rest stays silent.
      if (n - done < frame) break;
      int bitstream = 0;
      int want = static_cast<int>(std::min<uint32_t>(n - done, INT_MAX));
      long r = ov_read(&file, reinterpret_cast<char*>(dest + done), want, 0, 2, 1, &bitstream);
      if (r > 0) {
        done += static_cast<uint32_t>(r);
        just_seeked = false;
      } else if (r == 0 && loop) {
        // A seek that fails, or that lands at the end again, ends the read instead of
        // spinning here with the lock held.
        if (just_seeked || ov_time_seek(&file, loopPosition) != 0) break;
        just_seeked = true;
      } else {
        break;
      }
    }
  }
  if (done < n) std::memset(dest + done, 0, n - done);
  decodedBytes += done;
  return done;
}

int COggDecoder::Close() {
  {
    std::lock_guard<plat::CriticalSection> lock(OggDecoderLock);
    if (sourceKind == 1) ov_clear(&file);
    std::memset(&file, 0, sizeof file);
  }
  if (source.release) {
    source.release(source.owned);
    source.release = nullptr;
  }
  source = OggMemorySource{};
  loopPosition = 0.0;
  info = nullptr;
  decodedBytes = 0;
  pcmSize = 0;
  sourceKind = -1;
  return 1;
}

// ---- CDSoundStreamBuffer

namespace {

// The extensible form that sample widths other than 8 and 16 bits need.
WaveFormatEx StreamWavFormat(const WaveFormatEx& file) {
  if (file.bitsPerSample == 8 || file.bitsPerSample == 16) return file;
  WaveFormatEx f = file;
  bool was_float = file.formatTag == kWaveFormatIeeeFloat ||
                   (file.formatTag == kWaveFormatExtensible && std::memcmp(file.subFormat, kSubFormatFloat, 16) == 0);
  f.formatTag = kWaveFormatExtensible;
  f.cbSize = 22;
  f.validBitsPerSample = 0;
  f.channelMask = 0;
  std::memcpy(f.subFormat, was_float ? kSubFormatFloat : kSubFormatPcm, 16);
  return f;
}

void ReleaseBlock(const SoundDataBlock& block) {
  if (block.release) block.release(block.data);
}

}  // namespace

CDSoundStreamBuffer* CreateSoundStream(const SoundDataBlock& block) {
  int kind = DetectSoundFormat(block.data, block.size);
  WavSource wav;
  COggDecoder* dec = nullptr;
  WaveFormatEx format;
  uint32_t total = 0;
  uint32_t avg = 0;
  if (kind == 1) {
    if (!ParseWavData(block.data, block.size, &wav)) {
      ReleaseBlock(block);
      return nullptr;
    }
    format = StreamWavFormat(wav.format);
    avg = wav.format.avgBytesPerSec;
    total = wav.sampleBytes;
  } else if (kind == 2) {
    dec = new COggDecoder;
    // The decoder now owns the data and releases it when it closes.
    if (!dec->OpenMemory(block)) {
      delete dec;
      ReleaseBlock(block);
      return nullptr;
    }
    format = dec->format;
    avg = format.channels * format.samplesPerSec * 2;
    total = dec->GetPcmSize();
  } else {
    ReleaseBlock(block);
    return nullptr;
  }
  auto fail = [&]() -> CDSoundStreamBuffer* {
    if (dec) {
      dec->Close();
      delete dec;
    } else {
      ReleaseBlock(block);
    }
    return nullptr;
  };

  plat::AudioFormat af;
  if (!ToAudioFormat(format, &af)) return fail();
  uint32_t ring = static_cast<uint32_t>(std::min<double>(std::trunc(6.0 * avg), total));
  // Parts are whole frames, so that every refill starts on a sample of the first channel.
  uint32_t part = ring / 3;
  part -= part % format.blockAlign;
  if (ring == 0) return fail();
  auto buffer = CreateDeviceBuffer(format, ring);
  if (!buffer) return fail();

  auto* s = new CDSoundStreamBuffer;
  s->Init(std::move(buffer), SoundLengthFrames(total, format.blockAlign, format.samplesPerSec));
  s->playFlags = DSBPLAY_LOOPING;
  s->loop = 1;
  s->endMarker = -1;
  s->stopFlag = 0;
  s->partSize = part;
  s->ringBytes = ring;
  s->sourceBytes = total;
  s->format = format;
  plat::AudioBuffer& b = *s->copies[0];
  b.SetNotifications({{0, &s->events, 0},
                      {part, &s->events, 1},
                      {2 * part, &s->events, 2},
                      {plat::kNotifyStop, &s->events, 3}});
  s->kind = kind;
  if (kind == 1) {
    s->wavSource = wav;
    s->wavRelease = block.release;
    s->wavImage = block.data;
  } else {
    s->decoder = dec;
    s->scratch.assign(part, 0);
  }
  s->partIndex = 0;
  b.Stop();
  b.SetCurrentPosition(0);
  if (kind == 1 && ring == total) {
    // The whole sound fits: it is written once, here, and then repeats from the ring.
    WriteBuffer(b, 0, wav.samples, total);
  } else {
    s->FillPart(0);
  }
  s->partIndex = 1;
  s->thread.Start([s] { s->ThreadMain(); });
  return s;
}

void CDSoundStreamBuffer::FillPart(uint32_t k) {
  if (copies.empty() || !copies[0]) return;
  plat::AudioBuffer& b = *copies[0];
  if (kind == 1) {
    if (ringBytes == wavSource.sampleBytes) return;
    void *p1, *p2;
    uint32_t n1, n2;
    if (!b.Lock(partSize * k, partSize, &p1, &n1, &p2, &n2)) return;
    bool lp = loop != 0;
    ReadWavSource(&wavSource, static_cast<uint8_t*>(p1), n1, lp);
    if (p2 && n2) ReadWavSource(&wavSource, static_cast<uint8_t*>(p2), n2, lp);
    b.Unlock();
    return;
  }
  if (!decoder) return;
  uint32_t n = decoder->Read(partSize, scratch.data(), loop != 0);
  if (!WriteBuffer(b, partSize * k, scratch.data(), partSize)) return;
  if (n == 0) {
    if (endMarker == -1) {
      endMarker = static_cast<int32_t>(partSize * k);
    } else {
      b.Stop();
    }
  }
}

void CDSoundStreamBuffer::ThreadMain() {
  for (;;) {
    if (stopFlag) break;
    int e = events.WaitAny();
    if (stopFlag) break;
    if (e >= 0 && e <= 2) {
      FillPart(partIndex);
      partIndex = (partIndex + 1) % 3;
      ++positionEvents;
    }
  }
  if (!copies.empty() && copies[0]) copies[0]->Stop();
}

CDSoundStreamBuffer::~CDSoundStreamBuffer() {
  if (!copies.empty() && copies[0]) copies[0]->Stop();
  stopFlag = 1;
  uint32_t waits = 0;
  do {
    events.Set(0);
    ++waits;
  } while (!thread.Wait(100));
  thread.Join();
  LastJoinWaits = waits;
  scratch.clear();
  if (kind == 1) {
    if (wavRelease) wavRelease(wavImage);
    wavRelease = nullptr;
  } else if (decoder) {
    decoder->Close();
    delete decoder;
    decoder = nullptr;
  }
}
