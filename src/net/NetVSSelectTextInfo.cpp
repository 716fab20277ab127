// The network select word table.
#include "net/NetVSSelectTextInfo.h"

#include <cstdio>

CNetVSSelectTextInfo NetVSSelectTextInfo;

void CNetVSSelectTextInfo::GetPath(char* buffer, size_t size) {
  if (buffer && size) std::snprintf(buffer, size, "%s", kNetVSSelectWordPath);
}
