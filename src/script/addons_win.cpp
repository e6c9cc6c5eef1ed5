// Finding the add-on files on disk.
#include "script/addons.h"

#include "content/paths_win.h"

std::vector<CSmallStr> FindAddOnFiles() {
  std::vector<CSmallStr> files;
  // Full paths: the file loader reads each from where it was listed, not from the game folder.
  CSmallStr folder = CurrentFolder();
  if (folder.IsEmpty()) return files;
  folder.Append("Addons\\");
  for (const FoundFile& f : ListFilesEndingIn(folder, ".ulm")) {
    CSmallStr path(folder);
    path.Append(f.name);
    files.push_back(path);
  }
  return files;
}
