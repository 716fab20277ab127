// The move list shown over a paused battle: one side's character in its style, read from a
// per-character text file into a tree of entries (follow-ups hang under the move they
// follow), drawn as rows of names, command icons, keyword icons and coloured bars; and the
// page driver that the pause and training menus call every frame while the list is open.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Quillkit/D3D_Tools.h"

constexpr const char kCommandListFolder[] = ".\\grp\\command\\";
constexpr const char kCommandTextFolder[] = ".\\grp\\command\\com_txt\\";
constexpr const char kCommandNameFolder[] = ".\\grp\\command\\com_cname\\";
constexpr const char kCommandCfgPath[] = ".\\grp\\command\\CommandCfg.ini";
constexpr const char kCommandListSection[] = "CommandList";

constexpr int kCommandKeywordMax = 8;
constexpr int kCommandChildMax = 10;
constexpr size_t kCommandNameMax = 255;  // bytes
constexpr int32_t kCommandListLayer = 765;
constexpr int32_t kCommandListRows = 7;
constexpr int32_t kCommandListPageStep = 7;  // lines per step with button 0 held

// Entry types with their own bar colour.
enum : int16_t {
  kCommandTypeNormal = 0,
  kCommandTypeEX = 1,
  kCommandTypeEtc = 2,
  kCommandTypeAD = 10,
  kCommandTypeKVD = 11,
  kCommandTypeLA = 100,
};

// Colour slots, in the order CommandCfg.ini is read.
enum : int { kColNormal, kColEX, kColAD, kColKVD, kColLA, kColEtc, kCommandColourCount };

// Sheets: icons, header and tree tiles; the row bar; keyword icons and type tags; the bar of
// type 2.
enum : int { kSysCom00, kSysCom01, kSysCom02, kSysCom03, kCommandSheetCount };

// Where a keyword's icon goes: a state label under the name, a modifier after the notation,
// or a condition right-aligned before it.
enum class CommandKeywordClass : uint8_t { kNone, kState, kModifier, kCondition };

struct CommandKeyword {
  const char* text;  // null: an empty code that matches nothing
  CommandKeywordClass placement;
  int16_t u, v, w, h;
};
// Codes 1..kCommandKeywordCount; index 0 is unused.
constexpr int kCommandKeywordCount = 31;
const CommandKeyword& GetCommandKeyword(int code);
// The code of a "CmdSub" value (exact comparison), 0 when it is none.
int FindCommandKeyword(const char* text);

struct CommandListEntry {
  int32_t index = 0;
  std::string name;
  TextureHandle name_texture = nullptr;
  std::string notation;
  int16_t type = 0;
  uint16_t depth = 0;
  uint8_t keyword_count = 0;
  std::array<uint8_t, kCommandKeywordMax> keywords{};
  uint8_t child_count = 0;
  std::array<uint8_t, kCommandChildMax> children{};  // ascending offsets, each 1..255
};

struct CommandListStateRecord {
  std::vector<CommandListEntry> entries;
  int32_t line_count = 0;
  int32_t top_line = 0;
  int32_t side = 0;
  int32_t character = 0;
  int32_t style = 0;
  int32_t draw_layer = kCommandListLayer;
  std::array<TextureHandle, kCommandSheetCount> sheets{};
  TextureHandle name_picture = nullptr;
  std::array<uint32_t, kCommandColourCount> colours{};
};
extern CommandListStateRecord CommandListState;

// The page word that the calling menus set: 1 the page opens for the caller's side, 2 the
// other side's list is wanted; the driver sets it back to 0 once the list is loaded.
enum : int32_t { kCommandPageIdle = 0, kCommandPageOpen = 1, kCommandPageSwitchSide = 2 };
extern int32_t CommandListPageState;

// Loads the list of the state's side, character and style; the parser's result.
int LoadCommandList();
// Appends the entries of one list file; the number of entries added.
int ParseCommandListFile(const char* path);
// Queues the whole screen once; 1.
int DrawCommandList();
// Every texture of the list released and the list emptied; 1.
int ReleaseCommandList();

// The list's file name for a character's Name and a style.
std::string CommandListFileName(const char* name, int32_t style);
// The bar colour of an entry type.
uint32_t CommandTypeColour(int16_t type);
// Sum of the advances of the notation's characters.
int32_t GetCommandTextWidth(const std::string& text);
// The keyword icons of an entry on its notation row; the shift that moves the notation left.
int32_t DrawCommandIcons(int32_t x, int32_t y, const CommandListEntry& entry);

// One frame of the command list page for the side's pad: -1 on Start, 0 on cancel (both
// close the page), else 1.
int32_t UpdateCommandListPage(int32_t side);
