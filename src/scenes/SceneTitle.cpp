// The title scene's movie seek, called by the movie textures after a reopen.
#include "scenes/SceneTitle.h"

#include "Quillkit/Dshowtool.h"

void PlayTitleMovieAt(float seconds) {
  if (g_MoviePlayer) SeekMovie(seconds);
}
