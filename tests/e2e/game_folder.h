// A temporary game folder with a copy of the player, for one end-to-end test.
#pragma once

#include <string>
#include <utility>
#include <vector>

class GameFolder {
 public:
  GameFolder();   // creates an empty folder under the temporary folder
  ~GameFolder();  // removes it with everything in it

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }
  // Copies the built player (and nothing else) into the folder; returns its path.
  std::string AddPlayer() const;
  // Copies another product of the build (a file beside the built player) into the folder.
  bool AddBuilt(const std::string& name) const;
  bool Write(const std::string& name, const std::string& bytes) const;
  bool Read(const std::string& name, std::string* bytes) const;
  bool Exists(const std::string& name) const;
  // Writes a package of (name, bytes) entries with the build's content key.
  bool WritePackage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                    bool compressed = true) const;
  // The movie runtime's trace of this folder's game, one entry per line.
  std::string TracePath() const { return File("trace.txt"); }
  std::vector<std::string> Trace() const;

 private:
  std::string path_;
};

// Removes a folder and everything in it, read-only files too.
void RemoveTree(const std::string& dir);
// Removes a game's data folder (saved games, high scores, registry store) and everything in it.
void RemoveDataFolder(const std::string& savesName);
// The game's data folder: <application data>\Brivel\<savesName>.
std::string DataFolder(const std::string& savesName);

// The built player executable, as a Windows path.
std::string PlayerExe();
// CRC-32 of bytes as eight upper-case hex digits, as the movie runtime writes it in its trace.
std::string Crc32Hex(const std::string& bytes);
// Index of the first line at or after `from` that starts with `prefix`; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix, int from = 0);
