// Skippers of the plain data files (zero-terminated Shift-JIS texts with "//" comments and
// whitespace-separated numbers), and string formatting and lower-casing.
#pragma once

#include <cstddef>
#include <string>

// The start of the next line: after the first CR and an LF right after it; the end of the
// text when it has no CR.
const char* SkipLineEnd(const char* text);
// Skips CR, LF, tab, blank and whole "//" comments (up to and including their CR and an
// LF after it) until none of them is at the position.
const char* SkipSpaceAndComments(const char* text);
// The same with tab, blank and "//" comments only.
const char* SkipBlanksInLine(const char* text);
// Skips blanks and comments, then the token: at blanks after it, the next token on the
// line; at a line end or "//" after it, that position; the token's start when the text
// ends inside it.
const char* SkipToNextToken(const char* text);
// How many of the first `length` bytes of a zero-terminated text fit into `max_bytes`
// without cutting a double-byte character in two.
size_t WholeCharPrefix(const char* text, size_t length, size_t max_bytes);

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "A" to "Z" become "a" to "z" byte by byte, second bytes of double-byte characters too:
// the pack names are compared in this form, so it must stay byte-wise.
std::string ToLowerString(const std::string& text);
