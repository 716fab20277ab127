// The movie player: decodes ahead of a media clock, keeps the latest picture for the game
// to copy, feeds the sound into the mixer and reports the end or a failure as events.
//
// One lock guards the whole player; the worker thread holds it while it decodes a few
// items, so callers on the main thread wait at most for those. Lock order: the player's,
// then the sound sink's, then the mixer's; a window's queue lock is taken last.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/movie/Movie.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Path.h"
#include "platform/window/Window.h"

namespace plat {
namespace {

std::mutex g_factory_m;
MovieDecoderFactory g_factory;
std::atomic<bool> g_worker_default{true};

constexpr size_t kVideoAhead = 3;      // pictures decoded ahead of the clock
constexpr size_t kVideoStarved = 24;   // more, only while the sound is short of data
constexpr size_t kVideoQueueBytes = 64u << 20;  // and never more than this
// Sound that waits this long without being played means the device has stopped taking it;
// the movie then goes on silent, on time.
constexpr double kSoundStallSeconds = 1.0;
// A picture stamped this much later than the one before it has a broken time stamp; it is
// shown one picture after its predecessor instead of seconds or days later.
constexpr double kMaxTimeJump = 2.0;
constexpr size_t kAudioAhead = kMovieAudioRate / 4;
constexpr size_t kPendingAudioMax = kMovieAudioRate * 2 * kMovieAudioChannels;
constexpr int kStepsPerPump = 16;
constexpr int kCatchUpRounds = 8;
// Decoding steps a cue may take to reach its picture.
constexpr int kCueSteps = 4000;
constexpr auto kWorkerPeriod = std::chrono::milliseconds(4);
constexpr double kEpsilon = 1e-6;

}  // namespace

void SetMovieDecoderFactory(MovieDecoderFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_m);
  g_factory = std::move(factory);
}

void SetMovieWorkerDefault(bool worker) { g_worker_default = worker; }
bool MovieWorkerDefault() { return g_worker_default; }

struct MoviePlayer::Impl {
  std::mutex m;
  std::unique_ptr<MovieDecoder> dec;
  MovieStreamInfo info;
  std::unique_ptr<MovieAudioSink> sink;
  bool worker_mode = false;

  MovieState state = MovieState::kStopped;
  double pos = 0.0;  // the position while not running
  double duration = 0.0;

  // Clock anchors while running.
  bool audio_master = false;
  bool sound_stalled = false;
  uint64_t last_played = 0;
  int64_t last_played_tick = 0;
  size_t starved_limit = kVideoStarved;
  double anchor_pos = 0.0;
  int64_t anchor_tick = 0;
  uint64_t anchor_played = 0;

  bool need_seek = false;
  double seek_target = 0.0;
  double video_drop_before = -1.0;
  double audio_drop_before = -1.0;
  std::deque<MovieVideoFrame> vq;
  MovieVideoFrame last_dropped;
  bool has_last_dropped = false;
  std::vector<int16_t> pending;  // decoded sound the sink had no room for
  size_t pending_off = 0;

  MovieVideoFrame current;
  uint64_t serial = 0;
  bool eof = false;
  bool audio_eof = false;
  bool ended = false;
  bool failed = false;
  double last_video_end = 0.0;
  double time_ref = 0.0;  // the time of the last picture taken, or of the seek target

  int32_t volume = 0;
  std::deque<int> events;
  Window* notify = nullptr;
  uint32_t notify_msg = 0;

  std::thread worker;
  std::condition_variable cv;
  bool quit = false;

  double Now() const {
    int64_t f = QueryPerformanceFrequency();
    return f > 0 ? static_cast<double>(QueryPerformanceCounter()) / static_cast<double>(f) : 0.0;
  }

  size_t PendingFrames() const { return (pending.size() - pending_off) / kMovieAudioChannels; }
  bool Sound() const { return sink && !sound_stalled; }
  bool AudioDry() { return !Sound() || (sink->QueuedFrames() == 0 && PendingFrames() == 0); }

  void StartClock(double t) {
    anchor_pos = t;
    anchor_tick = QueryPerformanceCounter();
    audio_master = Sound() && !audio_eof;
    anchor_played = sink ? sink->PlayedFrames() : 0;
    last_played = anchor_played;
    last_played_tick = anchor_tick;
  }

  double Clock() {
    if (state != MovieState::kRunning || ended) return pos;
    if (audio_master) {
      uint64_t played = sink->PlayedFrames();
      double t = anchor_pos + static_cast<double>(played - anchor_played) / kMovieAudioRate;
      int64_t now = QueryPerformanceCounter();
      int64_t f = QueryPerformanceFrequency();
      if (played != last_played || sink->QueuedFrames() == 0) {
        last_played = played;
        last_played_tick = now;
      } else if (f > 0 && static_cast<double>(now - last_played_tick) / static_cast<double>(f) > kSoundStallSeconds) {
        sound_stalled = true;
        sink->Pause();
        sink->Flush();
        pending.clear();
        pending_off = 0;
      }
      // Past the end of the sound, or with no sound coming while pictures pile up, time
      // takes over from where the sound left the clock.
      if (AudioDry() && (audio_eof || sound_stalled || vq.size() >= starved_limit)) {
        anchor_pos = t;
        anchor_tick = QueryPerformanceCounter();
        audio_master = false;
      }
      return t;
    }
    int64_t f = QueryPerformanceFrequency();
    if (f <= 0) return anchor_pos;
    return anchor_pos + static_cast<double>(QueryPerformanceCounter() - anchor_tick) / static_cast<double>(f);
  }

  void Post(int code) {
    events.push_back(code);
    if (notify) notify->PostMessage(notify_msg, 0, 0);
  }

  void ClearQueues() {
    vq.clear();
    pending.clear();
    pending_off = 0;
    has_last_dropped = false;
    eof = false;
    audio_eof = !Sound();
    if (sink) sink->Flush();
  }

  void FeedAudio() {
    if (!Sound() || PendingFrames() == 0) return;
    size_t n = sink->Write(pending.data() + pending_off, PendingFrames());
    pending_off += n * kMovieAudioChannels;
    if (pending_off >= pending.size()) {
      pending.clear();
      pending_off = 0;
    }
  }

  void TakeAudio(MovieAudioChunk& a) {
    if (!Sound() || a.samples.empty()) return;
    size_t skip = 0;
    if (audio_drop_before >= 0.0) {
      double cut = audio_drop_before - a.time;
      if (cut > 0.0) skip = std::min(a.samples.size(), static_cast<size_t>(cut * kMovieAudioRate) * kMovieAudioChannels);
      audio_drop_before = -1.0;
    }
    if (skip >= a.samples.size()) return;
    if (pending_off > 0) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pending_off));
      pending_off = 0;
    }
    pending.insert(pending.end(), a.samples.begin() + static_cast<std::ptrdiff_t>(skip), a.samples.end());
    FeedAudio();
  }

  void TakeVideo(MovieVideoFrame& v) {
    double ft = info.frameTime;
    double step = ft > 0.0 ? ft : 1.0 / 30.0;
    if (!(v.time <= time_ref + step + kMaxTimeJump)) v.time = time_ref + step;
    time_ref = v.time;
    if (video_drop_before >= 0.0) {
      bool before = ft > 0.0 ? v.time + ft <= video_drop_before + kEpsilon : v.time < video_drop_before - kEpsilon;
      if (before) {
        last_dropped = std::move(v);
        has_last_dropped = true;
        return;
      }
      video_drop_before = -1.0;
      has_last_dropped = false;
    }
    last_video_end = std::max(last_video_end, v.time + std::max(ft, 0.0));
    vq.push_back(std::move(v));
  }

  // Decodes what is due: after a seek from the new point, pictures a few ahead of the
  // clock, sound a quarter second ahead.
  void Fill(int steps) {
    if (failed || !dec) return;
    if (need_seek) {
      need_seek = false;
      dec->Seek(seek_target);
      video_drop_before = seek_target;
      audio_drop_before = seek_target;
      time_ref = seek_target;
      has_last_dropped = false;
      last_video_end = 0.0;
    }
    FeedAudio();
    MovieVideoFrame v;
    MovieAudioChunk a;
    for (int i = 0; i < steps && !eof; ++i) {
      bool video_full = vq.size() >= kVideoAhead;
      bool audio_hungry = Sound() && !audio_eof && PendingFrames() == 0 && sink->QueuedFrames() < kAudioAhead;
      if (video_full && !(audio_hungry && vq.size() < starved_limit)) break;
      if (pending.size() - pending_off > kPendingAudioMax) break;
      switch (dec->Next(v, a)) {
        case MovieDecoder::Result::kVideo:
          TakeVideo(v);
          break;
        case MovieDecoder::Result::kAudio:
          TakeAudio(a);
          break;
        case MovieDecoder::Result::kEnd:
          eof = true;
          audio_eof = true;
          // A seek past the last picture still shows the last one.
          if (vq.empty() && has_last_dropped) {
            last_video_end = std::max(last_video_end, last_dropped.time + std::max(info.frameTime, 0.0));
            vq.push_back(std::move(last_dropped));
            has_last_dropped = false;
          }
          break;
        case MovieDecoder::Result::kError:
          // What was decoded before the break still plays; then the movie stops (Abort).
          failed = true;
          eof = true;
          audio_eof = true;
          break;
      }
    }
  }

  void Show(MovieVideoFrame&& f) {
    current = std::move(f);
    ++serial;
  }

  // A stream that broke stops where it broke, so that the movie counts as not playing
  // even where nobody handles the event.
  void Abort(double at) {
    pos = at;
    state = MovieState::kStopped;
    if (sink) sink->Pause();
    Post(kMovieEventErrorAbort);
  }

  void Present() {
    if (state != MovieState::kRunning || ended) return;
    double t = Clock();
    while (!vq.empty() && vq.front().time <= t + kEpsilon) {
      MovieVideoFrame f = std::move(vq.front());
      vq.pop_front();
      Show(std::move(f));
    }
    if (failed && vq.empty()) {
      Abort(t);
      return;
    }
    if (eof && vq.empty() && AudioDry() && t + kEpsilon >= last_video_end) {
      ended = true;
      if (duration <= 0.0) duration = last_video_end;
      pos = duration;
      Post(kMovieEventComplete);
    }
  }

  void PumpLocked() {
    if (state == MovieState::kStopped) return;
    // After a stall the clock may have run past everything decoded; catch up a little.
    for (int round = 0; round < kCatchUpRounds; ++round) {
      Fill(kStepsPerPump);
      Present();
      if (state != MovieState::kRunning || ended || eof || !vq.empty()) break;
    }
  }

  void Sync() {
    if (!worker_mode) PumpLocked();
  }
};

MoviePlayer::MoviePlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MoviePlayer::~MoviePlayer() {
  if (impl_->worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(impl_->m);
      impl_->quit = true;
      impl_->notify = nullptr;
    }
    impl_->cv.notify_all();
    impl_->worker.join();
  }
}

std::unique_ptr<MoviePlayer> MoviePlayer::Open(std::string_view game_path, bool with_audio, const Options& options) {
  std::optional<std::string> disk = ResolvePath(game_path);
  if (!disk) return nullptr;
  std::unique_ptr<MovieDecoder> dec;
  {
    std::lock_guard<std::mutex> lock(g_factory_m);
    if (g_factory) dec = g_factory();
  }
  if (!dec) dec = CreateLibavMovieDecoder();
  if (!dec->Open(*disk, with_audio)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->info = dec->Info();
  if (impl->info.width <= 0 || impl->info.height <= 0) return nullptr;
  impl->dec = std::move(dec);
  impl->duration = std::max(impl->info.duration, 0.0);
  if (impl->info.hasAudio && with_audio) {
    impl->sink = options.makeSink ? options.makeSink() : CreateMixerMovieSink(options.audio);
  }
  impl->audio_eof = !impl->sink;
  size_t frame_bytes = static_cast<size_t>(impl->info.width) * static_cast<size_t>(impl->info.height) * 4;
  impl->starved_limit = std::clamp<size_t>(kVideoQueueBytes / std::max<size_t>(frame_bytes, 1), kVideoAhead, kVideoStarved);
  impl->worker_mode = options.worker;
  std::unique_ptr<MoviePlayer> player(new MoviePlayer(std::move(impl)));
  if (options.worker) {
    Impl* p = player->impl_.get();
    p->worker = std::thread([p] {
      std::unique_lock<std::mutex> lock(p->m);
      while (!p->quit) {
        p->PumpLocked();
        p->cv.wait_for(lock, kWorkerPeriod);
      }
    });
  }
  return player;
}

int MoviePlayer::Width() const { return impl_->info.width; }
int MoviePlayer::Height() const { return impl_->info.height; }
double MoviePlayer::FrameTime() const { return impl_->info.frameTime; }
bool MoviePlayer::HasAudio() const { return impl_->sink != nullptr; }

double MoviePlayer::Duration() {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->duration;
}

bool MoviePlayer::Run() {
  Impl& p = *impl_;
  std::lock_guard<std::mutex> lock(p.m);
  if (p.state == MovieState::kRunning) return true;
  if (p.failed) {
    p.Post(kMovieEventErrorAbort);
    return false;
  }
  if (p.ended) {
    // Running a movie that stands at its end ends it again at once.
    p.state = MovieState::kRunning;
    p.Post(kMovieEventComplete);
    return true;
  }
  p.state = MovieState::kRunning;
  p.StartClock(p.pos);
  p.Fill(kStepsPerPump);
  if (p.Sound()) p.sink->Start();
  p.Present();
  p.cv.notify_all();
  return true;
}

bool MoviePlayer::Pause() {
  Impl& p = *impl_;
  std::lock_guard<std::mutex> lock(p.m);
  if (p.state == MovieState::kRunning) {
    p.pos = p.Clock();
    if (p.sink) p.sink->Pause();
    p.state = MovieState::kPaused;
    return true;
  }
  if (p.state == MovieState::kPaused) return true;
  p.state = MovieState::kPaused;
  // The cue: the picture at the position goes into the frame buffer.
  for (int i = 0; i < kCueSteps && p.vq.empty() && !p.eof; i += kStepsPerPump) p.Fill(kStepsPerPump);
  if (!p.vq.empty()) {
    MovieVideoFrame f = std::move(p.vq.front());
    p.vq.pop_front();
    p.Show(std::move(f));
  } else if (p.failed) {
    p.Abort(p.pos);
  }
  return true;
}

bool MoviePlayer::Stop() {
  Impl& p = *impl_;
  std::lock_guard<std::mutex> lock(p.m);
  if (p.state == MovieState::kStopped) return true;
  if (p.state == MovieState::kRunning) p.pos = p.Clock();
  p.state = MovieState::kStopped;
  if (p.sink) p.sink->Pause();
  p.ClearQueues();
  // Queued pictures and sound were dropped; the next start decodes from the position again.
  p.need_seek = true;
  p.seek_target = p.pos;
  return true;
}

MovieState MoviePlayer::State() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->Sync();
  return impl_->state;
}

double MoviePlayer::Position() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->Sync();
  return impl_->Clock();
}

bool MoviePlayer::SetPosition(double seconds) {
  Impl& p = *impl_;
  std::lock_guard<std::mutex> lock(p.m);
  if (!(seconds >= 0.0)) seconds = 0.0;
  if (p.duration > 0.0) seconds = std::min(seconds, p.duration);
  p.pos = seconds;
  p.ended = false;
  p.failed = false;
  p.ClearQueues();
  p.need_seek = true;
  p.seek_target = seconds;
  if (p.state == MovieState::kRunning) {
    p.Fill(kStepsPerPump);
    p.StartClock(seconds);
  }
  return true;
}

uint64_t MoviePlayer::FrameSerial() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->Sync();
  return impl_->serial;
}

size_t MoviePlayer::FrameBytes() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->Sync();
  return impl_->current.pixels.size() * sizeof(uint32_t);
}

bool MoviePlayer::CopyFrame(uint32_t* out, size_t bytes) {
  std::lock_guard<std::mutex> lock(impl_->m);
  const MovieVideoFrame& f = impl_->current;
  size_t need = f.pixels.size() * sizeof(uint32_t);
  if (!out || need == 0 || bytes < need) return false;
  std::memcpy(out, f.pixels.data(), need);
  return true;
}

void MoviePlayer::SetVolume(int32_t v) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->volume = v;
  if (impl_->sink) impl_->sink->SetVolume(v);
}

int32_t MoviePlayer::Volume() {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->volume;
}

void MoviePlayer::SetNotifyWindow(Window* window, uint32_t message) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->notify = window;
  impl_->notify_msg = message;
}

int MoviePlayer::TakeEvent() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->Sync();
  if (impl_->events.empty()) return kMovieEventNone;
  int e = impl_->events.front();
  impl_->events.pop_front();
  return e;
}

void MoviePlayer::Pump() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->PumpLocked();
}

// ---- the fake decoder

bool FakeMovieDecoder::Open(const std::string& disk_path, bool with_audio) {
  openedPath = disk_path;
  if (s_.openFails || s_.width <= 0 || s_.height <= 0) return false;
  info_.width = s_.width;
  info_.height = s_.height;
  info_.frameTime = s_.frameTime;
  info_.duration = s_.reportDuration ? s_.frames * s_.frameTime : 0.0;
  info_.hasAudio = s_.audio && with_audio;
  next_ = 0;
  audio_due_ = false;
  return true;
}

MovieDecoder::Result FakeMovieDecoder::Next(MovieVideoFrame& video, MovieAudioChunk& audio) {
  if (audio_due_) {
    audio_due_ = false;
    int n = next_ - 1;
    audio.time = n * s_.frameTime;
    size_t frames = static_cast<size_t>(s_.frameTime * kMovieAudioRate);
    audio.samples.assign(frames * kMovieAudioChannels, 0);
    // A square wave, loud enough to find in the mix.
    for (size_t i = 0; i < frames; ++i) {
      int16_t v = (i / 50) % 2 ? 8000 : -8000;
      audio.samples[i * 2] = audio.samples[i * 2 + 1] = v;
    }
    return Result::kAudio;
  }
  if (next_ >= s_.frames) return Result::kEnd;
  if (next_ == s_.errorAtFrame) return Result::kError;
  video.time = next_ * s_.frameTime;
  video.width = s_.width;
  video.height = s_.height;
  video.pixels.resize(static_cast<size_t>(s_.width) * s_.height);
  for (int y = 0; y < s_.height; ++y) {
    uint32_t v = 0xFF000000u | (static_cast<uint32_t>(y) & 0xFF) << 16 | (static_cast<uint32_t>(next_) & 0xFFFF);
    std::fill_n(video.pixels.begin() + static_cast<std::ptrdiff_t>(y) * s_.width, s_.width, v);
  }
  ++next_;
  audio_due_ = info_.hasAudio;
  return Result::kVideo;
}

bool FakeMovieDecoder::Seek(double seconds) {
  ++seeks;
  int n = s_.frameTime > 0.0 ? static_cast<int>(seconds / s_.frameTime + 1e-9) : 0;
  n = std::clamp(n, 0, s_.frames);
  int k = std::max(s_.keyFrameEvery, 1);
  next_ = n - n % k;
  audio_due_ = false;
  return true;
}

}  // namespace plat
