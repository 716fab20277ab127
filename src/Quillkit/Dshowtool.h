// The game's one movie player: opens a movie file from disk, runs, stops and seeks it,
// hands its latest picture to a surface and reports its end through window message 0x402.
// Stands on plat::MoviePlayer (libav decoding, our mixer for the sound) in place of a
// DirectShow filter graph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Quillkit/AppUtil.h"
#include "Quillkit/D3D_Tools.h"
#include "platform/movie/Movie.h"

namespace plat {
class Window;
}

constexpr uint32_t kMovieNotifyMessage = 0x402;  // WM_USER + 2
constexpr int32_t EC_COMPLETE = 1;
constexpr int32_t EC_ERRORABORT = 3;
constexpr int32_t kMovieGraphNone = 0, kMovieGraphBuilt = 1, kMovieGraphRunning = 2, kMovieGraphStopped = 3;
constexpr int32_t kMovieOpen = 1, kMovieClosed = 2;

class CDxDShowMovie {
 public:
  explicit CDxDShowMovie(plat::Window* window);
  virtual ~CDxDShowMovie();
  CDxDShowMovie(const CDxDShowMovie&) = delete;
  CDxDShowMovie& operator=(const CDxDShowMovie&) = delete;

  HRESULT Open(const char* path, bool with_audio);
  void Close();

  plat::Window* window;
  int32_t openState = kMovieClosed;
  int32_t graphState = kMovieGraphNone;
  // The decoder, clock and sound of the open movie; null when none is open.
  std::unique_ptr<plat::MoviePlayer> graph;
  int32_t frameWidth = 0, frameHeight = 0;
  uint32_t frameFormat = 0;  // kFmtX8R8G8B8 once a movie is open: pictures come as 32 bits
  uint32_t stride = 0;
  std::vector<uint8_t> frameBuffer;  // one picture, top row first
  int32_t lastFrame = -1;
  int32_t reopenRequest = 0;
  std::string fileName;
  // What the reopen after a device reset gives the movie again: its sound choice and volume.
  bool withAudio = true;
  int32_t volume = 0;
};

extern CDxDShowMovie* g_MoviePlayer;
extern plat::Window* MoviePlayerWindow;
extern uint32_t MovieNotifyMessage;
extern int32_t MovieActive;

int CreateMoviePlayer(plat::Window* window);
void DestroyMoviePlayer();
int OpenMovieFile(const char* path);
void SetMovieNotifyWindow(plat::Window* window, uint32_t message);
int RunMovie();
int SetMoviePosition(double seconds, int cue);
void StopMovie();
double GetMoviePosition();
float GetMovieTime();
double GetMovieDuration();
int IsMovieAtEnd();
int32_t GetMovieFrameNumber();
// S_OK when a new picture was written into the surface, E_FAIL when there is nothing new,
// S_FALSE when no picture has arrived yet.
HRESULT CopyMovieFrame(gpu::Surface* surface);
int32_t GetMovieEvent();
// The window procedure's answer to kMovieNotifyMessage: 0 when the movie ended, else 1.
int HandleMovieEvents(double unused = 0.0);
int IsMoviePlaying();
void StartMovie();
void SeekMovie(double seconds);
int ReopenMovieAfterReset();
// The device reset asks for this; the next texture update reopens the movie.
void RebuildMovieTexture();
// The movie's sound volume in hundredths of a decibel (0 full, -10000 silent).
HRESULT SetMovieVolume(int32_t volume);
