// tvos-pack: the pack builder of the sample data and of anyone preparing game data.
//   tvos-pack pack [--scramble] [--seed N] OUT.p FOLDER   every file under FOLDER, stored
//                                                         under ".\<relative path>"
//   tvos-pack ex3 IN OUT.EX3                              one text, byte-pair encoded
//   tvos-pack list PACK.p                                 the entries, as the game reads them
//   tvos-pack load [PACK.p...] -- GAMEPATH                a text as the game loads it (packs
//                                                         in the given order, then the disk)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "fixtures/Ex3Writer.h"
#include "fixtures/PackWriter.h"
#include "platform/sys/Charset.h"

namespace fs = std::filesystem;

namespace {

// Returns 2 so that callers can return its result directly: 2 means wrong usage, 1 a failed
// operation, 0 success.
int Usage() {
  std::fputs(
      "usage: tvos-pack pack [--scramble] [--seed N] OUT.p FOLDER\n"
      "       tvos-pack ex3 IN OUT.EX3\n"
      "       tvos-pack list PACK.p\n"
      "       tvos-pack load [PACK.p...] -- GAMEPATH\n",
      stderr);
  return 2;
}

bool ReadAll(const fs::path& p, std::string* out) {
  // Binary mode keeps the bytes unchanged, which matters for packed data and CP932 text.
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const fs::path& p, const std::string& bytes) {
  // The bytes go to a file beside the target, and the rename replaces the target in one step. A
  // write that reports failure returns before that and leaves an existing target as it was.
  fs::path tmp = p;
  tmp += ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

int Pack(int argc, char** argv) {
  tvos_fixtures::PackOptions o;
  // Arguments 0 and 1 are the program and the subcommand.
  int i = 2;
  bool scramble = false;
  // A fixed default makes repeated runs with the same files give the same pack.
  uint32_t seed = 0x5EED7105;
  // Options must come before the two paths, and a path that starts with a dash is taken for an
  // option.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string a = argv[i];
    if (a == "--scramble") {
      scramble = true;
    } else if (a == "--seed" && i + 1 < argc) {
      // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0.
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  fs::path out = argv[i], folder = argv[i + 1];
  // The seed counts only together with --scramble, and a seed of 0 becomes 1.
  if (scramble) {
    o.seed = seed ? seed : 1;
    o.scramble_content = true;
  }
  std::vector<fs::path> found;
  std::error_code ec;
  // A failed open or step also ends the loop, so ec is checked afterwards to tell an error from
  // the normal end.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) found.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "tvos-pack: cannot read %s\n", folder.c_str());
    return 1;
  }
  std::sort(found.begin(), found.end());  // packs do not depend on the disk order
  std::vector<tvos_fixtures::PackFile> files;
  for (const fs::path& p : found) {
    // The file sub/a.txt under FOLDER is stored as .\sub\a.txt, converted from UTF-8 to CP932.
    std::string rel = fs::relative(p, folder).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    tvos_fixtures::PackFile f;
    f.path = plat::Utf8ToCp932(".\\" + rel);
    if (!ReadAll(p, &f.data)) {
      std::fprintf(stderr, "tvos-pack: cannot read %s\n", p.c_str());
      return 1;
    }
    files.push_back(std::move(f));
  }
  std::string bytes;
  // The pack is built whole in memory first, so a name that is too long leaves no output behind.
  if (!tvos_fixtures::WritePack(files, o, &bytes)) {
    std::fputs("tvos-pack: a name is too long for the pack (file names 31 bytes)\n", stderr);
    return 1;
  }
  if (!WriteAll(out, bytes)) {
    std::fprintf(stderr, "tvos-pack: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu files\n", out.c_str(), files.size());
  return 0;
}

int Ex3(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string text;
  if (!ReadAll(argv[2], &text)) {
    std::fprintf(stderr, "tvos-pack: cannot read %s\n", argv[2]);
    return 1;
  }
  // The encoder gets the bare file name of the input, without its folders.
  std::string name = plat::Utf8ToCp932(fs::path(argv[2]).filename().string());
  if (!WriteAll(argv[3], tvos_fixtures::EncodeEx3(text, name))) {
    std::fprintf(stderr, "tvos-pack: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 3) return Usage();
  CFilePac_File pack;
  if (!OpenFilePac(&pack, argv[2])) {
    std::fprintf(stderr, "tvos-pack: %s is not a readable pack\n", argv[2]);
    return 1;
  }
  for (const FilePacEntry& folder : pack.folders) {
    // A folder's index is the position of its first file. Files of one folder stand together and
    // share an index, so the run ends at the first file with another one; with file indexes 0, 0,
    // 1 a folder starting at 0 lists two files.
    uint32_t first = folder.index;
    for (uint32_t i = first; i < pack.files.size(); ++i) {
      const FilePacEntry& f = pack.files[i];
      if (f.index != pack.files[first].index) break;
      std::string path = folder.name.empty() ? f.name : folder.name + "\\" + f.name;
      std::printf("%u %s\n", f.size, plat::Cp932ToUtf8(path).c_str());
    }
  }
  return 0;
}

int Load(int argc, char** argv) {
  int i = 2;
  // Packs join the global list in command-line order before the text is looked up.
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (!AddFilePac(&GameFilePacs, argv[i])) {
      std::fprintf(stderr, "tvos-pack: %s is not a readable pack\n", argv[i]);
      return 1;
    }
  }
  // Exactly one path must follow the separator; without a separator i equals argc and this check
  // fails as well.
  if (i + 2 != argc) return Usage();
  char* text = LoadFileToMemory(plat::Utf8ToCp932(argv[i + 1]).c_str());
  if (!text) {
    std::fprintf(stderr, "tvos-pack: %s exists nowhere\n", argv[i + 1]);
    return 1;
  }
  std::fputs(text, stdout);
  // The caller owns the loaded text and releases it with free.
  std::free(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "pack") return Pack(argc, argv);
  if (cmd == "ex3") return Ex3(argc, argv);
  if (cmd == "list") return List(argc, argv);
  if (cmd == "load") return Load(argc, argv);
  return Usage();
}
