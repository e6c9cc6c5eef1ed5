// The roles the command processor acts through, one per family of commands, each with a null
// object that answers E_NOTIMPL (what a command meets when the player lacks that role). Texts are
// narrow; text results are assigned to the caller's string; integers go through pointers. The
// script host, the extension host and the volume manager have headers of their own.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

struct ICommandResults;
struct IExtensionHost;
struct IFileLoader;
struct IScriptHost;
struct IShell;
struct IVolumeManager;

// Display modes, full screen and the window's size (SPCR, GPCR, OSFC, OFSR, RLCR, SF, LF, GF,
// SCR, GWS, HNR, RBR, SCFS, GCFS).
struct IDisplayCommands {
  virtual HRESULT SetFullScreen(int flag) = 0;
  virtual HRESULT GetFullScreen(int* flag) = 0;
  // The third number is left as it is.
  virtual HRESULT GetScreenSize(int* width, int* height, int* third) = 0;
  virtual HRESULT GetWindowSize(int* width, int* height) = 0;
  virtual HRESULT ReportResize() = 0;
  virtual HRESULT ReportNativeResolution() = 0;
  virtual HRESULT SetRatioPreference(int flag) = 0;
  virtual HRESULT GetRatioPreference(int* value) = 0;
  virtual HRESULT SetFavorPreference(int flag) = 0;
  virtual HRESULT GetFavorPreference(int* value) = 0;
  virtual HRESULT ReapplyResolution() = 0;
  // The player's choice for full screen: 1 scales the game at the monitor's mode, 0 switches the mode.
  virtual HRESULT SetScalePreference(int flag) = 0;
  // The choice in effect (the player's, else the game's default).
  virtual HRESULT GetScalePreference(int* value) = 0;

 protected:
  ~IDisplayCommands() = default;
};

// The main window: closing it, minimising it, placing the movie in it (Q, MIN, FP).
struct IWindowCommands {
  virtual HRESULT CloseGame() = 0;
  virtual HRESULT Minimize() = 0;
  virtual HRESULT SetMovieRect(int x, int y, int width, int height) = 0;

 protected:
  ~IWindowCommands() = default;
};

// What input reaches the movie, and the cursor (SINPUT, SARKEYS, SMP, GMP).
struct IInputCommands {
  virtual HRESULT EnableInput(int flag) = 0;
  virtual HRESULT EnableKeyRepeat(int flag) = 0;
  // Moves the cursor to screen (x, y); answers where it ended up, inside the movie's window.
  virtual HRESULT SetMousePos(int* x, int* y) = 0;
  virtual HRESULT GetMousePos(int* x, int* y) = 0;

 protected:
  ~IInputCommands() = default;
};

// Folders for the files the movie writes (SEF), and the game's folder.
struct IFileCommands {
  // Creates every folder of path before its last separator; with isFileName, of the folder the
  // file name is in.
  virtual HRESULT CreateFolders(const char* path, int isFileName) = 0;
  virtual HRESULT GetExecutableFolder(CSmallStr* out) = 0;

 protected:
  ~IFileCommands() = default;
};

// Saved games: sets of slots with a title and data (ES, GS, SS, RS). Titles and data are UTF-8.
struct ISavedGames {
  virtual HRESULT GetSaveList(const char* set, CSmallStr* out) = 0;
  // kStoreNotFound: no such save (or no readable file); another failure: a damaged file.
  virtual HRESULT LoadSave(const char* set, int slot, CSmallStr* out) = 0;
  virtual HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) = 0;
  virtual HRESULT RemoveSave(const char* set, int slot) = 0;

 protected:
  ~ISavedGames() = default;
};

// High-score tables (GHS, SHS, IHS, SHIP); keep is how many entries a table keeps.
struct IHighScores {
  virtual HRESULT GetHighScores(const char* table, CSmallStr* out) = 0;
  virtual HRESULT AddHighScore(int keep, const char* table, const char* score) = 0;
  virtual HRESULT RankHighScore(int keep, const char* table, const char* score, int* place) = 0;
  virtual HRESULT PutHighScore(int place, int keep, const char* table, const char* score) = 0;

 protected:
  ~IHighScores() = default;
};

// The key-value store (SK, LK, SUK, LUK). scope: 1 all users, 0 the current user.
struct IVirtualRegistry {
  virtual HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) = 0;
  virtual HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) = 0;

 protected:
  ~IVirtualRegistry() = default;
};

class CNullDisplayCommands : public IDisplayCommands {
 public:
  HRESULT SetFullScreen(int) override { return E_NOTIMPL; }
  HRESULT GetFullScreen(int*) override { return E_NOTIMPL; }
  HRESULT GetScreenSize(int*, int*, int*) override { return E_NOTIMPL; }
  HRESULT GetWindowSize(int*, int*) override { return E_NOTIMPL; }
  HRESULT ReportResize() override { return E_NOTIMPL; }
  HRESULT ReportNativeResolution() override { return E_NOTIMPL; }
  HRESULT SetRatioPreference(int) override { return E_NOTIMPL; }
  HRESULT GetRatioPreference(int*) override { return E_NOTIMPL; }
  HRESULT SetFavorPreference(int) override { return E_NOTIMPL; }
  HRESULT GetFavorPreference(int*) override { return E_NOTIMPL; }
  HRESULT ReapplyResolution() override { return E_NOTIMPL; }
  HRESULT SetScalePreference(int) override { return E_NOTIMPL; }
  HRESULT GetScalePreference(int*) override { return E_NOTIMPL; }
};

class CNullWindowCommands : public IWindowCommands {
 public:
  HRESULT CloseGame() override { return E_NOTIMPL; }
  HRESULT Minimize() override { return E_NOTIMPL; }
  HRESULT SetMovieRect(int, int, int, int) override { return E_NOTIMPL; }
};

class CNullInputCommands : public IInputCommands {
 public:
  HRESULT EnableInput(int) override { return E_NOTIMPL; }
  HRESULT EnableKeyRepeat(int) override { return E_NOTIMPL; }
  HRESULT SetMousePos(int*, int*) override { return E_NOTIMPL; }
  HRESULT GetMousePos(int*, int*) override { return E_NOTIMPL; }
};

class CNullFileCommands : public IFileCommands {
 public:
  HRESULT CreateFolders(const char*, int) override { return E_NOTIMPL; }
  HRESULT GetExecutableFolder(CSmallStr*) override { return E_NOTIMPL; }
};

class CNullSavedGames : public ISavedGames {
 public:
  HRESULT GetSaveList(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT LoadSave(const char*, int, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT StoreSave(const char*, int, const char*, const char*) override { return E_NOTIMPL; }
  HRESULT RemoveSave(const char*, int) override { return E_NOTIMPL; }
};

class CNullHighScores : public IHighScores {
 public:
  HRESULT GetHighScores(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT AddHighScore(int, const char*, const char*) override { return E_NOTIMPL; }
  HRESULT RankHighScore(int, const char*, const char*, int*) override { return E_NOTIMPL; }
  HRESULT PutHighScore(int, int, const char*, const char*) override { return E_NOTIMPL; }
};

class CNullVirtualRegistry : public IVirtualRegistry {
 public:
  HRESULT WriteVirtualRegistry(const char*, const char*, int) override { return E_NOTIMPL; }
  HRESULT ReadVirtualRegistry(const char*, CSmallStr*, int) override { return E_NOTIMPL; }
};

// What a processor is built with. Each role left null is its null object; results left null means
// answers have nowhere to go, the loader null that content cannot be read, the shell null the
// system's shell, ticks null the system's tick count (PLUGIN_CREATE's object ids).
struct CommandRoles {
  IDisplayCommands* display = nullptr;
  IWindowCommands* window = nullptr;
  IInputCommands* input = nullptr;
  IFileCommands* files = nullptr;
  ISavedGames* saves = nullptr;
  IHighScores* scores = nullptr;
  IVirtualRegistry* registry = nullptr;
  IScriptHost* script = nullptr;
  IExtensionHost* extensions = nullptr;
  IVolumeManager* volume = nullptr;
  ICommandResults* results = nullptr;
  IFileLoader* loader = nullptr;
  IShell* shell = nullptr;
  unsigned long (*ticks)() = nullptr;
};
