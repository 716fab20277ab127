// Reading character project files and loading the sets they name. Names are cut so that
// their terminator fits the 64-byte field.
#include "Quillkit/VdxProject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Quillkit/IniFile.h"

uint32_t CharaPixelsInFiles = 1;

namespace {

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

int ParseCount(const char* s) {
  int sign = 1, v = 0;
  if (*s == '-' || *s == '+') sign = *s++ == '-' ? -1 : 1;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 1000000) break;
  }
  return sign * v;
}

// The "FileNum" of a section: 0 when absent; -1 when it names more entries than "File%02d"
// can number.
int ReadFileNum(CIniFile2* ini, const char* section) {
  char text[kProjectNameSize];
  if (ini->GetValueString(section, "FileNum", text, kProjectNameSize) == 0) return 0;
  int n = ParseCount(text);
  if (n < 0) return 0;
  return n > static_cast<int>(kProjectMaxFiles) ? -1 : n;
}

bool AppendName(AppArray* list, const char* text) {
  VdxProjectName name{};
  size_t n = std::strlen(text);
  if (n > kProjectNameSize - 1) n = kProjectNameSize - 1;
  std::memcpy(name.text, text, n);
  return ArrayAppend(list, &name) == S_OK;
}

bool ReadList(CIniFile2* ini, const char* section, AppArray* list, bool single_fallback) {
  int n = ReadFileNum(ini, section);
  if (n < 0) return false;
  char key[16], value[kProjectNameSize];
  if (n == 0 && single_fallback) {
    if (ini->GetValueString(section, "File", value, kProjectNameSize) > 0) return AppendName(list, value);
    return true;
  }
  for (int i = 0; i < n; ++i) {
    std::snprintf(key, sizeof(key), "File%02d", i);
    ini->GetValueString(section, key, value, kProjectNameSize);
    if (!AppendName(list, value)) return false;
  }
  return true;
}

void InitList(AppArray* list) {
  *list = AppArray{};
  list->mode = kAppArrayElementMode;
  list->element_size = sizeof(VdxProjectName);
}

const char* Entry(const AppArray& list, uint32_t i) { return ArrayAt<VdxProjectName>(list, i)->text; }

void JoinPath(char* out, size_t size, const char* folder, const char* name) {
  std::snprintf(out, size, "%s%s", folder, name);
}

}  // namespace

void GetProjectFolder(const char* path, char* folder, uint32_t size) {
  if (!folder || size == 0) return;
  folder[0] = 0;
  if (!path) return;
  // The last separator that is not the second byte of a two-byte character. A path without
  // one names a file in the current folder.
  size_t end = 0;
  for (size_t i = 0; path[i]; ++i) {
    uint8_t b = static_cast<uint8_t>(path[i]);
    if (IsLeadByte(b) && path[i + 1]) {
      ++i;
      continue;
    }
    if (b == '\\' || b == '/') end = i + 1;
  }
  if (end >= size) end = size - 1;
  std::memcpy(folder, path, end);
  folder[end] = 0;
}

VdxProject* LoadProjectFile(const char* path) {
  if (!path || std::strlen(path) >= kProjectPathSize) return nullptr;
  CIniFile2 reader;
  CIniFile2* ini = &reader;
  if (!ini->Open(path)) return nullptr;
  // Values are copied into 64-byte fields: at most 63 characters and the terminator.
  auto* project = static_cast<VdxProject*>(std::calloc(1, sizeof(VdxProject)));
  if (!project) return nullptr;
  std::strcpy(project->path, path);
  InitList(&project->data_files);
  InitList(&project->bmppar_files);
  InitList(&project->mosk_files);
  if (ini->GetValueString("System", "ProjectName", project->name, kProjectNameSize) == 0) {
    ini->GetValueString("Project", "File", project->name, kProjectNameSize);
  }
  bool ok = project->name[0] != 0 && ReadList(ini, "DataFile", &project->data_files, true) &&
            ReadList(ini, "BmpparFile", &project->bmppar_files, false) &&
            ReadList(ini, "MoskFile", &project->mosk_files, false);
  ini->Delete();
  if (!ok) {
    ReleaseProjectFile(project);
    return nullptr;
  }
  return project;
}

int LoadProjectParts(const VdxProject* project, CVdxData** data, CBmpParData** sprites,
                     CMoskData** mosk) {
  if (!project || !project->name[0]) return 0;
  char folder[kProjectPathSize];
  GetProjectFolder(project->path, folder, sizeof(folder));
  char path[kProjectPathSize + kProjectNameSize];
  if (project->data_files.count > 0) {
    CVdxData* set = NewVdxData();
    if (!set) return 0;
    // The first definition of a pattern wins, so loading from the last file to the first
    // lets a file listed later override earlier ones.
    for (uint32_t i = project->data_files.count; i-- > 0;) {
      const char* name = Entry(project->data_files, i);
      if (!name[0]) continue;
      JoinPath(path, sizeof(path), folder, name);
      LoadVdxFile(path, set);
    }
    if (data) *data = set;
    else ReleaseVdxData(set);
  }
  if (project->bmppar_files.count > 0) {
    JoinPath(path, sizeof(path), folder, Entry(project->bmppar_files, 0));
    CBmpParData* set = LoadBmpParFile(path, static_cast<int>(CharaPixelsInFiles));
    if (!set) return 0;
    if (sprites) *sprites = set;
    else ReleaseBmpParData(set);
  }
  if (project->mosk_files.count > 0) {
    JoinPath(path, sizeof(path), folder, Entry(project->mosk_files, 0));
    CMoskData* set = LoadMoskFile(path, static_cast<int>(CharaPixelsInFiles));
    if (!set) return 0;
    if (mosk) *mosk = set;
    else ReleaseMoskData(set);
  }
  return 1;
}

void ReleaseProjectFile(VdxProject* project) {
  if (!project) return;
  FreeBuffer(project->data_files.data);
  FreeBuffer(project->bmppar_files.data);
  FreeBuffer(project->mosk_files.data);
  std::free(project);
}
