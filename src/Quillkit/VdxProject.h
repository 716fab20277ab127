// Character project files: the ini text that names a character's hit-judgement data files,
// its sprite-cut file and its Mosk file, and the loading of those three sets.
#pragma once

#include <cstdint>

#include "Quillkit/AppUtil.h"
#include "Quillkit/BmpparFiles.h"
#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Files.h"

constexpr uint32_t kProjectNameSize = 64;
constexpr uint32_t kProjectPathSize = 256;
// "File%02d" numbers the entries 00 to 99.
constexpr uint32_t kProjectMaxFiles = 100;

struct VdxProjectName {
  char text[kProjectNameSize];
};

struct VdxProject {
  char path[kProjectPathSize];
  char name[kProjectNameSize];
  AppArray data_files;    // element mode, VdxProjectName
  AppArray bmppar_files;  // element mode, VdxProjectName
  AppArray mosk_files;    // element mode, VdxProjectName
};

// 1: sprite-cut sets keep their pixels and Mosk pages take the textures in the file; 0: the
// callers load page bitmaps instead.
extern uint32_t CharaPixelsInFiles;

VdxProject* LoadProjectFile(const char* path);
int LoadProjectParts(const VdxProject* project, CVdxData** data, CBmpParData** sprites,
                     CMoskData** mosk);
void ReleaseProjectFile(VdxProject* project);
// The folder that the project's file names are relative to (see LoadProjectParts).
void GetProjectFolder(const char* path, char* folder, uint32_t size);
