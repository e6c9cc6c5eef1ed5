// Finding the add-on files on disk.
#include "script/addons.h"

#include "content/paths_win.h"

std::vector<CSmallStr> FindAddOnFiles() {
  std::vector<FoundFile> found;
  CFileEnumerator("Addons\\*.ulm").Enumerate(&found);
  std::vector<CSmallStr> files;
  for (const FoundFile& f : found) {
    if (f.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CSmallStr path("Addons\\");
    path.Append(f.name);
    files.push_back(path);
  }
  return files;
}
