// The network select word table: the numbered texts of ".\InformationNet\NetVSSelectWord.ini"
// (among them the button texts of the return-code message boxes), indexed on first use.
#pragma once

#include <cstddef>

#include "shell/TextInfoIndex.h"

constexpr char kNetVSSelectWordPath[] = ".\\InformationNet\\NetVSSelectWord.ini";

class CNetVSSelectTextInfo : public CTextInfoIndex {
 public:
  void GetPath(char* buffer, size_t size) override;
};

extern CNetVSSelectTextInfo NetVSSelectTextInfo;
