// The movie textures: the picture is copied by the CPU into a system-memory texture,
// uploaded into a render target and queued as one 640x480 quad of the main draw queue.
#include "media/MovieTexture.h"

#include "Quillkit/Dshowtool.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "scenes/SceneTitle.h"
#include "shell/SaveData.h"

// A single player, g_MoviePlayer, is the source of every picture and of the texture sizes.
// OpenMovie replaces it, CreateMovieTextures then reads its frame size to make the pair and starts
// playback, and UpdateMovieTexture moves each picture from player to sysmem to target before
// queuing the quad. ReleaseMovieTexture ends the player along with the textures, so a pair must
// not be updated as if the movie still ran.
int OpenMovie(const char* path, int with_audio) {
  DestroyMoviePlayer();
  CreateMoviePlayer(g_hDeviceWindow);
  if (g_MoviePlayer) {
    if (g_MoviePlayer->Open(path, with_audio != 0) != S_OK) return 0;
    SetMovieNotifyWindow(g_hDeviceWindow, MovieNotifyMessage);
  }
  return 1;
}

void CreateMovieTextures(MovieTexturePair* pair) {
  if (!pair) return;
  const int w = g_MoviePlayer ? g_MoviePlayer->frameWidth : 0;
  const int h = g_MoviePlayer ? g_MoviePlayer->frameHeight : 0;
  const uint32_t format = g_MoviePlayer ? g_MoviePlayer->frameFormat : 0;
  pair->target = CreateRenderTargetTexture(w, h, format);
  // The copy takes the format the target really received, which may differ from the one asked for.
  if (pair->target && *pair->target) pair->sysmem = CreateSystemMemTexture(w, h, (*pair->target)->desc.format);
  RunMovie();
  MovieActive = 1;
  // The movie follows the music volume, and the attract mute.
  int32_t volume = kSilentVolume;
  if (!IsSoundMuted() && g_GameData) volume = VolumeOfStep(g_GameData->BgmVolume);
  SetMovieVolume(volume);
}

void UpdateMovieTexture(MovieTexturePair* pair, uint32_t bucket) {
  if (!pair || !pair->target || !*pair->target) return;
  // State and position are read before the reopen below, so t is where the movie stood before it.
  int playing = IsMoviePlaying();
  double t = g_MoviePlayer ? GetMoviePosition() : 0.0;
  if (ReopenMovieAfterReset()) {
    if (!playing) PlayTitleMovieAt(static_cast<float>(t));
    playing = 1;
  }
  if (playing && pair->sysmem && *pair->sysmem) {
    TextureObject* sys = *pair->sysmem;
    TextureObject* rt = *pair->target;
    // When no picture is copied, the target keeps its last one and is still drawn.
    if (sys->surface && CopyMovieFrame(sys->surface) == S_OK && rt->surface) {
      D3DLock lock;
      gpu::GpuDevice::CopySurface(rt->surface, nullptr, sys->surface, nullptr);
    }
  }
  const int tw = g_MoviePlayer ? g_MoviePlayer->frameWidth : (*pair->target)->width;
  const int th = g_MoviePlayer ? g_MoviePlayer->frameHeight : (*pair->target)->height;
  FilterMode = 2;
  GrpDrawTexQuad(&g_GrpQueue, pair->target, 0, 0, 640, 480, 0, 0, tw, th, 0xFFFFFFFFu, 0, bucket);
  FilterMode = 1;
}

void ReleaseMovieTexture(MovieTexturePair* pair) {
  DestroyMoviePlayer();
  if (!pair) return;
  if (pair->sysmem) ReleaseTextureObject(pair->sysmem);
  if (pair->target) ReleaseTextureObject(pair->target);
  // Cleared handles make a second call skip both releases.
  pair->sysmem = nullptr;
  pair->target = nullptr;
}
