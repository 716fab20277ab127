// The grid cursor, the style and colour choosers and the rules behind them.
#include "scenes/CharaSelectChooser.h"

#include <cstdio>

#include "FilePacFunc/FilePacFunc.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaList.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "scenes/SelectPreview.h"
#include "scenes/SideProgress.h"
#include "scenes/StoryTable.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"

// clang-format off
const std::array<int32_t, kCselGridCells> CharaSelectGrid = {
    -1, -1, 22,  7, 51, 15, 28, -1, -1,
    -1,  8,  2,  0, 30, 11,  9, 31, -1,
    -1,  4,  3,  1, 19, 12, 13, 14, -1,
    -1, 29, 17, 18, 33, 23, 10, 25, -1,
    -1, -1, 35,  5, 20,  6, 34, -1, -1,
    -1, -1, -1, -1, 99, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1,
};
// clang-format on
const std::array<int32_t, 5> CselStyleTable = {0, 1, 2, 9, 8};

// One record per side. StepCharaCursor sets open_request and RunStyleChooser acts on it at its
// next call. The index field is a position in CselStyleTable, not a style number.
std::array<StyleChooserRecord, kCselSides> StyleChoosers;

namespace {

constexpr int kSoundCursor = 152;
constexpr int kSoundDecide = 151;
constexpr uint32_t kPressDecide = 1u << 0;
constexpr uint32_t kPressCancel = 1u << 1;

// Sets a flag and does not count, so asking twice before it is read is still one request, as
// happens on a move in RunColourChooser.
void RequestSound(int n) { SeRequests[static_cast<size_t>(n)] = 1; }

struct LookAlikePair {
  int32_t a, b;
  bool colour0_only;
};
// Each pair appears once, because LookAlike tries both orders and answers from the first match.
constexpr LookAlikePair kLookAlikes[] = {
    {4, 5, false},  {4, 6, false},  {14, 34, false}, {14, 35, false},
    {34, 35, false}, {4, 35, true}, {6, 35, true},   {20, 34, true},
};

// A pair that may not share the colour.
bool LookAlike(int32_t x, int32_t y, int32_t colour) {
  for (const LookAlikePair& p : kLookAlikes) {
    // Characters 35 and 4 clash in colour 0 but not in colour 2, while 4 and 5 clash in every
    // colour.
    if ((p.a == x && p.b == y) || (p.a == y && p.b == x)) return !p.colour0_only || colour == 0;
  }
  return false;
}

// Null when the side has no preview; callers have to handle that.
ColourListRecord* SideColourList(int side) {
  SelectPreview* p = SelectPreviews[static_cast<size_t>(side)].get();
  return p ? &p->colours : nullptr;
}

// Any index past the end becomes the first and any negative one the last, which suits steps of
// one.
int32_t WrapStyleIndex(int32_t index) { return index >= kCselStyleCount ? 0 : index < 0 ? kCselStyleCount - 1 : index; }

// The style file test of one data name, in a bounded buffer: a name too long for it names
// no file.
bool StyleFileExists(const char* name, int32_t n) {
  char path[128];
  const int len = std::snprintf(path, sizeof path, "%s%s_%0d.txt", ".\\data\\", name, n);
  // snprintf returns the length the whole text needed, so a result of 128 or more means the path
  // was cut and must not be tested.
  return len > 0 && static_cast<size_t>(len) < sizeof path && FileExists(path);
}

void ResetRecordForKind0(int i) {
  CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(i)];
  r.partner = 0;
  r.cell = 0;
  r.style = 0;
  r.colour = 0;
  r.automatic = 0;
  // The cell set above is only a placeholder; SetupCharaSelectSides looks up the real one from the
  // character.
  r.character = i == 0 ? 0 : 11;
  r.sub_state = kCselChoosingChara;
  r.pad = i;
  r.cell_changed = 1;
  PlayerSetupRecord& s = g_PlayerSetup[static_cast<size_t>(i)];
  s.palette = 0;
  s.style = static_cast<uint32_t>(-1);
}

// Leaves the cell alone, so the caller must look it up again afterwards.
void TakeSelection(CharaSelectCursorState* r, int32_t character, int32_t colour, int32_t style) {
  r->character = character;
  r->colour = colour;
  r->style = style;
}

}  // namespace

// A missing grid or a cell out of range reads as empty, which spares the cursor functions their
// own checks.
int32_t CselCellCharacter(int32_t cell) {
  if (!CselGrid.exists || cell < 0 || cell >= kCselGridCells) return kCselEmptyCell;
  return CselGrid.cells[static_cast<size_t>(cell)].character;
}

// Returns the first match. The empty value is refused because it would match a blank cell.
int32_t FindCselCell(int32_t character) {
  for (int32_t c = 0; c < kCselGridCells; ++c)
    if (CselCellCharacter(c) == character && character != kCselEmptyCell) return c;
  return -1;
}

int32_t MoveCharaCursorVertical(int32_t cell, int32_t step) {
  int32_t c = cell;
  for (int tries = 0; tries < kCselGridCells; ++tries) {
    // Steps are whole rows, and wrapping by the whole grid keeps the column: with 9 columns and 63
    // cells, up from cell 2 gives -7 and then 56. Empty cells are stepped over.
    c += step;
    if (c < 0) c += kCselGridCells;
    if (c > kCselGridCells - 1) c -= kCselGridCells;
    if (CselCellCharacter(c) != kCselEmptyCell) return c;
  }
  return cell;
}

int32_t MoveCharaCursorHorizontal(int32_t cell, int32_t step) {
  const int32_t row = cell / kCselGridColumns;
  int32_t column = cell % kCselGridColumns;
  for (int tries = 0; tries < kCselGridColumns; ++tries) {
    // The row stays fixed and only the column wraps, so a sideways move never changes rows. With
    // no other filled cell in the row the cursor stays where it is.
    column += step;
    if (column < 0) column = kCselGridColumns - 1;
    if (column >= kCselGridColumns) column = 0;
    const int32_t c = row * kCselGridColumns + column;
    if (CselCellCharacter(c) != kCselEmptyCell) return c;
  }
  return cell;
}

// Kind 0 rebuilds each side from defaults and then lays a network or progress selection over them;
// other kinds reopen or reset the current records. The mode rules follow, and the cell lookup
// comes last because the earlier steps can change the character.
void SetupCharaSelectSides(int kind) {
  const bool linked = IsLinkedMatchingMode();
  for (int i = 0; i < kCselSides; ++i) {
    const size_t si = static_cast<size_t>(i);
    CharaSelectCursorState& r = CharaSelectCursor[si];
    PlayerSetupRecord& setup = g_PlayerSetup[si];
    SideProgressRecord& progress = SideProgress[si];
    if (progress.character == -1) ResetBattleTable(&progress);
    setup.chara_filter = static_cast<uint32_t>(GetCharaFilter());
    if (kind == 0) {
      ResetRecordForKind0(i);
      setup.select = 0;
      const bool mode_one = g_GameData && g_GameData->ModeSetting == 1;
      if (ChallengerState && !mode_one && !linked && i == LocalPlayerSide) {
        setup.select = 1;
        // An automatic side is decided by StepCharaCursor at once, without input, so the running
        // player keeps the character while the challenger chooses.
        r.automatic = ChallengerState;
      }
      if (linked) {
        // Block 0 is this machine's own choice, block 1 the peer's.
        const NetSelectionBlock b = NetSelection(i == NetOwnSide() ? 0 : 1);
        TakeSelection(&r, b.character, static_cast<int32_t>(b.palette), static_cast<int32_t>(b.style));
      } else if (progress.character != -1) {
        TakeSelection(&r, progress.character, progress.colour, progress.style);
      }
    } else if (ChallengerState == 0) {
      // Character, colour and style are left alone here, so the side resumes from its previous
      // choice.
      r.sub_state = kCselChoosingChara;
      r.pad = i;
      r.cell_changed = 1;
    } else {
      // Outside linked play the local side keeps its record and only the other side starts over.
      if (linked || i != LocalPlayerSide) ResetRecordForKind0(i);
      setup.select = 0;
    }
    // Must follow the resets, which leave 0 here: any value from 0 up counts as a partner, and
    // cancel would then hand the pad to side 0.
    r.partner = -1;
    setup.cpu = 0;
    CharaSelectParticipation[si] = 1;
    const bool other = i != LocalPlayerSide;
    switch (GameMode) {
      case kGameModeVersusCpu:
      case kGameModeTraining:
        if (other) {
          r.pad = -1;
          CharaSelectParticipation[si] = 0;
          // Training shares this case, but its other side is not run by the CPU.
          if (GameMode == kGameModeVersusCpu) setup.cpu = 1;
        }
        break;
      case kGameModeCpuVersusCpu:
        setup.cpu = 1;
        if (other) {
          r.pad = -1;
          CharaSelectParticipation[si] = 0;
        }
        // Applies to both sides; StepCharaCursor later swaps the random cell for a real character.
        if (CpuVsCpuAutoFlag) r.character = kCselRandomCell;
        break;
      case kGameModeArcade:
        if (other) {
          r.pad = kCselNoPart;
          setup.cpu = 1;
          CharaSelectParticipation[si] = 0;
        }
        break;
      default:
        break;
    }
    r.cell = FindCselCell(r.character);
    // A character the grid does not show (a peer's block, a damaged progress record) would
    // leave the cursor nowhere and the selection without an end: it becomes the random
    // cell, by the same rule on both machines.
    if (r.cell < 0 && CselGrid.exists) {
      r.character = kCselRandomCell;
      r.cell = FindCselCell(r.character);
    }
  }
}

// Returns 0 only when cancel is pressed with no partner, network link or network session to deal
// with first, and 1 otherwise. The new cell goes back to the caller in frame; r.cell is not
// written here.
int32_t StepCharaCursor(int side, CharaSelectPadInput* pad, CselRecordFrame* frame) {
  const size_t si = static_cast<size_t>(side);
  CharaSelectCursorState& r = CharaSelectCursor[si];
  const bool automatic = r.automatic != 0;
  int32_t cell = r.cell;
  if (!automatic) {
    // While this side is still choosing, IsColourFree must not count its colour against the other
    // side.
    g_PlayerSetup[si].select = 0;
    switch (pad->direction) {
      // Directions follow the number pad: 8 up, 2 down, 4 left, 6 right. The sound is requested
      // even if the cursor finds no other cell.
      case 8: cell = MoveCharaCursorVertical(cell, -kCselGridColumns); RequestSound(kSoundCursor); break;
      case 2: cell = MoveCharaCursorVertical(cell, kCselGridColumns); RequestSound(kSoundCursor); break;
      case 4: cell = MoveCharaCursorHorizontal(cell, -1); RequestSound(kSoundCursor); break;
      case 6: cell = MoveCharaCursorHorizontal(cell, 1); RequestSound(kSoundCursor); break;
      default: break;
    }
  }
  if (cell != r.cell) {
    frame->has_previous = true;
    // Holds the character of the cell just moved to. A decision in this same frame consumes it
    // below; otherwise it is left for the caller.
    frame->previous = CselCellCharacter(cell);
  }
  frame->cell = cell;
  if ((pad->pressed & kPressDecide) || automatic) {
    // What the cursor rests on this frame is what is decided.
    if (frame->has_previous) {
      r.character = frame->previous;
      frame->has_previous = false;
    }
    if (!automatic) RequestSound(kSoundDecide);
    pad->lock = kCselDecideLock;
    // Done before the style chooser opens, because style files are looked up by the real
    // character.
    if (r.character == kCselRandomCell) r.character = PickRandomSelectEntry();
    r.sub_state = kCselChoosingStyle;
    StyleChooserRecord& chooser = StyleChoosers[si];
    chooser.open_request = 1;
    chooser.spin_frame = 0;
    chooser.spin_tick = 0;
    chooser.second_flash = 0.0f;
    if (!automatic && SelectPreviews[si]) SelectPreviews[si]->flash = 1.0f;
    // A negative time limit leaves the scene's decided flag untouched.
    if (SelectTimeLimit >= 0.0f) SceneCharaSelect.decided = 1;
    frame->decided_character = true;
    return 1;
  }
  if (!IsLinkedMatchingMode() && (pad->pressed & kPressCancel)) {
    // The partner comes first: a side that borrowed the pad gives it back instead of leaving the
    // screen.
    if (r.partner >= 0) {
      ReturnControlToPartner(side);
      return 1;
    }
    if (NetVSMode.linkUp) {
      if (!NetVSMode.matching) OpenNetVSPlayerMessage(&SceneCharaSelect.overlay, static_cast<uint32_t>(side), 0);
      return 1;
    }
    if (NetVSMode.active) {
      OpenNetVSPlayerMessage(&SceneCharaSelect.overlay, static_cast<uint32_t>(side), 1);
      return 1;
    }
    return 0;
  }
  return 1;
}

// With side 1 holding pad 0 for partner 0, side 0 gets pad 0 back and chooses its character again,
// while side 1 ends with neither pad nor partner. A partner out of range changes nothing.
void ReturnControlToPartner(int side) {
  CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(side)];
  if (r.partner < 0 || r.partner >= kCselSides) return;
  CharaSelectCursorState& partner = CharaSelectCursor[static_cast<size_t>(r.partner)];
  const int32_t pad = r.pad;
  partner.pad = pad;
  partner.sub_state = kCselChoosingChara;
  r.pad = -1;
  r.partner = -1;
  if (pad >= 0 && pad < kCselSides) g_PlayerSetup[static_cast<size_t>(pad)].select = 0;
}

// Returns 255 when decided, 0 while choosing, -1 when cancel closes the chooser and -100 when
// cancel comes from an automatic side.
int32_t RunStyleChooser(int side, const CharaSelectPadInput& pad) {
  const size_t si = static_cast<size_t>(side);
  CharaSelectCursorState& r = CharaSelectCursor[si];
  StyleChooserRecord& c = StyleChoosers[si];
  if (c.open_request) {
    c.phase = kStylePhaseOpen;
    // Must come before the availability tests, since IsStyleAvailable reads the character from
    // this record.
    g_PlayerSetup[si].character = r.character;
    if (IsStyleAvailable(side, r.style)) {
      // Turns the index to the entry that holds r.style: style 9 is found at index 3. The bound on
      // k ends the search after one full round.
      for (int k = 0; k < kCselStyleCount && CselStyleTable[static_cast<size_t>(c.index)] != r.style; ++k)
        c.index = WrapStyleIndex(c.index + 1);
    } else {
      // The remembered style has no files for this character, so the next available entry from the
      // current index is taken. If there is none, the index comes back to where it began.
      for (int k = 0; k < kCselStyleCount && !IsStyleAvailable(side, CselStyleTable[static_cast<size_t>(c.index)]); ++k)
        c.index = WrapStyleIndex(c.index + 1);
    }
    r.style = CselStyleTable[static_cast<size_t>(c.index)];
    c.open_request = 0;
  }
  int32_t step = 0;
  if (pad.direction == 2 || pad.direction == 6) step = 1;
  if (pad.direction == 4 || pad.direction == 8) step = -1;
  if (step) {
    int32_t index = c.index;
    bool found = false;
    for (int k = 0; k < kCselStyleCount && !found; ++k) {
      // Unavailable styles are skipped: if style 1 has no file, a step forward from index 0 lands
      // on index 2. A full round can end on the current entry again.
      index = WrapStyleIndex(index + step);
      found = IsStyleAvailable(side, CselStyleTable[static_cast<size_t>(index)]);
    }
    if (found) c.index = index;
    RequestSound(kSoundCursor);
    c.swing = static_cast<float>(step);
    // The disc turns by 60 for each press, however many entries were skipped.
    c.disc_angle += 60.0f * static_cast<float>(step);
    r.style = CselStyleTable[static_cast<size_t>(c.index)];
  }
  if (pad.pressed & kPressDecide) {
    c.phase = kStylePhaseDecided;
    c.flash = 1.0f;
    RequestSound(kSoundDecide);
    return 255;
  }
  if (!IsLinkedMatchingMode() && (pad.pressed & kPressCancel)) {
    if (r.automatic) return -100;
    c.phase = kStylePhaseClosed;
    return -1;
  }
  return 0;
}

int32_t RunColourChooser(int side, const CharaSelectPadInput& pad) {
  const size_t si = static_cast<size_t>(side);
  CharaSelectCursorState& r = CharaSelectCursor[si];
  ColourListRecord scratch;
  ColourListRecord* list = SideColourList(side);
  // Without a preview the list changes go to a scratch record that is dropped on return, while the
  // colour in r still changes.
  if (!list) list = &scratch;
  const int32_t c = r.colour;
  uint8_t dir = pad.direction;
  // Side 1 has left and right swapped, so its list runs as a mirror of side 0's.
  if (side != 0) dir = dir == 4 ? 6 : dir == 6 ? 4 : dir;
  int32_t next = c;
  bool moved = false;
  const int32_t group_first = (c / kCselColourGroup) * kCselColourGroup;
  if (list->random_selected) {
    if (dir == 2 || dir == 8) {
      // The random entry sits between the two ends of the group: down leads to the first colour
      // and up to the last. Left and right do nothing while it is selected.
      next = dir == 2 ? group_first : group_first + kCselColourGroup - 1;
      list->random_selected = 0;
      list->slide_frames = 0;
      RequestSound(kSoundCursor);
      moved = true;
    }
  } else {
    auto to_random = [&] {
      list->random_selected = 1;
      list->slide_frames = 0;
    };
    switch (dir) {
      // Moves to the same place in the neighbouring group. In C++ the remainder of a negative
      // number is negative, so the count is added and the remainder taken again.
      case 4: next = ((c - kCselColourGroup) % kCselColourCount + kCselColourCount) % kCselColourCount; moved = true; break;
      case 6: next = ((c + kCselColourGroup) % kCselColourCount + kCselColourCount) % kCselColourCount; moved = true; break;
      case 2:
        // Down stays within the group; from its last colour it goes to the random entry, as up
        // does from the first.
        if (c >= 0 && (c + 1) / kCselColourGroup == c / kCselColourGroup) {
          next = c + 1;
          moved = true;
        } else {
          to_random();
        }
        break;
      case 8:
        if (c >= 0 && c % kCselColourGroup != 0) {
          next = c - 1;
          moved = true;
        } else {
          to_random();
        }
        break;
      default: break;
    }
    if (dir == 2 || dir == 4 || dir == 6 || dir == 8) RequestSound(kSoundCursor);
  }
  if (moved) {
    r.colour = next;
    // The layout stores the old slots in previous_slot before changing them, and move_fraction
    // restarts at 1 to match.
    LayoutColourList(list, next);
    list->move_fraction = 1.0f;
    list->slide_frames = 0;
    list->random_selected = 0;
    RequestSound(kSoundCursor);
  }
  if (pad.pressed & kPressDecide) {
    int32_t keep = r.colour;
    if (list->random_selected) {
      keep = ResolveColourConflict(RandNext() % kCselColourCount, side);
      list->random_selected = 0;
    }
    // Checked at the decision because the other side may have taken this colour after the cursor
    // arrived on it. A changed colour needs a new layout.
    keep = ResolveColourConflict(keep, side);
    if (keep != r.colour) {
      r.colour = keep;
      LayoutColourList(list, keep);
    }
    RequestSound(kSoundDecide);
    return 255;
  }
  if (!IsLinkedMatchingMode() && (pad.pressed & kPressCancel)) return -1;
  return 0;
}

int32_t PickRandomSelectEntry() {
  std::array<int32_t, kCselGridCells> entries{};
  int32_t count = 0;
  // Draws from the fixed table and not from CselGrid, leaving out blanks and the random cell, so
  // the result is a real character number.
  for (int32_t v : CharaSelectGrid)
    if (v != kCselEmptyCell && v != kCselRandomCell) entries[static_cast<size_t>(count++)] = v;
  if (count == 0) return 0;
  return entries[static_cast<size_t>(RandNext() % count)];
}

// Reads the character from g_PlayerSetup, which must be set first. File1 needs a style file; File2
// needs one too unless its name begins with the digit 0.
bool IsStyleAvailable(int player, int32_t n) {
  if (player < 0 || player >= kBattleSlotCount) return false;
  const CharaListEntry* e = GetCharaListEntry(g_PlayerSetup[static_cast<size_t>(player)].character);
  if (!e) return false;
  if (!StyleFileExists(e->File1, n)) return false;
  return e->File2[0] == '0' || StyleFileExists(e->File2, n);
}

// Candidates are style numbers counted up from 0, not entries of CselStyleTable. The pick is also
// written to the setup record; with no candidate it returns 0 and leaves the record alone.
int32_t PickRandomStyle(int player) {
  std::array<int32_t, kCselStyleCount> styles{};
  int32_t count = 0;
  for (int32_t n = 0; n < kCselStyleCount; ++n)
    if (IsStyleAvailable(player, n)) styles[static_cast<size_t>(count++)] = n;
  if (count == 0) return 0;
  const int32_t style = styles[static_cast<size_t>(RandNext() % count)];
  g_PlayerSetup[static_cast<size_t>(player)].style = static_cast<uint32_t>(style);
  return style;
}

bool IsColourFree(int player, int32_t colour) {
  if (player < 0 || player >= kCselSides) return true;
  const int other = 1 - player;
  // An opponent who has not selected yet blocks nothing.
  if (!g_PlayerSetup[static_cast<size_t>(other)].select) return true;
  const CharaSelectCursorState& mine = CharaSelectCursor[static_cast<size_t>(player)];
  const CharaSelectCursorState& theirs = CharaSelectCursor[static_cast<size_t>(other)];
  if (theirs.colour != colour) return true;
  // With both sides in colour 2, character 3 clashes with 3 and 4 with 5, but 4 does not clash
  // with 35.
  return !(theirs.character == mine.character || LookAlike(theirs.character, mine.character, colour));
}

int32_t ResolveColourConflict(int32_t colour, int player) {
  if (IsColourFree(player, colour)) return colour;
  // Only the opponent's one colour can be blocked, so the search stops early: a taken 3 gives 0
  // and a taken 0 gives 1.
  for (int32_t c = 0; c < kCselColourCount; ++c)
    if (IsColourFree(player, c)) return c;
  return 0;
}

void AutoPickColourAndStyle(int player) {
  if (GameMode != kGameModeCpuVersusCpu || !CpuVsCpuAutoFlag) return;
  const int32_t colour = ResolveColourConflict(RandNext() % kCselColourCount, player);
  if (ColourListRecord* list = SideColourList(player)) list->random_selected = 0;
  CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(player)];
  r.colour = colour;
  // PickRandomStyle tests files for the character in g_PlayerSetup, so that must already be this
  // side's character.
  r.style = PickRandomStyle(player);
}

int32_t GetCharaSizeClass(int32_t player) {
  if (player < 0 || player >= kBattleSlotCount) return 0;
  const uint32_t size = g_PlayerSetup[static_cast<size_t>(player)].size;
  // 40 gives -1 and 160 gives 1; any other size, such as the 100 of ResetSetupRecordsForDemo,
  // gives 0.
  return size == 40 ? -1 : size == 160 ? 1 : 0;
}

void ResetSetupRecordsForDemo() {
  for (PlayerSetupRecord& s : g_PlayerSetup) {
    s.cpu = 1;
    s.palette = static_cast<uint32_t>(-1);
    // Number -1 has no list entry, so IsStyleAvailable answers false until a character is set.
    s.character = -1;
    s.style = 0;
    s.size = 100;
    s.data_mode = 0;
    s.alternate = 0;
  }
}

void GetSideSlotTable(int32_t (&out)[4]) {
  out[0] = 0;
  out[1] = 0;
  int32_t next_member[2] = {0, 0};
  for (int32_t player = 0; player < 2; ++player) {
    const uint32_t side = g_PlayerSetup[static_cast<size_t>(player)].side;
    if (side > 1 || next_member[side] > 1) continue;
    // Slots 0 and 1 take the first member of each side, 2 and 3 the second. Player 0 on side 1 and
    // player 1 on side 0 give out[1] = 0 and out[0] = 1. Slots 2 and 3 are written only when both
    // players share a side, and otherwise keep the caller's values.
    out[side + 2 * static_cast<uint32_t>(next_member[side]++)] = player;
  }
}

void LayoutColourList(ColourListRecord* list, int32_t colour) {
  // Saved first, because the loops below overwrite the slots.
  list->previous_slot = list->slot;
  const int32_t c = colour < 0 ? 0 : colour % kCselColourCount;
  const int32_t group = c / kCselColourGroup;
  int32_t next = kCselColourGroup;
  for (int32_t k = 0; k < kCselColourCount; ++k) {
    // The walk begins at the group after the chosen one and wraps, so the chosen group comes last
    // and is skipped. The others fill the slots behind it in order.
    const int32_t colour_k = (group * kCselColourGroup + kCselColourGroup + k) % kCselColourCount;
    if (colour_k / kCselColourGroup == group) continue;
    list->slot[static_cast<size_t>(colour_k)] = next++;
  }
  // The chosen group takes the first slots, in its own order, wherever in the group the colour
  // lies.
  for (int32_t k = 0; k < kCselColourGroup; ++k) list->slot[static_cast<size_t>(group * kCselColourGroup + k)] = k;
}
