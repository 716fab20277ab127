// The win quotes of a character: one line per quote in its "_win.txt" file (opponent, flags,
// pose, voice, text), the pick that depends on the defeated character, on whether the local
// player won and on how often each quote was used, and the ".wmt" copy of the table that
// every load writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kWinQuoteMax = 100;
constexpr uint8_t kWinQuoteAnyOpponent = 255;
constexpr uint16_t kWinQuoteLocalWon = 1;
constexpr uint16_t kWinQuoteLocalLost = 2;
constexpr uint16_t kWinQuoteFallback = 0x200;
constexpr uint8_t kWinQuoteUsageStop = 255;  // a counter that stops counting

struct WinQuoteRecord {
  uint8_t opponent = 0;  // character id of the defeated character; 255 any
  uint8_t reserved = 0;
  uint16_t flags = 0;
  uint16_t pose = 0;
  char voice[32] = {};  // without its extension
  char text[256] = {};
};
static_assert(sizeof(WinQuoteRecord) == 294);

struct WinQuoteTable {
  uint32_t count = 0;
  std::array<WinQuoteRecord, kWinQuoteMax> records{};
};
extern WinQuoteTable WinQuotes;

// What the pick depends on besides the table.
struct WinQuoteContext {
  uint32_t game_mode = 0;
  uint8_t defeated = 0;  // character id
  bool local_won = false;
};

// Reads a quote file's text (`size` bytes, no terminator needed): at most 100 records; a
// voice name is cut to 31 bytes and a text to 255 at a character boundary.
void ReadWinQuotes(const char* text, size_t size, WinQuoteTable* table);
// Loads ".\story\battle\<Name>_win.txt" (the Ex form when `ex`) of the character into
// WinQuotes (empty when missing) and writes ".\data\<Name>.wmt". 1 when the file was read.
int LoadWinQuotes(int32_t character, bool ex);
// The ".wmt" bytes of a table: the count, then the records as stored.
size_t WinQuoteExportBytes(const WinQuoteTable& table, uint8_t* out, size_t capacity);
// The quote index (0 to 99); `counters` (100 usage counts, or null) keeps the least-used
// quotes and counts the pick. The choice among candidates draws from random stream 1.
int32_t PickWinQuote(const WinQuoteTable& table, const WinQuoteContext& context, uint8_t* counters);
