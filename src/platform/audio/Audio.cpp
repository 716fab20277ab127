// The mixer: converts every playing buffer to 44100 Hz stereo, applies its gains and
// advances its play cursor, firing the position notifications it crosses.
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioInternal.h"

namespace plat {

namespace {

// Turns the playing voices into one block of 16-bit stereo. Render holds the core lock while
// MixVoice interpolates each voice's samples and sums them into a float accumulator, then rounds
// and clamps the sums. AudioBuffer methods take the same lock before touching their voice, so a
// change lands between blocks, not inside one. The cursor walk also sets flags in EventGroup
// objects, on which another thread can sleep in WaitAny. Locks nest in one order: a buffer's own
// lock, the core lock, then an event group's.
std::atomic<AudioBackend> g_backend{AudioBackend::kSdl};

// Scales one sample to the range -1..1. The indices are used as they come, so the caller must keep
// frame below v.frames and channel below the format's count.
float SampleAt(const Voice& v, uint32_t frame, uint32_t channel) {
  const AudioFormat& f = v.format;
  const uint8_t* p = v.data.data() + static_cast<size_t>(frame) * f.BlockAlign() +
                     static_cast<size_t>(channel) * (f.bitsPerSample / 8u);
  switch (f.bitsPerSample) {
    case 8:
      // Unsigned samples rest at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives about 0.992.
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
    case 24: {
      // The bytes go into the top of the word so that the shift back by 8 carries the sign down:
      // FF FF FF becomes 0xFFFFFF00, then -1.
      int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>(s >> 8) / 8388608.0f;
    }
    default: {
      uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (f.isFloat) {
        float x;
        std::memcpy(&x, &u, 4);
        // A NaN or infinity would spread through the shared sum and spoil the other voices, so it
        // counts as silence.
        return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
      }
      return static_cast<float>(static_cast<double>(static_cast<int32_t>(u)) / 2147483648.0);
    }
  }
}

// Pan only weakens the opposite side: pan 2000 leaves the right at full gain and multiplies the
// left by AttenuationGain(-2000), which is 0.1. Must run after each change of volume or pan, as
// MixVoice reads only the stored gains.
void UpdateGains(Voice& v) {
  float g = AttenuationGain(v.volume);
  v.gain_l = g * (v.pan > 0 ? AttenuationGain(-v.pan) : 1.0f);
  v.gain_r = g * (v.pan < 0 ? AttenuationGain(v.pan) : 1.0f);
}

// Fires the position notifications of frame f.
void EnterFrame(Voice& v, uint32_t f) {
  uint32_t align = v.format.BlockAlign();
  for (const AudioNotify& n : v.notify) {
    // The division maps an offset inside a frame to that frame: with 4-byte frames, offset 6
    // belongs to frame 1.
    if (n.offset != kNotifyStop && n.offset / align == f && n.group) n.group->Set(n.index);
  }
  v.entered = f;
}

// Fires what lies between the last entered frame and the cursor's frame, in play order.
void CatchUp(Voice& v, uint32_t to) {
  if (v.notify.empty()) {
    v.entered = to;
    return;
  }
  // After a start nothing counts as passed yet, so only the frame under the cursor fires, not
  // those before it.
  if (v.entered < 0) {
    EnterFrame(v, to);
    return;
  }
  uint32_t from = static_cast<uint32_t>(v.entered);
  // A slow voice stays on one frame for several output frames, but its notifications fire only on
  // entry.
  if (from == to) return;
  uint32_t align = v.format.BlockAlign();
  // Walk only the notified frames, not every frame between.
  auto fire_range = [&](uint32_t lo, uint32_t hi) {  // frames lo..hi inclusive
    for (const AudioNotify& n : v.notify) {
      if (n.offset == kNotifyStop || !n.group) continue;
      uint32_t f = n.offset / align;
      if (f >= lo && f <= hi) n.group->Set(n.index);
    }
  };
  // A cursor behind the last entered frame means a wrap. With 10 frames, going from 8 to 1 fires 9
  // first, then 0 and 1.
  if (to > from) {
    fire_range(from + 1, to);
  } else {
    if (from + 1 < v.frames) fire_range(from + 1, v.frames - 1);
    fire_range(0, to);
  }
  v.entered = to;
}

// Adds up to frames output frames of one voice to acc, which holds interleaved left and right
// sums. Stops early when a non-looping voice reaches its end, leaving the rest of the block to the
// other voices.
void MixVoice(Voice& v, float* acc, uint32_t frames) {
  if (v.frames == 0) {
    StopVoice(v);
    return;
  }
  // Source frames per output frame: 22050 Hz gives 0.5, so each source frame spans two output
  // frames; 88200 Hz gives 2.0 and skips every second one.
  double step = static_cast<double>(v.frequency ? v.frequency : v.format.sampleRate) / kMixRate;
  bool stereo = v.format.channels >= 2;
  bool silent = v.gain_l == 0.0f && v.gain_r == 0.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t f = static_cast<uint32_t>(v.pos);
    CatchUp(v, f);
    // A silent voice skips only the sample work; its cursor and notifications go on as if it were
    // heard.
    if (!silent) {
      float frac = static_cast<float>(v.pos - f);
      uint32_t next = f + 1;
      // The last frame blends into frame 0 when looping, which keeps the seam smooth; otherwise it
      // blends towards silence.
      bool has_next = next < v.frames || v.looping;
      if (next >= v.frames) next = 0;
      float l0 = SampleAt(v, f, 0), r0 = stereo ? SampleAt(v, f, 1) : l0;
      float l1 = 0.0f, r1 = 0.0f;
      if (frac != 0.0f && has_next) {
        l1 = SampleAt(v, next, 0);
        r1 = stereo ? SampleAt(v, next, 1) : l1;
      }
      // Linear interpolation: samples 0.2 and 0.6 at fraction 0.5 give 0.4.
      float l = frac == 0.0f ? l0 : l0 + (l1 - l0) * frac;
      float r = frac == 0.0f ? r0 : r0 + (r1 - r0) * frac;
      acc[2 * i] += l * v.gain_l;
      acc[2 * i + 1] += r * v.gain_r;
    }
    v.pos += step;
    if (v.pos >= v.frames) {
      if (!v.looping) {
        v.pos = 0.0;
        v.entered = -1;
        StopVoice(v);
        return;
      }
      // Frames skipped by a fast cursor still fire their notifications, in order.
      CatchUp(v, v.frames - 1);
      // The remainder, not one subtraction, since a step can exceed a short buffer's length: with
      // 2 frames, position 5.5 becomes 1.5.
      v.pos = std::fmod(v.pos, static_cast<double>(v.frames));
    }
  }
  // The cursor already stands on the next block's first frame. Its notifications fire now, and
  // entered keeps the next call from repeating them.
  CatchUp(v, static_cast<uint32_t>(v.pos));
}

}  // namespace

bool IsPlayableFormat(const AudioFormat& f) {
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.sampleRate < kFrequencyMin || f.sampleRate > kFrequencyMax) return false;
  if (f.isFloat) return f.bitsPerSample == 32;
  return f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
}

float AttenuationGain(int32_t hundredths_db) {
  if (hundredths_db <= kVolumeMin) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  // For example -2000 gives 0.1 and -600 about 0.5.
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

void StopVoice(Voice& v) {
  // Makes a repeated stop harmless: the stop notifications fire once per change from playing to
  // stopped.
  if (!v.playing) return;
  v.playing = false;
  for (const AudioNotify& n : v.notify) {
    if (n.offset == kNotifyStop && n.group) n.group->Set(n.index);
  }
}

// out must hold two samples per frame. With no voice playing the block is filled with silence.
void MixerCore::Render(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(m);
  accum.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (Voice* v : voices) {
    if (v->playing) MixVoice(*v, accum.data(), frames);
  }
  for (size_t i = 0; i < accum.size(); ++i) {
    // Voices are summed in float, so a sum may pass full scale on the way; only here is it
    // limited, and 1.0 becomes 32768, then 32767.
    float s = std::nearbyint(accum[i] * 32768.0f);
    out[i] = static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
  }
}

// ---- EventGroup

EventGroup::EventGroup(uint32_t count) : count_(std::min<uint32_t>(count, 32)) {}

void EventGroup::Set(uint32_t index) {
  // count_ is at most 32, so this test also keeps the shift below within the width of bits_.
  if (index >= count_) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    bits_ |= 1u << index;
  }
  cv_.notify_all();
}

// Consumes a single flag per call; others stay set for the next call. A flag set before the wait
// is not lost, since the predicate looks at bits_ first.
int EventGroup::WaitAny(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_);
  auto ready = [&] { return bits_ != 0; };
  if (timeout_ms == kInfinite) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return -1;
  }
  // Needs a nonzero argument, which the predicate has ensured under the same lock.
  int i = __builtin_ctz(bits_);
  bits_ &= ~(1u << i);
  return i;
}

// ---- AudioBuffer

AudioBuffer::AudioBuffer(std::shared_ptr<MixerCore> core, Voice* voice)
    : core_(std::move(core)), voice_(voice) {}

// The voice leaves the mixer's list under the lock before it is freed, so Render cannot reach it
// afterwards. No stop notifications fire here.
AudioBuffer::~AudioBuffer() {
  std::lock_guard<std::mutex> lock(core_->m);
  auto& vs = core_->voices;
  vs.erase(std::remove(vs.begin(), vs.end(), voice_), vs.end());
  delete voice_;
}

uint32_t AudioBuffer::Size() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return static_cast<uint32_t>(voice_->data.size());
}

AudioFormat AudioBuffer::Format() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return voice_->format;
}

// Hands out a staging copy, so the mixer keeps playing the old bytes until Unlock writes the new
// ones back. The pointers hold until the next successful resize by Lock or the buffer's end.
bool AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                       uint32_t* n2) {
  if (!p1 || !n1) return false;
  std::lock_guard<std::mutex> own(lock_m_);
  if (locked_) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  uint32_t size = static_cast<uint32_t>(voice_->data.size());
  if (offset >= size || bytes == 0 || bytes > size) return false;
  staging_.resize(bytes);
  // In a 100-byte buffer, 30 bytes from offset 80 give a first part of 20 and a second of 10 from
  // the start.
  uint32_t first = std::min(bytes, size - offset);
  std::memcpy(staging_.data(), voice_->data.data() + offset, first);
  if (first < bytes) std::memcpy(staging_.data() + first, voice_->data.data(), bytes - first);
  *p1 = staging_.data();
  *n1 = first;
  if (p2) *p2 = first < bytes ? staging_.data() + first : nullptr;
  if (n2) *n2 = bytes - first;
  if (first < bytes && !p2) return false;
  locked_ = true;
  lock_offset_ = offset;
  return true;
}

void AudioBuffer::Unlock() {
  std::lock_guard<std::mutex> own(lock_m_);
  if (!locked_) return;
  locked_ = false;
  std::lock_guard<std::mutex> lock(core_->m);
  uint32_t size = static_cast<uint32_t>(voice_->data.size());
  uint32_t bytes = static_cast<uint32_t>(staging_.size());
  uint32_t first = std::min(bytes, size - lock_offset_);
  std::memcpy(voice_->data.data() + lock_offset_, staging_.data(), first);
  if (first < bytes) std::memcpy(voice_->data.data(), staging_.data() + first, bytes - first);
}

void AudioBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> lock(core_->m);
  voice_->looping = looping;
  // Only a fresh start forgets the entered frame. Calling Play on a playing buffer changes looping
  // alone and does not fire the current frame again.
  if (!voice_->playing) voice_->entered = -1;
  voice_->playing = true;
}

void AudioBuffer::Stop() {
  std::lock_guard<std::mutex> lock(core_->m);
  StopVoice(*voice_);
}

uint32_t AudioBuffer::Status() const {
  std::lock_guard<std::mutex> lock(core_->m);
  if (!voice_->playing) return 0;
  return voice_->looping ? uint32_t{kAudioStatusPlaying | kAudioStatusLooping} : uint32_t{kAudioStatusPlaying};
}

bool AudioBuffer::SetVolume(int32_t v) {
  if (v < kVolumeMin || v > kVolumeMax) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  voice_->volume = v;
  UpdateGains(*voice_);
  return true;
}

int32_t AudioBuffer::Volume() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return voice_->volume;
}

bool AudioBuffer::SetPan(int32_t p) {
  if (p < kPanLeft || p > kPanRight) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  voice_->pan = p;
  UpdateGains(*voice_);
  return true;
}

int32_t AudioBuffer::Pan() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return voice_->pan;
}

bool AudioBuffer::SetFrequency(uint32_t hz) {
  if (hz != kFrequencyOriginal && (hz < kFrequencyMin || hz > kFrequencyMax)) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  voice_->frequency = hz;
  return true;
}

uint32_t AudioBuffer::Frequency() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return voice_->frequency ? voice_->frequency : voice_->format.sampleRate;
}

bool AudioBuffer::SetCurrentPosition(uint32_t byte_offset) {
  std::lock_guard<std::mutex> lock(core_->m);
  if (byte_offset >= voice_->data.size() && byte_offset != 0) return false;
  uint32_t f = byte_offset / voice_->format.BlockAlign();
  voice_->pos = f;
  // Marks the frame before the target as entered, so the next mixed block fires the target's own
  // notifications and none of the frames jumped over.
  voice_->entered = voice_->playing ? static_cast<int64_t>(f) - 1 : -1;
  if (voice_->entered < -1) voice_->entered = -1;
  return true;
}

uint32_t AudioBuffer::CurrentPosition() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return static_cast<uint32_t>(voice_->pos) * voice_->format.BlockAlign();
}

bool AudioBuffer::SetNotifications(const std::vector<AudioNotify>& list) {
  std::lock_guard<std::mutex> lock(core_->m);
  if (voice_->playing) return false;
  // The whole list is checked before it replaces the old one, so a refusal changes nothing. The
  // groups are kept as plain pointers and must outlive their use here.
  for (const AudioNotify& n : list) {
    if (!n.group || n.index >= n.group->Count()) return false;
    if (n.offset != kNotifyStop && n.offset >= voice_->data.size()) return false;
  }
  voice_->notify = list;
  return true;
}

// ---- AudioDevice

void SetAudioBackend(AudioBackend backend) { g_backend = backend; }
AudioBackend GetAudioBackend() { return g_backend; }

std::unique_ptr<AudioBuffer> AudioDevice::CreateBuffer(const AudioFormat& format, uint32_t bytes) {
  if (!IsPlayableFormat(format) || bytes == 0) return nullptr;
  auto* v = new Voice;
  v->format = format;
  // Silence is the midpoint for unsigned 8-bit samples and zero for the other formats.
  v->data.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
  // Rounds down: 10 bytes of 4-byte frames make 2 frames, and the last 2 bytes are not played.
  v->frames = bytes / format.BlockAlign();
  std::unique_ptr<AudioBuffer> buffer(new AudioBuffer(core_, v));
  std::lock_guard<std::mutex> lock(core_->m);
  core_->voices.push_back(v);
  return buffer;
}

void AudioDevice::Render(int16_t* out, uint32_t frames) {
  // An SDL device's own thread drives the mix; a second puller would advance the same cursors.
  if (output_ || !out) return;
  core_->Render(out, frames);
}

}  // namespace plat
