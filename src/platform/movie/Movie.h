// Movie playback: a decoder (libav, or a fake for tests) feeding a player that keeps the
// latest 32-bit frame, plays the sound into our mixer and runs on a media clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class AudioDevice;
class Window;

// What the movie sound is converted to: the mixer's own format, so no second resampling.
constexpr uint32_t kMovieAudioRate = 44100;
constexpr uint32_t kMovieAudioChannels = 2;

struct MovieStreamInfo {
  int width = 0, height = 0;
  double frameTime = 0.0;  // seconds per frame; 0 when the container does not say
  double duration = 0.0;   // seconds; 0 when unknown
  bool hasAudio = false;   // an audio stream is decoded (only when asked for)
};

// One decoded picture: X8R8G8B8 pixels (alpha 255), top row first, width pixels a row.
struct MovieVideoFrame {
  double time = 0.0;  // seconds from the start of the movie
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Decoded sound: interleaved stereo 16-bit at kMovieAudioRate.
struct MovieAudioChunk {
  double time = 0.0;
  std::vector<int16_t> samples;
};

class MovieDecoder {
 public:
  enum class Result { kVideo, kAudio, kEnd, kError };
  virtual ~MovieDecoder() = default;
  // The container and codecs are found from the content, not the name. False when the file
  // cannot be read, has no video, or its first picture cannot be decoded.
  virtual bool Open(const std::string& disk_path, bool with_audio) = 0;
  virtual const MovieStreamInfo& Info() const = 0;
  // The next decoded item in file order.
  virtual Result Next(MovieVideoFrame& video, MovieAudioChunk& audio) = 0;
  // Moves to a point at or before `seconds` (the nearest key frame); the player drops what
  // comes before the target.
  virtual bool Seek(double seconds) = 0;
};

std::unique_ptr<MovieDecoder> CreateLibavMovieDecoder();

// Tests replace the decoder every player opens with; an empty function restores libav.
using MovieDecoderFactory = std::function<std::unique_ptr<MovieDecoder>()>;
void SetMovieDecoderFactory(MovieDecoderFactory factory);
// Whether players decode on a worker thread unless told otherwise (tests say no).
void SetMovieWorkerDefault(bool worker);
bool MovieWorkerDefault();

// Where the movie's sound goes. Writes may take fewer frames than offered when full.
class MovieAudioSink {
 public:
  virtual ~MovieAudioSink() = default;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  // Drops everything queued and restarts the played count at 0.
  virtual void Flush() = 0;
  virtual size_t Write(const int16_t* samples, size_t frames) = 0;
  // Frames of real sound played since the last Flush (silence after a run-dry not counted).
  virtual uint64_t PlayedFrames() = 0;
  // Frames written and not yet played.
  virtual size_t QueuedFrames() = 0;
  virtual void SetVolume(int32_t hundredths_db) = 0;
};

// A ring buffer in the mixer of `device`, with its own volume; null when the device
// cannot make one.
std::unique_ptr<MovieAudioSink> CreateMixerMovieSink(AudioDevice* device);

// Events, numbered as the game's code expects them.
enum : int {
  kMovieEventNone = 0,
  kMovieEventComplete = 1,
  kMovieEventErrorAbort = 3,
};

enum class MovieState { kStopped, kPaused, kRunning };

// One open movie. The clock is the sound's while sound plays, the performance counter of
// plat::CurrentClock() otherwise. With a worker thread the decoding runs ahead on its own;
// without one (tests) every call on the player does the decoding work that is due.
class MoviePlayer {
 public:
  struct Options {
    AudioDevice* audio = nullptr;  // null: the movie plays silent
    bool worker = MovieWorkerDefault();
    // Replaces the sink made on `audio` (tests).
    std::function<std::unique_ptr<MovieAudioSink>()> makeSink;
  };
  // Null when the movie cannot be opened or decoded. `game_path` is the game's (CP932)
  // path, read straight from disk.
  static std::unique_ptr<MoviePlayer> Open(std::string_view game_path, bool with_audio, const Options& options);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  int Width() const;
  int Height() const;
  double FrameTime() const;  // seconds; 0 when unknown
  double Duration();
  bool HasAudio() const;

  // Each change of state is done when the call returns; pausing from stopped decodes the
  // picture at the current position into the frame buffer (a cue).
  bool Run();
  bool Pause();
  bool Stop();
  MovieState State();

  double Position();
  bool SetPosition(double seconds);

  // The latest picture: serial numbers count every new picture (0: none yet).
  uint64_t FrameSerial();
  size_t FrameBytes();
  // Copies the latest picture (width x height pixels, top row first); false when none.
  bool CopyFrame(uint32_t* out, size_t bytes);

  void SetVolume(int32_t hundredths_db);
  int32_t Volume();

  // Events go to this window's queue as `message` once each; null stops the posting.
  void SetNotifyWindow(Window* window, uint32_t message);
  int TakeEvent();

  // One round of the decoding work (the worker calls this; tests without one may too).
  void Pump();

 private:
  struct Impl;
  explicit MoviePlayer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A decoder that makes numbered test pictures and tones without any file: row y of
// picture n is 0xFF000000 | (y & 0xFF) << 16 | (n & 0xFFFF); a tone follows each picture.
class FakeMovieDecoder final : public MovieDecoder {
 public:
  struct Script {
    bool openFails = false;
    int width = 32, height = 16;
    int frames = 60;
    double frameTime = 1.0 / 30.0;
    bool audio = false;
    int keyFrameEvery = 5;
    int errorAtFrame = -1;  // Next reports kError instead of this picture
    bool reportDuration = true;
  };
  explicit FakeMovieDecoder(Script s) : s_(s) {}
  bool Open(const std::string& disk_path, bool with_audio) override;
  const MovieStreamInfo& Info() const override { return info_; }
  Result Next(MovieVideoFrame& video, MovieAudioChunk& audio) override;
  bool Seek(double seconds) override;
  std::string openedPath;
  int seeks = 0;

 private:
  Script s_;
  MovieStreamInfo info_;
  int next_ = 0;
  bool audio_due_ = false;
};

}  // namespace plat
