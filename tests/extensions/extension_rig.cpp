/*
 * Provides the fixtures for the extension tests. GameFolder makes a fresh temporary folder per
 * instance, copies built libraries into it, writes files there and points EXT_TEST_LOG at its
 * log.txt for the whole process until it is destroyed. RecordingResults stands in for the movie:
 * each result becomes one "A:" or "W:" line, and movie variables are answered from a map.
 * ExtensionRig roots a loader and a registry at the folder's forward-slash path and gives a
 * command processor those results, that registry and a fixed clock. Run and Create then drive the
 * processor one FSCommand at a time.
 */
#include <gtest/gtest.h>

#include "extension_rig.h"

#include <fstream>
#include <sstream>

namespace {

// Numbers the folders made in this process, so two GameFolders never share a path.
int g_folders = 0;

std::string ExecutableFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // Keeps the text up to and including the last separator, so "C:\t\tests.exe" gives "C:\t\",
  // ready for a file name to be appended.
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  // The folder must end in a separator, because the pattern is the folder with "*" appended.
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(folder + name + "\\");
      else DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  // Removes the folder once it is empty; the result is ignored, so a file still held open leaves
  // it behind without failing the test.
  RemoveDirectoryA(folder.c_str());
}

// A clock that always answers 7, so results that depend on time come out the same on every run.
unsigned long FixedTicks() { return 7; }

}  // namespace

std::string Narrow(const wchar_t* w) {
  std::string s;
  // Keeps only the low byte of each wide character, so it is exact only for ASCII; a null pointer
  // gives "".
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

GameFolder::GameFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // With temp "C:\Temp\", process 42 and the first folder, this gives "C:\Temp\ext_42_0\".
  path_ = std::string(temp) + "ext_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(g_folders++) + "\\";
  RemoveTree(path_);  // left by a run that crashed: process ids come round again
  CreateDirectoryA(path_.c_str(), nullptr);
  // The variable is process-wide: a second live GameFolder redirects the log, and either
  // destructor clears it for both.
  SetEnvironmentVariableA("EXT_TEST_LOG", (path_ + "log.txt").c_str());
}

GameFolder::~GameFolder() {
  SetEnvironmentVariableA("EXT_TEST_LOG", nullptr);
  RemoveTree(path_);
}

std::string GameFolder::ForwardPath() const {
  std::string s = path_;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

void GameFolder::AddLibrary(const std::string& built, const std::string& as) {
  const std::string from = ExecutableFolder() + built;
  // An empty "as" keeps the built file's own name.
  ASSERT_TRUE(CopyFileA(from.c_str(), (path_ + (as.empty() ? built : as)).c_str(), FALSE)) << from;
}

void GameFolder::Write(const std::string& name, const std::string& bytes) {
  std::ofstream(path_ + name, std::ios::binary) << bytes;
}

std::vector<std::string> GameFolder::Log() const {
  std::ifstream in(path_ + "log.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void RecordingResults::AddResultA(const char* name, const char* text) {
  lines.push_back("A:" + std::string(name ? name : "(null)") + "=" + (text ? text : "(null)"));
  if (onAdd) onAdd(std::string(lines.back()));  // a copy: the hook may add lines
}

void RecordingResults::AddResultW(const wchar_t* name, const wchar_t* text) {
  lines.push_back("W:" + Narrow(name) + "=" + Narrow(text));
  if (onAdd) onAdd(std::string(lines.back()));  // a copy: the hook may add lines
}

HRESULT RecordingResults::ReadMovieVariable(const wchar_t* name, CSmallStrW* value) {
  auto it = variables.find(name);
  // The caller chooses the status for an unknown variable through missingStatus, so tests can try
  // each failure code.
  if (it == variables.end()) return missingStatus;
  *value = it->second.c_str();
  return S_OK;
}

std::string RecordingResults::Joined() const {
  std::string s;
  // Lines are joined with ";", for example "A:x=1;W:y=2".
  for (size_t i = 0; i < lines.size(); ++i) s += (i ? ";" : "") + lines[i];
  return s;
}

namespace {
CommandRoles RigRoles(RecordingResults* results, CExtensionRegistry* registry) {
  CommandRoles roles;
  roles.results = results;
  roles.extensions = registry;
  roles.ticks = FixedTicks;
  return roles;
}
}  // namespace

ExtensionRig::ExtensionRig()
    : loader(folder.ForwardPath().c_str()),
      registry(folder.ForwardPath().c_str(), &loader, &results),
      processor(RigRoles(&results, &registry)) {}

ExtensionRig::~ExtensionRig() {
  // Extension objects are released before their libraries are unloaded, so no release runs code
  // that is no longer mapped.
  processor.ReleaseExtensionObjects();
  registry.UnloadExtensions();
}

// Clears the lines first, so the answer holds only what this one command produced.
std::string ExtensionRig::Run(const wchar_t* command, const wchar_t* argument) {
  results.lines.clear();
  processor.OnFSCommand(command, argument);
  return results.Joined();
}

void ExtensionRig::Create(const wchar_t* variable, const wchar_t* className) {
  // The answer must be exactly one W: line for the variable, holding the new object's id, or
  // "NULL" when creation failed.
  const std::string answer = Run((std::wstring(L"PLUGIN_CREATE|") + variable).c_str(), className);
  const std::string prefix = "W:" + Narrow(variable) + "=";
  ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
  const std::string id = answer.substr(prefix.size());
  ASSERT_NE(id, "NULL") << Narrow(className);
  // The id is stored as a movie variable, so later commands can find the object through
  // ReadMovieVariable.
  results.variables[variable] = std::wstring(id.begin(), id.end());
}
