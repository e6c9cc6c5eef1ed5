// An in-memory file loader that hands out content URLs the way the real one does:
// base URL + package + "/end_of_story" + "\\" + the folder of the file (with its last '\\').
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/paths.h"

class FakeFileLoader : public IFileLoader {
 public:
  // path: inside the packages, '/' or '\\' separated, any case.
  void Add(const std::string& path, const std::string& content) { files_[Key(path)] = content; }
  void Remove(const std::string& path) { files_.erase(Key(path)); }

  LoadedContent Load(const char* name, const char* defaultPackage) override {
    requests.push_back(name ? name : "");
    packages.push_back(defaultPackage ? defaultPackage : "(none)");
    LoadedContent found;
    if (!name) {
      found.status = E_INVALIDARG;
      return found;
    }
    CSmallStr path, package;
    SplitContentUrl(name, defaultPackage, &path, &package);
    std::string key = Key(path.Text());
    auto it = files_.find(key);
    if (it == files_.end()) return found;
    found.bytes = CContentBytes::Copy(reinterpret_cast<const unsigned char*>(it->second.data()),
                                      static_cast<int32_t>(it->second.size()));
    std::string u = std::string(kBaseUrl) + package.Text() + kEndOfStory + "\\";
    size_t slash = key.rfind('\\');
    if (slash != std::string::npos) u += key.substr(0, slash + 1);
    found.folderUrl = u.c_str();
    found.status = S_OK;
    found.origin = ContentOrigin::kPackage;
    return found;
  }

  // The folder URL the loader gives for a file in folder ("" or "scripts\\"), as LoadXml turns it
  // into a base: '/' replaced by '\\'.
  static std::string BaseFor(const std::string& folder, const std::string& package = "data.pak") {
    std::string u = std::string(kBaseUrl) + package + kEndOfStory + "\\" + folder;
    for (char& c : u)
      if (c == '/') c = '\\';
    if (u.back() != '\\') u += '\\';
    return u;
  }

  std::vector<std::string> requests;
  std::vector<std::string> packages;

 private:
  static std::string Key(std::string p) {
    for (char& c : p) {
      if (c == '/') c = '\\';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return p;
  }
  std::map<std::string, std::string> files_;
};
