// The game's movie player over plat::MoviePlayer: the open and close of one movie, its
// state words, seeking in 100-ns steps, the frame copy and the end and abort events.
#include "Quillkit/Dshowtool.h"

#include <cmath>
#include <cstring>

#include "Quillkit/DirectSoundApp.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

constexpr HRESULT S_FALSE = 1;

CDxDShowMovie* g_MoviePlayer = nullptr;
plat::Window* MoviePlayerWindow = nullptr;
uint32_t MovieNotifyMessage = 0;
int32_t MovieActive = 0;

namespace {

// A state change of the player is done when its call returns; these bounds only keep a
// player that never reports the state from holding the main thread.
constexpr int kStateWaitTries = 100;

constexpr double kMediaTimeUnits = 10000000.0;  // 100-ns counts per second

plat::MoviePlayer* Graph() { return g_MoviePlayer ? g_MoviePlayer->graph.get() : nullptr; }

}  // namespace

CDxDShowMovie::CDxDShowMovie(plat::Window* w) : window(w) {}

CDxDShowMovie::~CDxDShowMovie() {
  Close();
  fileName.clear();
}

HRESULT CDxDShowMovie::Open(const char* path, bool with_audio) {
  if (!path) return E_POINTER;
  fileName.clear();
  if (graphState != kMovieGraphNone || graph) Close();
  graphState = kMovieGraphBuilt;
  plat::MoviePlayer::Options options;
  options.audio = SoundDeviceObject && SoundDeviceObject->sound ? SoundDeviceObject->sound.get() : nullptr;
  // The movie is read straight from disk, never through the packs. A file that cannot be
  // opened or decoded is a movie that does not play.
  graph = plat::MoviePlayer::Open(path, with_audio, options);
  if (!graph) {
    Close();
    return E_FAIL;
  }
  frameWidth = graph->Width();
  frameHeight = graph->Height();
  frameFormat = kFmtX8R8G8B8;
  stride = static_cast<uint32_t>(frameWidth) * 4;
  frameBuffer.assign(static_cast<size_t>(stride) * static_cast<size_t>(frameHeight), 0);
  openState = kMovieOpen;
  withAudio = with_audio;
  fileName = path;
  reopenRequest = 0;
  return S_OK;
}

void CDxDShowMovie::Close() {
  if (graph) {
    for (int i = 0; i < kStateWaitTries; ++i) {
      graph->Stop();
      if (graph->State() == plat::MovieState::kStopped) break;
    }
  }
  graphState = kMovieGraphNone;
  graph.reset();
  frameBuffer.clear();
  frameBuffer.shrink_to_fit();
  frameWidth = frameHeight = 0;
  frameFormat = 0;
  stride = 0;
  openState = kMovieClosed;
  lastFrame = -1;
}

int CreateMoviePlayer(plat::Window* window) {
  if (g_MoviePlayer) DestroyMoviePlayer();
  MoviePlayerWindow = window;
  g_MoviePlayer = new CDxDShowMovie(window);
  MovieNotifyMessage = kMovieNotifyMessage;
  return 1;
}

void DestroyMoviePlayer() {
  StopMovie();
  MovieActive = 0;
  if (Graph()) Graph()->SetNotifyWindow(nullptr, 0);
  delete g_MoviePlayer;
  g_MoviePlayer = nullptr;
}

void SetMovieNotifyWindow(plat::Window* window, uint32_t message) {
  if (Graph()) Graph()->SetNotifyWindow(window, message);
}

int OpenMovieFile(const char* path) {
  if (!g_MoviePlayer) return 1;
  if (g_MoviePlayer->Open(path, true) != S_OK) return 0;
  SetMovieNotifyWindow(MoviePlayerWindow, MovieNotifyMessage);
  return 1;
}

int RunMovie() {
  plat::MoviePlayer* g = Graph();
  if (!g) return 0;
  // A movie that ran to its end starts again from the beginning.
  if (std::fabs(GetMoviePosition() - GetMovieDuration()) < 1.0) SetMoviePosition(0.0, 0);
  bool ok = g->Run();
  if (ok) {
    for (int i = 0; i < kStateWaitTries && g->State() != plat::MovieState::kRunning; ++i) plat::Sleep(1);
  }
  g_MoviePlayer->graphState = kMovieGraphRunning;
  return ok ? 1 : 0;
}

int SetMoviePosition(double seconds, int cue) {
  int64_t position = static_cast<int64_t>(seconds * kMediaTimeUnits);
  plat::MoviePlayer* g = Graph();
  if (!g) return 0;
  plat::MovieState state = g->State();
  bool ok = g->SetPosition(static_cast<double>(position) / kMediaTimeUnits);
  if (state == plat::MovieState::kStopped && cue) {
    // Pausing a stopped movie decodes the picture at the new position; stopping again
    // keeps it in the frame buffer without playing.
    g->Pause();
    g->State();
    ok = g->Stop();
    g_MoviePlayer->graphState = kMovieGraphStopped;
  }
  return ok ? 1 : 0;
}

void StopMovie() {
  if (!g_MoviePlayer) return;
  if (plat::MoviePlayer* g = Graph()) {
    for (int i = 0; i < kStateWaitTries; ++i) {
      g->Stop();
      if (g->State() == plat::MovieState::kStopped) break;
    }
  }
  g_MoviePlayer->graphState = kMovieGraphStopped;
}

double GetMoviePosition() {
  plat::MoviePlayer* g = Graph();
  return g ? g->Position() : 0.0;
}

float GetMovieTime() { return g_MoviePlayer ? static_cast<float>(GetMoviePosition()) : 0.0f; }

double GetMovieDuration() {
  plat::MoviePlayer* g = Graph();
  return g ? g->Duration() : 0.0;
}

int IsMovieAtEnd() {
  if (!g_MoviePlayer || g_MoviePlayer->graphState != kMovieGraphRunning) return 0;
  return GetMoviePosition() == GetMovieDuration() ? 1 : 0;
}

int32_t GetMovieFrameNumber() {
  plat::MoviePlayer* g = Graph();
  if (!g) return 0;
  double frame = g->FrameTime();
  if (frame <= 0.0) frame = 1.0 / 60.0;
  double pos = g->Position();
  if (pos < 0.0) return 0;
  return static_cast<int32_t>(pos / frame);
}

HRESULT CopyMovieFrame(gpu::Surface* surface) {
  CDxDShowMovie* m = g_MoviePlayer;
  if (!surface || !m || !m->frameFormat || m->openState != kMovieOpen || !m->graph) return E_FAIL;
  int32_t n = GetMovieFrameNumber();
  if (n == m->lastFrame) return E_FAIL;
  m->lastFrame = n;
  size_t bytes = m->graph->FrameBytes();
  if (bytes == 0) return S_FALSE;
  // A picture of another size than the one the movie opened with is not copied.
  if (bytes != m->frameBuffer.size() || !m->graph->CopyFrame(reinterpret_cast<uint32_t*>(m->frameBuffer.data()), bytes)) {
    return E_FAIL;
  }
  if (m->frameWidth > surface->width() || m->frameHeight > surface->height()) return E_FAIL;
  gpu::Rect r{0, 0, m->frameWidth, m->frameHeight};
  uint8_t* bits = surface->Lock(&r);
  if (!bits) return E_FAIL;
  const size_t pitch = static_cast<size_t>(surface->pitch());
  const uint32_t surface_format = static_cast<uint32_t>(surface->format());
  if (surface_format == m->frameFormat) {
    const size_t row = std::min<size_t>(pitch, m->stride);
    for (int32_t y = 0; y < m->frameHeight; ++y) {
      std::memcpy(bits + static_cast<size_t>(y) * pitch, m->frameBuffer.data() + static_cast<size_t>(y) * m->stride, row);
    }
  }
  surface->Unlock();
  return S_OK;
}

int32_t GetMovieEvent() {
  plat::MoviePlayer* g = Graph();
  return g ? g->TakeEvent() : 0;
}

int HandleMovieEvents(double) {
  if (!g_MoviePlayer) return 1;
  int result = 1;
  for (int32_t e = GetMovieEvent(); e != 0; e = GetMovieEvent()) {
    if (e == EC_COMPLETE) {
      StopMovie();
      MovieActive = 0;
      result = 0;
    } else if (e == EC_ERRORABORT) {
      StopMovie();
      MovieActive = 0;
    }
  }
  return result;
}

int IsMoviePlaying() {
  if (!g_MoviePlayer || !MovieActive) return 0;
  MovieActive = IsMovieAtEnd() ? 0 : 1;
  plat::MoviePlayer* g = Graph();
  if (!g || g->State() != plat::MovieState::kRunning) MovieActive = 0;
  return MovieActive;
}

void StartMovie() {
  RunMovie();
  MovieActive = 1;
}

void SeekMovie(double seconds) { SetMoviePosition(seconds, 1); }

int ReopenMovieAfterReset() {
  if (!g_MoviePlayer || !g_MoviePlayer->reopenRequest) return 0;
  if (!g_MoviePlayer->fileName.empty()) {
    float t = GetMovieTime();
    std::string name = g_MoviePlayer->fileName;
    // The movie comes back as it was: a silent one stays silent and a muted one muted.
    bool with_audio = g_MoviePlayer->withAudio;
    int32_t volume = g_MoviePlayer->volume;
    if (g_MoviePlayer->Open(name.c_str(), with_audio) == S_OK) {
      SetMovieNotifyWindow(MoviePlayerWindow, MovieNotifyMessage);
      SetMovieVolume(volume);
      SeekMovie(t);
      StartMovie();
    }
  }
  g_MoviePlayer->reopenRequest = 0;
  g_MoviePlayer->lastFrame = -1;
  return 1;
}

void RebuildMovieTexture() {
  if (g_MoviePlayer) g_MoviePlayer->reopenRequest = 1;
}

HRESULT SetMovieVolume(int32_t volume) {
  if (g_MoviePlayer) g_MoviePlayer->volume = volume;
  plat::MoviePlayer* g = Graph();
  if (!g || !g->HasAudio()) return E_FAIL;
  g->SetVolume(volume);
  return S_OK;
}
