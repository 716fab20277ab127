// The name-entry records; stepping and committing stay stand-ins until the entry is built.
#include "scenes/NameEntry.h"

std::array<NameEntryRecord, kNameEntryPlayers> NameEntryRecords;

void StepNameEntry(int, uint32_t, int) {}

int CommitNameEntryScore(int) { return 0; }

int StartNameEntry(int) { return 0; }

void DrawNameEntry(int) {}

bool IsNameEntryDone(int player) {
  if (player < 0 || player >= kNameEntryPlayers) return true;
  const NameEntryRecord& r = NameEntryRecords[player];
  return !r.active || r.state == kNameEntryIdle;
}
