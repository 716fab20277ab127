// The movie's sound as one looping ring buffer in our mixer: written ahead of the play
// cursor, counted as it is played, silence behind the cursor so that running dry is quiet.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio/Audio.h"
#include "platform/movie/Movie.h"

namespace plat {
namespace {

constexpr uint32_t kRingFrames = kMovieAudioRate;  // one second
constexpr uint32_t kFrameBytes = 4;                // stereo 16-bit
// Frames kept free before the cursor so that a write never lands where the mixer reads.
constexpr uint32_t kGuardFrames = 1024;

class MixerSink final : public MovieAudioSink {
 public:
  explicit MixerSink(std::unique_ptr<AudioBuffer> buffer) : buf_(std::move(buffer)) {}
  ~MixerSink() override {
    if (buf_) buf_->Stop();
  }

  void Start() override {
    std::lock_guard<std::mutex> lock(m_);
    UpdateLocked();
    buf_->Play(true);
    playing_ = true;
  }

  void Pause() override {
    std::lock_guard<std::mutex> lock(m_);
    UpdateLocked();
    buf_->Stop();
    playing_ = false;
  }

  void Flush() override {
    std::lock_guard<std::mutex> lock(m_);
    buf_->Stop();
    Zero(0, kRingFrames);
    buf_->SetCurrentPosition(0);
    if (playing_) buf_->Play(true);
    cursor_ = 0;
    write_ = 0;
    queued_ = 0;
    played_ = 0;
  }

  size_t Write(const int16_t* samples, size_t frames) override {
    std::lock_guard<std::mutex> lock(m_);
    UpdateLocked();
    if (queued_ == 0) {
      // Ran dry (or never started): the cursor may have passed the write point; start a
      // little ahead of it.
      write_ = (cursor_ + (playing_ ? kGuardFrames / 2 : 0)) % kRingFrames;
    }
    size_t room = kRingFrames - kGuardFrames > queued_ ? kRingFrames - kGuardFrames - queued_ : 0;
    size_t n = std::min(frames, room);
    if (n == 0) return 0;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!buf_->Lock(write_ * kFrameBytes, static_cast<uint32_t>(n * kFrameBytes), &p1, &n1, &p2, &n2)) return 0;
    std::memcpy(p1, samples, n1);
    if (p2 && n2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples) + n1, n2);
    buf_->Unlock();
    write_ = static_cast<uint32_t>((write_ + n) % kRingFrames);
    queued_ += n;
    return n;
  }

  uint64_t PlayedFrames() override {
    std::lock_guard<std::mutex> lock(m_);
    UpdateLocked();
    return played_;
  }

  size_t QueuedFrames() override {
    std::lock_guard<std::mutex> lock(m_);
    UpdateLocked();
    return queued_;
  }

  void SetVolume(int32_t v) override { buf_->SetVolume(std::clamp(v, kVolumeMin, kVolumeMax)); }

 private:
  // Counts what the mixer played since the last look and silences it.
  void UpdateLocked() {
    uint32_t now = buf_->CurrentPosition() / kFrameBytes % kRingFrames;
    uint32_t moved = (now + kRingFrames - cursor_) % kRingFrames;
    if (moved == 0) return;
    Zero(cursor_, moved);
    size_t real = std::min<size_t>(moved, queued_);
    queued_ -= real;
    played_ += real;
    cursor_ = now;
  }

  void Zero(uint32_t from, uint32_t frames) {
    if (frames == 0) return;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!buf_->Lock(from * kFrameBytes, frames * kFrameBytes, &p1, &n1, &p2, &n2)) return;
    std::memset(p1, 0, n1);
    if (p2 && n2) std::memset(p2, 0, n2);
    buf_->Unlock();
  }

  std::mutex m_;
  std::unique_ptr<AudioBuffer> buf_;
  uint32_t cursor_ = 0;  // where the mixer was at the last look
  uint32_t write_ = 0;
  size_t queued_ = 0;
  uint64_t played_ = 0;
  bool playing_ = false;
};

}  // namespace

std::unique_ptr<MovieAudioSink> CreateMixerMovieSink(AudioDevice* device) {
  if (!device) return nullptr;
  auto buf = device->CreateBuffer(AudioFormat{kMovieAudioChannels, kMovieAudioRate, 16, false}, kRingFrames * kFrameBytes);
  if (!buf) return nullptr;
  return std::make_unique<MixerSink>(std::move(buf));
}

}  // namespace plat
