// IFSCommandDilator: the 37 operations through which the command processor acts on the player.
// Slot order is fixed; reserved slots keep the numbering and answer E_NOTIMPL. Texts are narrow;
// text results are assigned to the caller's string; integers go through pointers.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

// Declaration order is the slot order: inserting, removing or reordering a method moves every
// later slot's number, so the reserved slots stay declared and a new operation can only go after
// slot 36.
struct IFSCommandDilator {
  // The per-user counterparts are slots 27 and 28. The two pairs have identical signatures, so
  // swapping a pair would still compile.
  virtual HRESULT SetRegistryValue(const char* name, const char* value) = 0;                      // 0  SK
  virtual HRESULT GetRegistryValue(const char* name, CSmallStr* out) = 0;                         // 1  LK
  virtual HRESULT GetSaveList(const char* set, CSmallStr* out) = 0;                               // 2  ES
  // The save is picked by set name and an int slot; the data comes back in *out.
  virtual HRESULT LoadSave(const char* set, int slot, CSmallStr* out) = 0;                        // 3  GS
  virtual HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) = 0;  // 4 SS
  virtual HRESULT RemoveSave(const char* set, int slot) = 0;                                      // 5  RS
  virtual HRESULT GetHighScores(const char* table, CSmallStr* out) = 0;                           // 6  GHS
  // Keep comes before the table here and in slot 8, but after the place in slot 9. All of these
  // are ints, so arguments swapped by mistake still compile.
  virtual HRESULT AddHighScore(int keep, const char* table, const char* score) = 0;               // 7  SHS
  // The rank is written through place; callers should read it only on success.
  virtual HRESULT RankHighScore(int keep, const char* table, const char* score, int* place) = 0;  // 8 IHS
  virtual HRESULT PutHighScore(int place, int keep, const char* table, const char* score) = 0;    // 9 SHIP
  // One slot serves both the SF and LF codes.
  virtual HRESULT SetFullScreen(int flag) = 0;                                                    // 10 SF, LF
  virtual HRESULT GetFullScreen(int* flag) = 0;                                                   // 11 GF
  virtual HRESULT CloseGame() = 0;                                                                // 12 Q
  virtual HRESULT Minimize() = 0;                                                                 // 13 MIN
  // Slots 14 to 16 have no operation; they exist so that GetExecutableFolder stays at slot 17.
  virtual HRESULT Reserved14() = 0;                                                               // 14
  virtual HRESULT Reserved15() = 0;                                                               // 15
  virtual HRESULT Reserved16() = 0;                                                               // 16
  // No command code is listed for slot 17, and none for slot 25.
  virtual HRESULT GetExecutableFolder(CSmallStr* out) = 0;                                        // 17
  virtual HRESULT EnableInput(int flag) = 0;                                                      // 18 SINPUT
  virtual HRESULT EnableKeyRepeat(int flag) = 0;                                                  // 19 SARKEYS
  // Both mouse slots take x and y by pointer, the setter too.
  virtual HRESULT SetMousePos(int* x, int* y) = 0;                                                // 20 SMP
  virtual HRESULT GetMousePos(int* x, int* y) = 0;                                                // 21 GMP
  virtual HRESULT ReportResize() = 0;                                                             // 22 RBR
  virtual HRESULT ReportNativeResolution() = 0;                                                   // 23 HNR
  // Every flag in this interface, isFileName included, is an int rather than a bool.
  virtual HRESULT CreateFolders(const char* path, int isFileName) = 0;                            // 24 SEF
  virtual HRESULT GetMaxDisplayMode(int* width, int* height, int* bits) = 0;                      // 25
  // Three outputs like slot 25's; the last one is named third as it stands.
  virtual HRESULT GetScreenSize(int* width, int* height, int* third) = 0;                         // 26 SCR
  virtual HRESULT SetUserRegistryValue(const char* name, const char* value) = 0;                  // 27 SUK
  virtual HRESULT GetUserRegistryValue(const char* name, CSmallStr* out) = 0;                     // 28 LUK
  virtual HRESULT SetMovieRect(int x, int y, int width, int height) = 0;                          // 29 FP
  virtual HRESULT SetRatioPreference(int flag) = 0;                                               // 30 SPCR
  virtual HRESULT GetRatioPreference(int* value) = 0;                                             // 31 GPCR
  virtual HRESULT SetFavorPreference(int flag) = 0;                                               // 32 OSFC
  virtual HRESULT GetFavorPreference(int* value) = 0;                                             // 33 OFSR
  virtual HRESULT ReapplyResolution() = 0;                                                        // 34 RLCR
  // Keeps GetWindowSize at slot 36.
  virtual HRESULT Reserved35() = 0;                                                               // 35
  virtual HRESULT GetWindowSize(int* width, int* height) = 0;                                     // 36 GWS
};

// Nothing behind the commands: every slot answers E_NOTIMPL. Also the base of fakes that override
// only the slots they use.
class CNullCommandDilator : public IFSCommandDilator {
 public:
  // Every override returns E_NOTIMPL without writing any output, so a caller that reads an output
  // anyway sees only the value it set up itself.
  HRESULT SetRegistryValue(const char*, const char*) override { return E_NOTIMPL; }
  HRESULT GetRegistryValue(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT GetSaveList(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT LoadSave(const char*, int, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT StoreSave(const char*, int, const char*, const char*) override { return E_NOTIMPL; }
  HRESULT RemoveSave(const char*, int) override { return E_NOTIMPL; }
  HRESULT GetHighScores(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT AddHighScore(int, const char*, const char*) override { return E_NOTIMPL; }
  HRESULT RankHighScore(int, const char*, const char*, int*) override { return E_NOTIMPL; }
  HRESULT PutHighScore(int, int, const char*, const char*) override { return E_NOTIMPL; }
  HRESULT SetFullScreen(int) override { return E_NOTIMPL; }
  HRESULT GetFullScreen(int*) override { return E_NOTIMPL; }
  HRESULT CloseGame() override { return E_NOTIMPL; }
  HRESULT Minimize() override { return E_NOTIMPL; }
  // The reserved slots are pure virtual too, so they must be overridden here as well.
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT GetExecutableFolder(CSmallStr*) override { return E_NOTIMPL; }
  HRESULT EnableInput(int) override { return E_NOTIMPL; }
  HRESULT EnableKeyRepeat(int) override { return E_NOTIMPL; }
  HRESULT SetMousePos(int*, int*) override { return E_NOTIMPL; }
  HRESULT GetMousePos(int*, int*) override { return E_NOTIMPL; }
  HRESULT ReportResize() override { return E_NOTIMPL; }
  HRESULT ReportNativeResolution() override { return E_NOTIMPL; }
  HRESULT CreateFolders(const char*, int) override { return E_NOTIMPL; }
  HRESULT GetMaxDisplayMode(int*, int*, int*) override { return E_NOTIMPL; }
  HRESULT GetScreenSize(int*, int*, int*) override { return E_NOTIMPL; }
  HRESULT SetUserRegistryValue(const char*, const char*) override { return E_NOTIMPL; }
  HRESULT GetUserRegistryValue(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT SetMovieRect(int, int, int, int) override { return E_NOTIMPL; }
  HRESULT SetRatioPreference(int) override { return E_NOTIMPL; }
  HRESULT GetRatioPreference(int*) override { return E_NOTIMPL; }
  HRESULT SetFavorPreference(int) override { return E_NOTIMPL; }
  HRESULT GetFavorPreference(int*) override { return E_NOTIMPL; }
  HRESULT ReapplyResolution() override { return E_NOTIMPL; }
  HRESULT Reserved35() override { return E_NOTIMPL; }
  HRESULT GetWindowSize(int*, int*) override { return E_NOTIMPL; }
};
