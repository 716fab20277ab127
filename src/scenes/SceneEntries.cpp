// The scenes without screens yet; their own issues replace these bodies.
#include "scenes/SceneEntries.h"

namespace {
// A scene without its screens yet only takes its set-up request and the common input.
int EmptySceneFrame() {
  SceneInitRequest = 0;
  return 1;
}
}  // namespace

int CSceneWinnerDemo::Process() { return EmptySceneFrame(); }

CSceneWinnerDemo SceneWinnerDemo;
