// The name entry: the two records, their per-frame step, the storing of a finished name and
// the row drawn in the top strip.
#include "scenes/NameEntry.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Quillkit/GrpManager.h"
#include "battle/BattleObjects.h"
#include "media/SysFont.h"
#include "scenes/GameMode.h"
#include "scenes/ScoreRanking.h"
#include "scenes/SideProgress.h"

// Lets a player whose score ranks enter a three-character name. StartNameEntry fills the player's
// record, StepNameEntry takes it through entering, finishing and finished, and
// DropFinishedNameEntries returns it to idle, which is when IsNameEntryDone reports true.
// CommitNameEntryScore builds the ranking entry from the same record. The letters are indexes into
// NameEntryCharset, with -1 for an empty slot; the end and back marks are indexes too, so they are
// picked like letters.
std::array<NameEntryRecord, kNameEntryPlayers> NameEntryRecords;
TextureHandle NameEntrySheet = nullptr;

namespace {

constexpr char kSheetName[] = ".\\grp\\system\\P07Nam00";
constexpr char kDefaultName[] = "KRV";
constexpr int32_t kBlinkPeriod = 20;      // entering: the cursor's slot, on and off
constexpr int32_t kFinishBlinkPeriod = 8;  // finishing: the whole name
// Glyphs are 32 x 32-texel cells of system font 1, 16 a row, drawn 16 x 24.
constexpr int kCellTexels = 32;
constexpr int kCellsPerRow = 16;
constexpr int kMarkRow = 6;  // the rank suffixes, then the end mark and the back mark
constexpr int kEndMarkColumn = 4;
constexpr int kBackMarkColumn = 5;
constexpr int kGlyphW = 16, kGlyphH = 24;
constexpr int kRowY = 2;
constexpr uint32_t kRowBucket = 999;
constexpr int kBaseX[kNameEntryPlayers] = {40, 370};
// Offsets from the player's base x: player 0's score starts at 80 and player 1's at 410.
constexpr int kSuffixX = 24, kScoreX = 40, kSlotsX = 136, kSecondsX = 200;
constexpr int kDigitPitch = 10, kSlotPitch = 16;
constexpr int kScoreDigits = 9;
constexpr int kFramesPerSecond = 60;

bool ValidPlayer(int p) { return p >= 0 && p < kNameEntryPlayers; }

// Searches just the first kNameEntryLetters characters and returns -1 for one that is not there,
// which is also the empty-slot value.
int32_t CharsetIndex(char c) {
  const void* at = std::memchr(NameEntryCharset, c, kNameEntryLetters);
  return at ? static_cast<int32_t>(static_cast<const char*>(at) - NameEntryCharset) : -1;
}

// Leaves the record as if the name had been typed in full, with the cursor on the end mark in slot
// 3. StartFinishing can then clear that mark without losing a letter.
void SetDefaultName(NameEntryRecord* r) {
  for (int i = 0; i < 3; ++i) {
    const int32_t index = CharsetIndex(kDefaultName[i]);
    r->letters[i] = index == kNameEntryEndMark ? -1 : index;
  }
  r->letters[3] = kNameEntryEndMark;
  r->cursor = 3;
}

// Checks the entered text and swaps in the default name when it is on the rejected list. This can
// move the cursor, so it runs before StartFinishing.
void DefaultIfRejected(NameEntryRecord* r) {
  if (IsRejectedName(GetNameEntryText(*r).data())) SetDefaultName(r);
}

void StartFinishing(NameEntryRecord* r) {
  // The slot under the cursor holds the end mark or nothing that counts, so it is emptied and not
  // drawn.
  r->letters[r->cursor] = -1;
  r->blink = 0;
  r->state = kNameEntryFinishing;
}

// Time is up: the character under the cursor counts as entered.
void FinishOnTimeOut(NameEntryRecord* r) {
  // With nothing entered yet the default name is used; it puts the end mark under the cursor, so
  // the next test does not advance.
  if (r->cursor == 0) SetDefaultName(r);
  if (r->letters[r->cursor] != kNameEntryEndMark && r->cursor < kNameEntrySlots - 1) {
    // Moving on keeps the character from being cleared by StartFinishing. With A and B entered and
    // C under the cursor, the cursor goes to 3 and the name is ABC.
    ++r->cursor;
    DefaultIfRejected(r);
  }
  StartFinishing(r);
}

// The texel corner of a character's cell; anything without a glyph takes cell (0, 0).
void GlyphCell(char c, int* u, int* v) {
  int column = 0, row = 0;
  // The two marks are tested first because they belong to the character set as well but have their
  // own cells in the marks row.
  if (c == NameEntryCharset[kNameEntryBackMark]) {
    column = kBackMarkColumn, row = kMarkRow;
  } else if (c == NameEntryCharset[kNameEntryEndMark]) {
    column = kEndMarkColumn, row = kMarkRow;
  } else if (c != '\0' && CharsetIndex(c) >= 0) {
    // The cells follow the character codes from 32, the space. 'A' is 65, so 33 gives column 1,
    // row 2 and the texel corner (32, 64).
    column = (c - 32) % kCellsPerRow, row = (c - 32) / kCellsPerRow;
  }
  *u = column * kCellTexels;
  *v = row * kCellTexels;
}

void QueueCell(int x, int u, int v) {
  GrpDrawTexQuad(&g_GrpQueue, SysFonts[1].texture, x, kRowY, kGlyphW, kGlyphH, u, v, kCellTexels, kCellTexels,
                 0xFFFFFFFF, 0, kRowBucket);
}

void QueueGlyph(int x, char c) {
  int u = 0, v = 0;
  GlyphCell(c, &u, &v);
  QueueCell(x, u, v);
}

}  // namespace

// Resets both records to idle and loads the sheet, releasing an earlier one first so that repeated
// calls do not leak it. Returns 0 when the sheet does not load; the records are active either way.
int LoadNameEntryFont() {
  for (NameEntryRecord& r : NameEntryRecords) {
    r.state = kNameEntryIdle;
    r.active = 1;
  }
  if (NameEntrySheet) ReleaseTextureObject(NameEntrySheet);
  NameEntrySheet = LoadTexture(kSheetName);
  return NameEntrySheet ? 1 : 0;
}

void ReleaseNameEntryFont() {
  for (NameEntryRecord& r : NameEntryRecords) {
    // An inactive record is neither stepped nor drawn, and IsNameEntryDone counts it as done, so
    // nothing waits for it.
    r.active = 0;
    r.state = kNameEntryIdle;
  }
  if (NameEntrySheet) ReleaseTextureObject(NameEntrySheet);
  NameEntrySheet = nullptr;
}

// The ranking score is the team score times 100 plus the counters of the side's two teams, s and s
// + 2. The counters are capped at 99 to stay within the last two digits: score 1234 with counters
// 57 and 60 gives 123499. For a valid player, place and score are filled in even when the result
// is false.
bool GetPlayerRankingScore(int player, int* place, uint64_t* score) {
  if (!ValidPlayer(player)) return false;
  const size_t s = static_cast<size_t>(player);
  const uint64_t counters = uint64_t{BattleTeams[s].team_counter} + BattleTeams[s + 2].team_counter;
  *score = uint64_t{BattleTeams[s].score} * 100 + std::min<uint64_t>(counters, 99);
  *place = FindScoreRankPlace(GameMode == kGameModeRoute2, *score);
  return *place < kScoreRankingPlaces && SideProgress[s].character >= 0;
}

// Returns 1 when an entry is running for the player, including one begun earlier, and 0 when the
// score does not rank or the side has no character.
int StartNameEntry(int player) {
  int place = 0;
  uint64_t score = 0;
  if (!GetPlayerRankingScore(player, &place, &score)) return 0;
  NameEntryRecord& r = NameEntryRecords[static_cast<size_t>(player)];
  // A repeated call must not wipe the letters typed so far.
  if (r.state != kNameEntryIdle) return 1;
  const SideProgressRecord& side = SideProgress[static_cast<size_t>(player)];
  r.cursor = 0;
  r.blink = 0;
  r.state = kNameEntryEntering;
  // The place counts from 0, the displayed rank from 1.
  r.rank = place + 1;
  r.score = score;
  r.character = side.character;
  r.style = side.style;
  r.colour = side.colour;
  r.active = 1;
  r.timer = kNameEntryFrames;
  // Empties the slots, then puts 'A' under the cursor; the letter steps below rely on that slot
  // not being -1.
  std::fill(std::begin(r.letters), std::end(r.letters), -1);
  r.letters[0] = CharsetIndex('A');
  return 1;
}

int32_t HandleNameEntryInput(NameEntryRecord* r, uint32_t buttons, int direction) {
  // Slot 3 is just for the end mark, so once three characters are in, the next step finishes
  // without another press.
  if (r->cursor == 3) buttons = kNameEntryStartPress;
  int32_t& slot = r->letters[r->cursor];
  if (buttons & kNameEntryDecidePress) {
    if (slot == kNameEntryEndMark) return kNameEntryDone;
    if (slot == kNameEntryBackMark) {
      if (r->cursor > 0) {
        // Deleting clears this slot and moves back one. The back mark is then placed under the
        // cursor, so pressing decide repeatedly keeps deleting; in slot 0 it simply stays.
        slot = -1;
        --r->cursor;
      }
      r->letters[r->cursor] = kNameEntryBackMark;
      return kNameEntryChanged;
    }
    ++r->cursor;
    if (r->cursor < 3) {
      // The next slot begins on the letter just chosen: after 'A' is decided in slot 0, slot 1
      // starts at 'A'.
      r->letters[r->cursor] = r->letters[r->cursor - 1];
    } else {
      r->letters[3] = kNameEntryEndMark;
      r->cursor = 3;
    }
    return kNameEntryChanged;
  }
  if (buttons & kNameEntryStartPress) {
    // Ends the name before the cursor, so the letter under it is dropped, unlike at time-out: with
    // A entered and B showing, the name is A.
    slot = kNameEntryEndMark;
    return kNameEntryDone;
  }
  if (direction == 4) {
    // Adding the full count first keeps the remainder from going negative, so stepping left from
    // index 0 wraps to the last entry.
    slot = (slot + kNameEntryLetters - 1) % kNameEntryLetters;
    return kNameEntryChanged;
  }
  if (direction == 6) {
    slot = (slot + kNameEntryLetters + 1) % kNameEntryLetters;
    return kNameEntryChanged;
  }
  return kNameEntryUnchanged;
}

void StepNameEntry(int player, uint32_t buttons, int direction) {
  if (!ValidPlayer(player)) return;
  NameEntryRecord& r = NameEntryRecords[static_cast<size_t>(player)];
  if (!r.active) return;
  // Runs in every state of an active record and stops at 0.
  if (r.timer > 0) --r.timer;
  if (r.state == kNameEntryEntering) {
    switch (HandleNameEntryInput(&r, buttons, direction)) {
      case kNameEntryUnchanged:
        ++r.blink;
        // Time-out is tested on frames without a change, so an input on the last frame still
        // counts and the entry ends on the next quiet one.
        if (r.timer <= 0) FinishOnTimeOut(&r);
        break;
      case kNameEntryChanged:
        r.blink = 0;
        break;
      default:
        // Finishing without a single letter gives the default name. StartFinishing comes last
        // because it clears the slot under the cursor, which the default name may have moved.
        if (r.cursor == 0) SetDefaultName(&r);
        DefaultIfRejected(&r);
        StartFinishing(&r);
        break;
    }
  } else if (r.state == kNameEntryFinishing) {
    // The whole name blinks for this many steps before the record counts as finished.
    if (r.blink < kNameEntryBlinkFrames) {
      ++r.blink;
    } else {
      r.state = kNameEntryFinished;
    }
  }
}

bool IsNameEntryDone(int player) {
  if (!ValidPlayer(player)) return true;
  const NameEntryRecord& r = NameEntryRecords[static_cast<size_t>(player)];
  // A finished record is not done yet: it has to be dropped to idle first.
  return !r.active || r.state == kNameEntryIdle;
}

// Stores whatever the letters hold at the time, without looking at the state, so it belongs after
// the entry has finished. Returns 1 when the score took a place in the table.
int CommitNameEntryScore(int player) {
  if (!ValidPlayer(player)) return 0;
  const NameEntryRecord& r = NameEntryRecords[static_cast<size_t>(player)];
  ScoreRankingEntry e;
  e.score_lo = static_cast<uint32_t>(r.score);
  e.score_hi = static_cast<uint32_t>(r.score >> 32);
  e.name = GetNameEntryText(r);
  e.character = static_cast<uint32_t>(r.character);
  e.style = static_cast<uint32_t>(r.style);
  e.colour = static_cast<uint32_t>(r.colour);
  return InsertScoreRankEntry(GameMode == kGameModeRoute2, e) < kScoreRankingPlaces ? 1 : 0;
}

// Turns empty slots and indexes from the end mark upward into '\0'. The fourth character is never
// written, so the array is always a terminated string.
std::array<char, 4> GetNameEntryText(const NameEntryRecord& r) {
  std::array<char, 4> text{};
  for (int i = 0; i < 3; ++i) {
    const int32_t index = r.letters[i];
    text[static_cast<size_t>(i)] = index < 0 || index >= kNameEntryEndMark ? '\0' : NameEntryCharset[index];
  }
  return text;
}

bool IsNameEntrySlotVisible(const NameEntryRecord& r, int slot) {
  // Only the cursor's slot blinks, shown for counts 0 to 19 and hidden for 20 to 39. Each change
  // resets the count, so a new letter is visible at once.
  if (r.state == kNameEntryEntering) return slot != r.cursor || (r.blink / kBlinkPeriod) % 2 == 0;
  if (r.state == kNameEntryFinishing) return (r.blink / kFinishBlinkPeriod) % 2 == 0;
  return true;
}

// Compares the whole name exactly, so "XX" passes while "XX " does not. The empty name is on the
// list, which covers an entry whose first slot is blank.
bool IsRejectedName(const char* name) {
  static constexpr std::string_view kRejected[] = {"",    " ",   "  ",  "   ", "AAA", "XXX", "XX ", "XX.",
                                                   "XX_", "X X", "X.X", "X_X", "SEX", "DQN", "DOQ"};
  const std::string_view n(name);
  if (n.size() > 3) return true;
  return std::find(std::begin(kRejected), std::end(kRejected), n) != std::end(kRejected);
}

void DropFinishedNameEntries() {
  for (NameEntryRecord& r : NameEntryRecords)
    if (r.state == kNameEntryFinished) r.state = kNameEntryIdle;
}

void DrawNameEntry(int player) {
  if (!ValidPlayer(player)) return;
  const NameEntryRecord& r = NameEntryRecords[static_cast<size_t>(player)];
  if (!r.active || r.state == kNameEntryIdle) return;
  const int base = kBaseX[player];
  FilterMode = 2;
  const int rank = std::clamp(r.rank, 0, 99);
  // Ranks below 10 leave the tens position blank instead of showing a zero.
  if (rank / 10 != 0) QueueGlyph(base, static_cast<char>('0' + rank / 10));
  QueueGlyph(base + 10, static_cast<char>('0' + rank % 10));
  // Ranks 1 to 3 have their own suffix cells and all others share the fourth.
  QueueCell(base + kSuffixX, (rank >= 1 && rank <= 3 ? rank - 1 : 3) * kCellTexels, kMarkRow * kCellTexels);
  uint64_t score = r.score;
  // Fills the digits from the right with leading zeros. A score of more than nine digits loses its
  // upper ones: 1234567890 shows as 234567890.
  for (int i = kScoreDigits - 1; i >= 0; --i) {
    QueueGlyph(base + kScoreX + i * kDigitPitch, static_cast<char>('0' + score % 10));
    score /= 10;
  }
  // The sheet only decides whether the name is shown; its glyphs, like the digits, come from
  // system font 1.
  if (NameEntrySheet) {
    for (int i = 0; i < kNameEntrySlots; ++i) {
      if (!IsNameEntrySlotVisible(r, i)) continue;
      const int32_t index = r.letters[i];
      QueueGlyph(base + kSlotsX + i * kSlotPitch, index >= 0 && index < kNameEntryLetters ? NameEntryCharset[index] : '\0');
    }
  }
  // Whole seconds, rounded down, so 119 frames show as 01; the clamp keeps the number to two
  // digits.
  const int seconds = std::clamp(r.timer / kFramesPerSecond, 0, 99);
  QueueGlyph(base + kSecondsX, static_cast<char>('0' + seconds / 10));
  QueueGlyph(base + kSecondsX + kDigitPitch, static_cast<char>('0' + seconds % 10));
  // Sets the filter mode to 1 rather than restoring what it was on entry.
  FilterMode = 1;
}
