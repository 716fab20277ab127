// Shared helpers of the pack and reader tests: packs written by our writer into the
// test's folder, and byte patterns that show misplaced or unscrambled bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FilePacFunc/FilePac.h"
#include "fixtures/PackWriter.h"
#include "support/TempDir.h"

namespace tvos_test {

// Bytes that differ at every position, so a read from the wrong offset shows.
inline std::string Pattern(size_t n, uint32_t salt) {
  std::string s(n, '\0');
  uint32_t x = salt * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

inline std::string MakePack(const std::vector<tvos_fixtures::PackFile>& files,
                            const tvos_fixtures::PackOptions& options = {}) {
  std::string bytes;
  if (!tvos_fixtures::WritePack(files, options, &bytes)) return {};
  return bytes;
}

inline tvos_fixtures::PackOptions Scrambled(uint32_t seed = 0xA1B2C3D4) {
  tvos_fixtures::PackOptions o;
  o.seed = seed;
  o.scramble_content = true;
  return o;
}

// Packs registered in the game's own list for one test, closed again afterwards.
struct GamePacks {
  GamePacks() { CloseAllFilePacs(&GameFilePacs); }
  ~GamePacks() { CloseAllFilePacs(&GameFilePacs); }
};

}  // namespace tvos_test
