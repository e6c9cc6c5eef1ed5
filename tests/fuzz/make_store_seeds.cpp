// Writes the seed corpus of the store fuzz targets: small store files and raw entries of each
// store, made with the store classes and the build's keys.
//   make_store_seeds <corpus folder>   (writes <folder>/fuzz_save_records/... and the others)
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "persist/archiver.h"
#include "persist/high_scores.h"
#include "persist/save_set.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns false if the open, the full write of n bytes, or the close fails. The close still runs
// after a short write.
bool Write(const std::string& path, const unsigned char* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

template <class Record>
Bytes EntryOf(const Record& r) {
  CByteStream s;
  r.WriteTo(&s);
  return s.Bytes();
}
// A keep of -1 writes every score in the table.
Bytes EntryOf(const CHighScoreManager& t) {
  CByteStream s;
  t.WriteTo(&s, -1);
  return s.Bytes();
}

// Builds a store file: the archiver is sized with the entry count first, then each entry is added
// under its name with the given key, then the file is built.
Bytes FileOf(const std::vector<std::pair<std::string, Bytes>>& entries, const char* key) {
  CArchiver a;
  a.Reset(static_cast<int32_t>(entries.size()));
  for (auto& e : entries) a.AddEntry(static_cast<int32_t>(e.second.size()), e.first.c_str(), e.second.data(), key);
  CSmartBuffer out;
  a.Build(&out);
  return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on bad usage and with 1 when a seed cannot be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_store_seeds <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  std::vector<std::pair<std::string, Bytes>> seeds;
  // One short entry seeds the huge_count case of all three targets.
  const Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'a'};

  CSaveManager saves;
  saves.SetSave(1, "Level 2", "x=5;y=\"7\"");
  // Covers a negative slot, an empty title and non-ASCII data.
  saves.SetSave(-1, "", "\xC3\xA9");
  Bytes savesEntry = EntryOf(saves);
  seeds.push_back({"fuzz_save_records/entry", savesEntry});
  seeds.push_back({"fuzz_save_records/file", FileOf({{"profile1", savesEntry}}, kSavesKey)});
  seeds.push_back({"fuzz_save_records/huge_count", hugeCount});
  // The save-records target also reads its input as a save-set name. This seed starts with a
  // parent-folder step and uses a reserved device name.
  std::string name = "../CON.txt";
  seeds.push_back({"fuzz_save_records/name", Bytes(name.begin(), name.end())});

  CHighScoreManager easy, hard;
  easy.InsertScore("100 7");
  easy.InsertScore("250 Ann");
  easy.PutScore(3, "SHIP", false);
  hard.InsertScore("5");
  Bytes easyEntry = EntryOf(easy);
  seeds.push_back({"fuzz_score_records/entry", easyEntry});
  seeds.push_back({"fuzz_score_records/file", FileOf({{"Easy", easyEntry}, {"Hard", EntryOf(hard)}}, kScoresKey)});
  seeds.push_back({"fuzz_score_records/huge_count", hugeCount});

  CVirtualRegistryManager all, user;
  all.SetValue("level", "3");
  all.SetValue("Sound", "0");
  user.SetValue("name", "Ann");
  Bytes allEntry = EntryOf(all);
  seeds.push_back({"fuzz_registry_records/entry", allEntry});
  seeds.push_back(
      {"fuzz_registry_records/file", FileOf({{kAllUsersScope, allEntry}, {"ann", EntryOf(user)}}, kRegistryKey)});
  seeds.push_back({"fuzz_registry_records/huge_count", hugeCount});

  for (auto& s : seeds) {
    std::error_code ec;
    // A failure here is ignored through ec. The Write below then fails and reports the path.
    std::filesystem::create_directories(std::filesystem::path(root + "/" + s.first).parent_path(), ec);
    if (!Write(root + "/" + s.first, s.second.data(), s.second.size())) {
      std::fprintf(stderr, "make_store_seeds: cannot write %s/%s\n", root.c_str(), s.first.c_str());
      return 1;
    }
  }
  return 0;
}
