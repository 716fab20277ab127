// The command list: its files, the tree of entries, the screen and the page driver.
#include "training/CommandList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleDraw.h"
#include "battle/BattleSetup.h"
#include "lib/TextUtil.h"
#include "media/FontFile.h"
#include "platform/sys/Charset.h"
#include "scenes/CharaList.h"
#include "shell/AppJoystick.h"

// Runs the move list page from a state word: it loads a character's entries and textures into
// CommandListState, draws them each frame, applies scrolling or a side change from the pad, and
// releases them when the page closes or changes side. Parsing appends entries in file order, then
// a second pass turns follow-up offsets into depths, which set indentation, bar width and tree
// lines. The draw code takes its scroll position, colours, sheets and layer from that shared
// record, so loading has to come before drawing. A side change releases the list in one call and
// reloads it in the next.
CommandListStateRecord CommandListState;
// A left or right press leaves this at kCommandPageSwitchSide between two calls, and the next call
// does the reload.
int32_t CommandListPageState = kCommandPageIdle;

namespace {

using K = CommandKeywordClass;

// Index = code; the empty codes keep a zero rectangle and match nothing.
constexpr std::array<CommandKeyword, kCommandKeywordCount + 1> kKeywords = {{
    {nullptr, K::kNone, 0, 0, 0, 0},
    {"HIT中", K::kState, 32, 32, 80, 16},
    {"掴み中", K::kState, 112, 32, 80, 16},
    {"設置後", K::kState, 192, 32, 80, 16},
    {"着地時", K::kState, 272, 32, 80, 16},
    {"BEMAX", K::kState, 352, 32, 80, 16},
    {"ガード中追", K::kState, 32, 48, 80, 16},
    {"バックダッシュ中追", K::kState, 112, 48, 112, 16},
    {nullptr, K::kNone, 0, 0, 0, 0},
    {nullptr, K::kNone, 0, 0, 0, 0},
    {"空中可", K::kModifier, 0, 0, 48, 24},
    {"ホールド可", K::kModifier, 48, 0, 64, 24},
    {"追加入力有", K::kModifier, 112, 0, 64, 24},
    {"100%", K::kModifier, 176, 0, 96, 24},
    {"150%", K::kModifier, 272, 0, 96, 24},
    {"Aに移行", K::kModifier, 368, 0, 64, 24},
    {"Bに移行", K::kModifier, 432, 0, 64, 24},
    {nullptr, K::kNone, 0, 0, 0, 0},
    {nullptr, K::kNone, 0, 0, 0, 0},
    {nullptr, K::kNone, 0, 0, 0, 0},
    {"空中", K::kCondition, 0, 24, 48, 24},
    {"MH", K::kCondition, 0, 48, 112, 24},
    {"BH", K::kCondition, 112, 48, 128, 24},
    {"MHB", K::kCondition, 240, 48, 208, 24},
    {"HEAT", K::kCondition, 48, 48, 64, 24},
    {"ガード中", K::kCondition, 48, 24, 80, 24},
    {"バックダッシュ中", K::kCondition, 128, 24, 128, 24},
    {"LA", K::kCondition, 0, 72, 256, 24},
    {"LA空中", K::kCondition, 256, 72, 256, 24},
    {"ナイフの近くで", K::kCondition, 0, 120, 96, 24},
    {"空中受身可能時", K::kCondition, 96, 120, 112, 24},
    {nullptr, K::kNone, 0, 0, 0, 0},
}};

struct ColourSlot {
  const char* section;
  uint32_t fallback;  // A R G B
};
// Rows must stay in the order of the kCol enumerators, because LoadCommandColours uses one index
// for both this table and the colours array.
constexpr std::array<ColourSlot, kCommandColourCount> kColourSlots = {{
    {"Col_Normal", 0xFFFFFFFF},
    {"Col_EX", 0xFF6464FF},
    {"Col_AD", 0xFFFF64FF},
    {"Col_KVD", 0xFFFF64FF},
    {"Col_LA", 0xFFFF6464},
    {"Col_ETC", 0xFF64FF64},
}};
constexpr uint32_t kUnknownTypeColour = 0xFF00FF00;

// Indexed by the kSysCom enumerators; reordering one without the other would swap the artwork.
constexpr const char* kSheetNames[kCommandSheetCount] = {"sys_com00", "sys_com01", "sys_com02", "sys_com03"};

// Ties an entry type to its colour slot and to the tag picture drawn at the right end of its bar.
struct TypeTag {
  int16_t type;
  int colour;
  int16_t u, w;  // on sys_com02's row 96, 24 high; w 0: no tag
};
constexpr std::array<TypeTag, 6> kTypeTags = {{
    {kCommandTypeNormal, kColNormal, 0, 0},
    {kCommandTypeEX, kColEX, 0, 80},
    {kCommandTypeEtc, kColEtc, 0, 0},
    {kCommandTypeAD, kColAD, 80, 96},
    {kCommandTypeKVD, kColKVD, 176, 176},
    {kCommandTypeLA, kColLA, 352, 80},
}};
constexpr int16_t kTagV = 96, kTagH = 24;

// Null for an unlisted type, which then gets no tag and the kUnknownTypeColour bar.
const TypeTag* FindTypeTag(int16_t type) {
  for (const TypeTag& t : kTypeTags)
    if (t.type == type) return &t;
  return nullptr;
}

constexpr int32_t kRowTop = 98;
// Less than the 64-pixel height of a bar, so neighbouring bars overlap by 12 pixels. The seventh
// row starts at 98 + 6 * 52 = 410 and its bar ends at 474, inside the 480-line screen.
constexpr int32_t kRowStep = 52;
constexpr int32_t kNotationStart = 336;
constexpr int32_t kNotationStartEmpty = 436;
constexpr int32_t kRightEdge = 608;
constexpr int32_t kTrackLength = 326;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Reads draw_layer at the moment of the call, so the page driver sets the layer before it draws.
uint32_t Bucket(int extra = 0) {
  return static_cast<uint32_t>(CommandListState.draw_layer + kGameLayerBucketBase + extra);
}

// A piece of a sheet; nothing when the texture is missing.
void Piece(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour = kWhite,
           int bucket_extra = 0) {
  if (!t) return;
  GrpDrawTexQuad(nullptr, t, x, y, w, h, u, v, tw, th, colour, 0, Bucket(bucket_extra));
}
// Draws at one source pixel per screen pixel. The source position comes before the size here,
// while Piece takes the size first.
void Piece11(TextureHandle t, int x, int y, int u, int v, int w, int h, int bucket_extra = 0) {
  Piece(t, x, y, w, h, u, v, w, h, kWhite, bucket_extra);
}

TextureHandle Sheet(int i) { return CommandListState.sheets[static_cast<size_t>(i)]; }

void ReleaseHandle(TextureHandle* t) {
  // Clearing the handle afterwards lets ReleaseCommandList run again on an already released list,
  // as happens when a load follows a close.
  if (*t) ReleaseTextureObject(*t);
  *t = nullptr;
}

// The longest prefix of at most kCommandNameMax bytes that does not split a character.
std::string CutName(const char* text) {
  size_t n = 0;
  while (text[n]) {
    // A lead byte with no byte after it counts as one, so the step cannot jump over the
    // terminating zero.
    const size_t step = plat::IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] ? 2 : 1;
    // With 254 bytes taken, a two-byte character would make 256, so the name stops at 254 rather
    // than keeping half of it.
    if (n + step > kCommandNameMax) break;
    n += step;
  }
  return std::string(text, n);
}

// The icon column of a direction digit on sys_com00's row 96.
int DigitColumn(char c) {
  switch (c) {
    case '9': return 1;
    case '6': return 2;
    case '3': return 3;
    case '2': return 4;
    case '1': return 5;
    case '4': return 6;
    case '7': return 7;
    default: return 0;  // 8, 5 and 0
  }
}

// Pen movement per notation character; DrawNotationChar must know the same set. A space moves 8
// pixels and draws nothing, and an unknown character neither moves nor draws. "236A" is 4 * 24 =
// 96 wide.
int32_t Advance(char c) {
  if (c >= '0' && c <= '9') return 24;
  if (c >= 'A' && c <= 'D') return 24;
  if (c == 'o') return 12;
  if (c == '+' || c == '.') return 16;
  if (c == ' ') return 8;
  return 0;
}

// Icons are 24 pixels wide even where the advance is smaller. The offsets centre them on their
// narrower cells: 'o' advances 12 and starts 6 to the left, '+' and '.' advance 16 and start 4 to
// the left. These overlap their neighbours and go one bucket further on.
void DrawNotationChar(char c, int x, int y) {
  TextureHandle s = Sheet(kSysCom00);
  if (c >= '0' && c <= '9') Piece11(s, x, y, 32 + 24 * DigitColumn(c), 96, 24, 24);
  else if (c >= 'A' && c <= 'D') Piece11(s, x, y - 2, 224 + 24 * (c - 'A'), 96, 24, 24);
  else if (c == 'o') Piece11(s, x - 6, y - 2, 344, 96, 24, 24, 1);
  else if (c == '+') Piece11(s, x - 4, y - 2, 368, 96, 24, 24, 1);
  else if (c == '.') Piece11(s, x - 4, y - 2, 320, 96, 24, 24, 1);
}

void DrawCommandListName(int32_t x, int32_t y, const CommandListEntry& e) {
  if (!e.name_texture) return;
  // Type 2 puts its name on the lower line, where other types have their notation.
  const int ny = e.type == kCommandTypeEtc ? y + 24 : y + 2;
  const uint8_t saved = FilterMode;
  // FilterMode is a global, so it is put back for the pieces drawn after the name.
  FilterMode = 2;
  // The whole 512 by 32 name texture is squeezed into 332 by 28, so long names still fit the row.
  // The second quad is the same text in a dark colour, one pixel right and down.
  GrpDrawTexQuad(nullptr, e.name_texture, x, ny, 332, 28, 0, 0, 512, 32, 0xFFE6E6E6, 0, Bucket());
  GrpDrawTexQuad(nullptr, e.name_texture, x + 1, ny + 1, 332, 28, 0, 0, 512, 32, 0xFF141414, 0, Bucket());
  FilterMode = saved;
}

void DrawCommandNotation(int32_t x, int32_t y, const CommandListEntry& e) {
  // The icons go first because their layout decides how far the notation must move left to make
  // room for modifiers.
  int32_t nx = kNotationStart - DrawCommandIcons(x, y, e);
  for (char c : e.notation) {
    DrawNotationChar(c, nx, y);
    nx += Advance(c);
  }
}

void DrawCommandListBar(int32_t x, int32_t y, const CommandListEntry& e) {
  const uint32_t colour = CommandTypeColour(e.type);
  // Each level loses 32 pixels of width, matching the 32 pixels that DrawCommandList adds to x, so
  // right edges line up: depth 0 gives 32 + 576 = 608 and depth 2 gives 96 + 512 = 608. From depth
  // 18 the width is 0 and the bar is left out.
  const int32_t width = std::max(0, (18 - static_cast<int32_t>(e.depth)) * 32);
  const TypeTag* tag = FindTypeTag(e.type);
  if (tag && tag->w) Piece11(Sheet(kSysCom02), x + width - tag->w - 8, y, tag->u, kTagV, tag->w, kTagH);
  if (e.depth != 0) Piece11(Sheet(kSysCom00), x, y + 28, 192, 0, 112, 32);
  Piece(Sheet(kSysCom00), x - 16, y, 16, 64, 464, 0, 16, 64, colour);
  TextureHandle bar = Sheet(e.type == kCommandTypeEtc ? kSysCom03 : kSysCom01);
  if (width > 0) Piece(bar, x, y, width, 64, 0, 0, 512, 64, colour);
}

void DrawTreeTile(int32_t row, int x, int y, int column) {
  // The tree walk also passes rows scrolled off above or below, and their tiles are dropped here.
  if (row < 0 || row >= kCommandListRows) return;
  Piece11(Sheet(kSysCom00), x, y, 32 * column, 0, 32, 32);
}

// Children are ascending and unique, so every step of k moves toward the last one.
void DrawCommandTree(int32_t r, int32_t x, int32_t y, const CommandListEntry& e) {
  if (e.child_count == 0) return;
  DrawTreeTile(r, x, y + 24, 0);
  size_t j = 0;
  // k is the distance in rows from the parent. With children 1 and 3, row 1 gets tile 1 and then
  // the branch tile 3, row 2 gets two plain tiles 4, and row 3 gets tile 4 and then the end tile
  // 2. An offset of 0 would never be matched and the walk would not end.
  for (int32_t k = 1; j < e.child_count; ++k) {
    const int32_t row = r + k;
    const int32_t sy = y + 48 + kRowStep * (k - 1);
    DrawTreeTile(row, x, sy, k == 1 ? 1 : 4);
    if (k == e.children[j]) {
      DrawTreeTile(row, x, sy + 32, j + 1 < e.child_count ? 3 : 2);
      ++j;
    } else {
      DrawTreeTile(row, x, sy + 32, 4);
    }
  }
}

void DrawCommandListHeader() {
  const CommandListStateRecord& s = CommandListState;
  TextureHandle c = Sheet(kSysCom00);
  Piece11(s.name_picture, 352, 32, 0, 0, 256, 32);
  // Style and side choose the cell by stepping through the sheet: style 1 reads v 192 here and u
  // 384 for the next piece.
  Piece11(c, 400, 64, 32, 168 + 24 * s.style, 208, 24);
  Piece11(c, 560, 24, 320 + 64 * s.style, 192, 64, 64);
  Piece11(c, 144, 24, 408, 96, 64, 48);
  Piece(c, 208, 24, 512, 48, 480, 96, 32, 48);
  Piece11(c, 32, 40, 240 + 96 * s.side, 168, 96, 24);
  Piece11(c, 8, 40, 240, 192, 24, 24);
  Piece11(c, 128, 40, 264, 192, 24, 24);
  Piece(c, 0, 0, 640, 96, 480, 0, 48, 72, 0xB4FFFFFF);
}

void DrawCommandListScrollBar() {
  const CommandListStateRecord& s = CommandListState;
  Piece11(Sheet(kSysCom00), 608, 98, 0, 32, 16, 224);
  Piece11(Sheet(kSysCom00), 608, 322, 16, 32, 16, 144);
  if (s.line_count <= 0) return;  // the thumb's size divides by the line count
  // Track pixels per line. With 20 lines it is 16.3, so the seven visible rows make a thumb of 114
  // pixels.
  const float share = static_cast<float>(kTrackLength) / static_cast<float>(s.line_count);
  const int32_t p = static_cast<int32_t>(static_cast<float>(s.top_line) * share);
  int32_t t = static_cast<int32_t>(static_cast<float>(kCommandListRows) * share);
  if (s.top_line + kCommandListRows >= s.line_count) t = kTrackLength - p;
  GrpDrawColorRect(nullptr, 611, 115 + p, 10, t, kWhite, kWhite, kWhite, kWhite, Bucket());
}

void LoadCommandColours() {
  CommandListStateRecord& s = CommandListState;
  // Fallbacks go in first because the reading below may stop early.
  for (int i = 0; i < kCommandColourCount; ++i) s.colours[static_cast<size_t>(i)] = kColourSlots[static_cast<size_t>(i)].fallback;
  CIniFile2 ini;
  if (!ini.Open(kCommandCfgPath)) return;
  for (int i = 0; i < kCommandColourCount; ++i) {
    char text[257] = {};
    // The first missing or malformed colour ends the reading, so later slots keep their fallbacks
    // even if their sections are good.
    if (ini.GetValueString(kColourSlots[static_cast<size_t>(i)].section, "Data", text, sizeof text) == 0) break;
    int r = 0, g = 0, b = 0, a = 0;
    if (std::sscanf(text, "%d,%d,%d,%d", &r, &g, &b, &a) != 4) break;
    // The text is in R, G, B, A order while the stored value has alpha on top: "255,100,100,255"
    // becomes 0xFFFF6464.
    s.colours[static_cast<size_t>(i)] = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                        static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  }
}

// A follow-up offset that names no entry after this one is dropped, so the tree and the
// depths only ever reach entries of the list.
void SetDepths() {
  auto& list = CommandListState.entries;
  const size_t n = list.size();
  // One forward pass is enough: offsets are at least 1, so an entry's parents all precede it and
  // its depth is final when reached. If two entries name the same follow-up, the later one sets
  // its depth.
  for (size_t i = 0; i < n; ++i) {
    CommandListEntry& e = list[i];
    uint8_t kept = 0;
    for (size_t c = 0; c < e.child_count; ++c) {
      const size_t target = i + e.children[c];
      if (target >= n) continue;
      // Kept offsets are packed in place; kept never exceeds c, so nothing unread is overwritten,
      // and the ascending order survives.
      e.children[kept++] = e.children[c];
      list[target].depth = static_cast<uint16_t>(e.depth + 1);
    }
    std::fill(e.children.begin() + kept, e.children.end(), uint8_t{0});
    e.child_count = kept;
  }
}

// Offsets kept ascending and unique: the tree walk steps through them in order and ends
// only at the last one.
void AddChild(CommandListEntry* e, int value) {
  // Offsets are stored in one byte and must point forward. The capacity test also guarantees the
  // free slot that the shift below needs.
  if (value < 1 || value > 255 || e->child_count >= kCommandChildMax) return;
  const auto offset = static_cast<uint8_t>(value);
  auto end = e->children.begin() + e->child_count;
  auto at = std::lower_bound(e->children.begin(), end, offset);
  if (at != end && *at == offset) return;
  // Moves the tail one place right to open a gap: adding 3 to 1, 4 gives 1, 3, 4.
  std::copy_backward(at, end, end + 1);
  *at = offset;
  ++e->child_count;
}

}  // namespace

const CommandKeyword& GetCommandKeyword(int code) {
  // Entry 0 has no text and zero width, so an out-of-range code draws nothing.
  if (code < 1 || code > kCommandKeywordCount) return kKeywords[0];
  return kKeywords[static_cast<size_t>(code)];
}

int FindCommandKeyword(const char* text) {
  if (!text) return 0;
  for (int code = 1; code <= kCommandKeywordCount; ++code) {
    const char* k = kKeywords[static_cast<size_t>(code)].text;
    if (k && std::strcmp(k, text) == 0) return code;
  }
  return 0;
}

// The folder constant already ends in a backslash, so the file name itself starts with "_cl_";
// style 1 ends it in "_1.txt".
std::string CommandListFileName(const char* name, int32_t style) {
  return FormatString("%s_cl_%s_%0d.txt", kCommandTextFolder, name, style);
}

uint32_t CommandTypeColour(int16_t type) {
  const TypeTag* t = FindTypeTag(type);
  return t ? CommandListState.colours[static_cast<size_t>(t->colour)] : kUnknownTypeColour;
}

int32_t GetCommandTextWidth(const std::string& text) {
  int32_t w = 0;
  for (char c : text) w += Advance(c);
  return w;
}

int32_t DrawCommandIcons(int32_t x, int32_t y, const CommandListEntry& e) {
  if (e.keyword_count == 0) return 0;
  const int32_t w = GetCommandTextWidth(e.notation);
  // An entry without notation has its icons laid out around a point 100 pixels further right.
  int32_t start = w == 0 ? kNotationStartEmpty : kNotationStart;
  int32_t end = start + w + 2;
  bool modifiers = false;
  // Measures the modifiers before anything is drawn, since their total width moves the conditions
  // and the notation too.
  for (size_t i = 0; i < e.keyword_count; ++i) {
    const CommandKeyword& k = GetCommandKeyword(e.keywords[i]);
    if (k.placement != K::kModifier) continue;
    modifiers = true;
    end += k.w;
  }
  // Only modifiers can cause a shift. Notation 192 wide with modifiers of 48 and 64 ends at 336 +
  // 192 + 2 + 112 = 642, so everything moves 34 left and the notation starts at 302.
  const int32_t shift = modifiers && end >= kRightEdge ? end - kRightEdge : 0;
  start -= shift;
  int32_t b = start + w + 2;
  for (size_t i = 0; i < e.keyword_count; ++i) {
    const CommandKeyword& k = GetCommandKeyword(e.keywords[i]);
    if (k.w == 0) continue;
    switch (k.placement) {
      case K::kState: Piece11(Sheet(kSysCom00), x, y + 4, k.u, k.v, k.w, k.h); break;
      case K::kModifier:
        Piece11(Sheet(kSysCom02), b, y, k.u, k.v, k.w, k.h);
        b += k.w;
        break;
      case K::kCondition:
        // Conditions grow leftwards, so the first one listed sits nearest the notation, while
        // modifiers run rightwards in file order.
        start -= k.w;
        Piece11(Sheet(kSysCom02), start, y, k.u, k.v, k.w, k.h);
        break;
      case K::kNone: break;
    }
  }
  return shift;
}

int ParseCommandListFile(const char* path) {
  CIniFile ini;
  if (!ini.Open(path)) return 0;
  if (!ini.SelectSection(kCommandListSection)) return 0;
  auto& list = CommandListState.entries;
  int added = 0;
  for (uint32_t s = 1; ini.SelectSectionAt(s); ++s) {
    CommandListEntry e;
    // Taken before the push, so it equals the entry's position in the vector; the drawing turns it
    // into a row number.
    e.index = static_cast<int32_t>(list.size());
    char key[kIniKeyMax + 1];
    while (ini.NextKey(key, sizeof key)) {
      const std::string k = key;
      if (k == "Type") {
        e.type = static_cast<int16_t>(ini.GetInt(0));
      } else if (k == "Child") {
        const int v = ini.GetInt(0);
        // Each Child key carries one offset, counted in entries from this one; a move with several
        // follow-ups repeats the key.
        if (v != 0) AddChild(&e, v);
      } else if (k == "Name" || k == "Cmd" || k == "CmdSub") {
        char value[1024] = {};
        ini.GetString(value, sizeof value);
        if (k == "Name") {
          e.name = CutName(value);
        } else if (k == "Cmd") {
          e.notation = value;
        } else if (const int code = FindCommandKeyword(value); code != 0 && e.keyword_count < kCommandKeywordMax) {
          // Unknown keywords, and those beyond the eighth, are dropped.
          e.keywords[e.keyword_count++] = static_cast<uint8_t>(code);
        }
      }
    }
    // Made once all keys are read, because the name may stand anywhere in the section. The entry
    // has no destructor, so the texture lives until ReleaseCommandList.
    e.name_texture = MakeTextTexture(&FontImageNormal, e.name.c_str(), 512, 0, 32, &FontImageSmall);
    list.push_back(std::move(e));
    ++CommandListState.line_count;
    ++added;
  }
  // Has to wait for the whole file, since offsets refer to entries that come later.
  SetDepths();
  return added;
}

int LoadCommandList() {
  CommandListStateRecord& s = CommandListState;
  s.line_count = 0;
  s.top_line = 0;
  const CharaListEntry* chara = GetCharaListEntry(s.character);
  if (!chara) return 0;
  // Parsing appends, so the old entries must go first or the new ones would continue their
  // numbering.
  ReleaseCommandList();
  // A missing file gives 0 entries, but the sheets and colours are still loaded, so the page
  // appears with an empty list.
  const int result = ParseCommandListFile(CommandListFileName(chara->Name, s.style).c_str());
  for (int i = 0; i < kCommandSheetCount; ++i)
    s.sheets[static_cast<size_t>(i)] = LoadTexture((std::string(kCommandListFolder) + kSheetNames[i]).c_str());
  s.name_picture = LoadTexture(FormatString("%scom_cname%02d", kCommandNameFolder, s.character).c_str());
  LoadCommandColours();
  return result;
}

int DrawCommandList() {
  CommandListStateRecord& s = CommandListState;
  DrawCommandListHeader();
  DrawCommandListScrollBar();
  for (const CommandListEntry& e : s.entries) {
    // Negative for entries scrolled off above.
    const int32_t r = e.index - s.top_line;
    // Indexes ascend, so no later entry can be visible either.
    if (r >= kCommandListRows) break;
    const int32_t y = kRowTop + kRowStep * r;
    const int32_t x = (static_cast<int32_t>(e.depth) + 1) * 32;
    if (r >= 0) {
      DrawCommandListName(x + 8, y, e);
      DrawCommandNotation(x, y + 24, e);
    }
    // Drawn even for a parent above the page, because its lines may run down to follow-ups that
    // are still visible.
    DrawCommandTree(r, x, y, e);
    if (r >= 0) DrawCommandListBar(x, y, e);
  }
  const uint32_t shade = 0x80000000;
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, shade, shade, shade, shade, Bucket());
  BloomEffectParams bloom;
  bloom.w = 640;
  bloom.h = 480;
  bloom.shift = 0.75f;
  bloom.value = 1.0f;
  bloom.colour = kWhite;
  bloom.bucket = Bucket();
  bloom.mode = 3;
  DrawBloomEffect(&bloom);
  bloom.mode = 1;
  DrawBloomEffect(&bloom);
  return 1;
}

int ReleaseCommandList() {
  CommandListStateRecord& s = CommandListState;
  // Handles are released before the vector is cleared, which would otherwise lose them.
  for (CommandListEntry& e : s.entries) ReleaseHandle(&e.name_texture);
  s.entries.clear();
  s.line_count = 0;
  for (TextureHandle& t : s.sheets) ReleaseHandle(&t);
  ReleaseHandle(&s.name_picture);
  return 1;
}

int32_t UpdateCommandListPage(int32_t side) {
  CommandListStateRecord& s = CommandListState;
  if (CommandListPageState == kCommandPageOpen || CommandListPageState == kCommandPageSwitchSide) {
    // Only opening takes the caller's side; on a switch the side was already flipped in the
    // previous call.
    if (CommandListPageState == kCommandPageOpen) s.side = side & 1;
    s.draw_layer = kCommandListLayer;
    const PlayerSetupRecord& setup = g_PlayerSetup[static_cast<size_t>(s.side)];
    s.character = setup.character;
    s.style = static_cast<int32_t>(setup.style);
    LoadCommandList();
    s.top_line = 0;
    CommandListPageState = kCommandPageIdle;
  }
  uint8_t direction = 0;
  uint32_t held = 0, pressed = 0;
  // Input stays with the caller's pad even while the other side's list is shown. Without a key
  // block the page just keeps drawing and returns 1.
  if (const PadKeyState* keys = GetPadKeyStateBlock(side, kPadKindSystem)) {
    direction = GetPadKeyState(side, kPadKindSystem);
    GetKeyMasks(*keys, &held, &pressed);
  }
  int32_t result = 1;
  // Start wins when both buttons are pressed in the same frame.
  if (pressed & (1u << kButtonStart)) result = -1;
  else if (pressed & (1u << kButtonCancel)) result = 0;
  // Drawn before the new scroll position is stored, so a move shows on the next call, and before
  // the release below empties the list.
  DrawCommandList();
  const int32_t step = (held & (1u << kButtonDecide)) ? kCommandListPageStep : 1;
  int32_t top = s.top_line;
  // Directions are numbered like a keypad: 1 to 3 scroll down and 7 to 9 up, diagonals included,
  // while only a plain 4 or 6 changes side.
  if (direction == 1 || direction == 2 || direction == 3) top += step;
  if (direction == 7 || direction == 8 || direction == 9) top -= step;
  if (direction == 4 || direction == 6) {
    s.side ^= 1;
    CommandListPageState = kCommandPageSwitchSide;
  }
  s.top_line = std::clamp(top, 0, std::max(0, s.line_count - kCommandListRows));
  // After a close the list is empty, so the caller has to set kCommandPageOpen again before the
  // page can show entries.
  if (result != 1 || CommandListPageState == kCommandPageSwitchSide) ReleaseCommandList();
  return result;
}
