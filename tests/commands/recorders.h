// Recording fakes for the command processor's collaborators. Every call lands in one shared log
// as a readable line, so a test compares what a command did with one string.
#pragma once

#include <map>
#include <new>
#include <string>
#include <vector>

#include "commands/command_results.h"
#include "commands/command_roles.h"
#include "commands/script_host.h"
#include "commands/volume_iface.h"
#include "content/file_loader.h"
#include "framework/shell.h"

// Shared sink for every recorder's calls. Each recorder keeps only a pointer to it, so the log
// must outlive them, and the lines stay in the order the calls happened.
struct CallLog {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  // Puts separators only between lines, so {"A()", "B(x)"} becomes "A();B(x)". An empty log gives
  // "", which is what a row expects when no call was made.
  std::string Joined() const {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ";" : "") + lines[i];
    return s;
  }
  void Clear() { lines.clear(); }
};

// Byte-for-unit narrow form of wide text, for comparing.
inline std::string Narrow(const wchar_t* w) {
  std::string s;
  // Keeps the low byte of each wide unit, so L"x" stays "x" but the unit 0x20AC becomes the byte
  // 0xAC. A null pointer gives "". Tests that need exact non-ASCII text check
  // RecordingResults::wideTexts instead.
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// Every command role at once, each call one line of the log.
class RecordingRoles : public IDisplayCommands,
                       public IWindowCommands,
                       public IInputCommands,
                       public IFileCommands,
                       public ISavedGames,
                       public IHighScores,
                       public IVirtualRegistry {
 public:
  explicit RecordingRoles(CallLog* log) : log_(log) {}

  // R looks the operation name up here. Setting, say, status["LoadSave"] = E_FAIL makes that call
  // fail after it has been logged, and every other call keeps S_OK.
  std::map<std::string, HRESULT> status;  // operation name -> answer (S_OK when absent)
  std::string text = "text";              // text outputs
  // Values handed back on success. flag serves GetFullScreen and the three preference getters,
  // width and height serve GetWindowSize, place serves RankHighScore, and mouseX and mouseY serve
  // GetMousePos.
  int flag = 1, width = 800, height = 600, place = 3, mouseX = 5, mouseY = 6;
  bool makeFolders = false;  // CreateFolders really creates the folders
  // Empty by default, so it matches no operation name and nothing throws until a test sets it.
  std::string throwOn;       // the operation that runs out of memory

  // The processor's roles, all of them this recorder.
  CommandRoles Roles() {
    // Fills only the roles this class implements. The results holder, script host, volume, shell,
    // loader and extension fields are left for the caller to set, as Rig::Roles does.
    CommandRoles r;
    r.display = this;
    r.window = this;
    r.input = this;
    r.files = this;
    r.saves = this;
    r.scores = this;
    r.registry = this;
    return r;
  }

  // The registry commands only choose the scope: logged as what they do for all users (1) or the
  // current user (0); another scope shows as its number.
  HRESULT WriteVirtualRegistry(const char* n, const char* v, int scope) override {
    // The value is appended as given while the name goes through S. Scope 1, "volume", "5" logs
    // "SetRegistryValue(volume,5)", and scope 0 logs "SetUserRegistryValue(volume,5)".
    return R(Scoped(scope, "SetRegistryValue", "SetUserRegistryValue"), S(n) + "," + v);
  }
  HRESULT ReadVirtualRegistry(const char* n, CSmallStr* out, int scope) override {
    return Out(Scoped(scope, "GetRegistryValue", "GetUserRegistryValue"), n, out);
  }
  HRESULT GetSaveList(const char* n, CSmallStr* out) override { return Out("GetSaveList", n, out); }
  HRESULT LoadSave(const char* n, int slot, CSmallStr* out) override {
    return Out("LoadSave", S(n) + "," + std::to_string(slot), out);
  }
  HRESULT StoreSave(const char* n, int slot, const char* title, const char* data) override {
    return R("StoreSave", S(n) + "," + std::to_string(slot) + "," + title + "," + data);
  }
  HRESULT RemoveSave(const char* n, int slot) override { return R("RemoveSave", S(n) + "," + std::to_string(slot)); }
  HRESULT GetHighScores(const char* n, CSmallStr* out) override { return Out("GetHighScores", n, out); }
  HRESULT AddHighScore(int keep, const char* n, const char* score) override {
    return R("AddHighScore", std::to_string(keep) + "," + n + "," + score);
  }
  HRESULT RankHighScore(int keep, const char* n, const char* score, int* p) override {
    HRESULT hr = R("RankHighScore", std::to_string(keep) + "," + n + "," + score);
    // The place is written only on success, so a failing row leaves the caller's variable as it
    // was.
    if (SUCCEEDED(hr)) *p = place;
    return hr;
  }
  HRESULT PutHighScore(int p, int keep, const char* n, const char* score) override {
    return R("PutHighScore", std::to_string(p) + "," + std::to_string(keep) + "," + n + "," + score);
  }
  HRESULT SetFullScreen(int f) override { return R("SetFullScreen", std::to_string(f)); }
  HRESULT GetFullScreen(int* f) override { return Int1("GetFullScreen", f, flag); }
  HRESULT CloseGame() override { return R("CloseGame", ""); }
  HRESULT Minimize() override { return R("Minimize", ""); }
  HRESULT GetExecutableFolder(CSmallStr* out) override { return Out("GetExecutableFolder", "", out); }
  HRESULT EnableInput(int f) override { return R("EnableInput", std::to_string(f)); }
  HRESULT EnableKeyRepeat(int f) override { return R("EnableKeyRepeat", std::to_string(f)); }
  HRESULT SetMousePos(int* x, int* y) override {
    HRESULT hr = R("SetMousePos", std::to_string(*x) + "," + std::to_string(*y));
    // The values are logged as they came in and then raised by one through the pointers. A
    // processor that answers with these variables after the call therefore reports 11|21 for
    // 10|20, which shows it read them back.
    ++*x, ++*y;  // the window clamps: the answer is what it made of them
    return hr;
  }
  HRESULT GetMousePos(int* x, int* y) override {
    HRESULT hr = R("GetMousePos", "");
    if (SUCCEEDED(hr)) *x = mouseX, *y = mouseY;
    return hr;
  }
  HRESULT ReportResize() override { return R("ReportResize", ""); }
  HRESULT ReportNativeResolution() override { return R("ReportNativeResolution", ""); }
  HRESULT CreateFolders(const char* path, int isFile) override;
  HRESULT GetScreenSize(int* w, int* h, int*) override {  // third output untouched, as the frame does
    HRESULT hr = R("GetScreenSize", "");
    // The sizes are fixed rather than taken from the width and height fields, so screen and window
    // answers stay distinguishable (1024 768 against 800 600).
    if (SUCCEEDED(hr)) *w = 1024, *h = 768;
    return hr;
  }
  HRESULT SetMovieRect(int x, int y, int w, int h) override {
    return R("SetMovieRect",
             std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h));
  }
  HRESULT SetRatioPreference(int f) override { return R("SetRatioPreference", std::to_string(f)); }
  HRESULT GetRatioPreference(int* v) override { return Int1("GetRatioPreference", v, flag); }
  HRESULT SetFavorPreference(int f) override { return R("SetFavorPreference", std::to_string(f)); }
  HRESULT GetFavorPreference(int* v) override { return Int1("GetFavorPreference", v, flag); }
  HRESULT ReapplyResolution() override { return R("ReapplyResolution", ""); }
  HRESULT SetScalePreference(int f) override { return R("SetScalePreference", std::to_string(f)); }
  HRESULT GetScalePreference(int* v) override { return Int1("GetScalePreference", v, flag); }
  HRESULT GetWindowSize(int* w, int* h) override {
    HRESULT hr = R("GetWindowSize", "");
    if (SUCCEEDED(hr)) *w = width, *h = height;
    return hr;
  }

 private:
  // Null becomes "(null)" so a missing name still yields a log line instead of building a string
  // from a null pointer.
  static std::string S(const char* s) { return s ? s : "(null)"; }
  static std::string Scoped(int scope, const char* allUsers, const char* user) {
    // Any scope other than 1 or 0 is logged as "scope N", for example "scope 2(...)", so an
    // unexpected scope makes the row comparison fail visibly.
    return scope == 1 ? allUsers : scope == 0 ? user : "scope " + std::to_string(scope);
  }
  // The core of every role call. It logs "op(args)" first, then throws if op is throwOn, then
  // answers from status. Because logging comes before the throw, a row still shows that the call
  // was attempted.
  HRESULT R(const std::string& op, const std::string& args) {
    log_->Add(op + "(" + args + ")");
    if (op == throwOn) throw std::bad_alloc();
    auto it = status.find(op);
    return it == status.end() ? S_OK : it->second;
  }
  HRESULT Out(const std::string& op, const std::string& args, CSmallStr* out) {
    HRESULT hr = R(op, args);
    // On failure the output string is left untouched, so any answer the processor gives then comes
    // from its own failure text.
    if (SUCCEEDED(hr)) *out = text.c_str();
    return hr;
  }
  // Logs the operation with empty parentheses, for example "GetFullScreen()", and writes value
  // only on success.
  HRESULT Int1(const std::string& op, int* out, int value) {
    HRESULT hr = R(op, "");
    if (SUCCEEDED(hr)) *out = value;
    return hr;
  }
  CallLog* log_;
};

// Results go to `results` as "A:name=text" (narrow) or "W:name=text" (wide).
class RecordingResults : public ICommandResults {
 public:
  explicit RecordingResults(CallLog* results) : results_(results) {}
  std::map<std::wstring, std::wstring> variables;
  std::vector<std::wstring> wideTexts;  // the wide results exactly, for non-ASCII checks

  void AddResultW(const wchar_t* name, const wchar_t* text) override {
    // Keeps the exact wide text next to the narrowed log line. A null text becomes an empty entry
    // in both.
    wideTexts.push_back(text ? text : L"");
    results_->Add("W:" + Narrow(name) + "=" + Narrow(text));
  }
  void AddResultA(const char* name, const char* text) override {
    // A null name or text becomes an empty string, so the line still has the form "A:name=".
    results_->Add("A:" + std::string(name ? name : "") + "=" + (text ? text : ""));
  }
  HRESULT ReadMovieVariable(const wchar_t* name, CSmallStrW* out) override {
    auto it = variables.find(name);
    // An unknown name fails without touching out. The extension tests use this map to turn a
    // variable name into an object id.
    if (it == variables.end()) return E_FAIL;
    *out = it->second.c_str();
    return S_OK;
  }

 private:
  CallLog* results_;
};

class RecordingScriptHost : public IScriptHost {
 public:
  explicit RecordingScriptHost(CallLog* log) : log_(log) {}
  // Names returned by ListFunctions. Rows expect the processor to join them with the command's
  // separator, as in "onA|onB".
  std::vector<std::string> functions{"onA", "onB"};
  // On failure nothing is appended and this status is returned.
  HRESULT listStatus = S_OK;
  // Runs inside ExecuteText, to test re-entrant dispatch.
  std::vector<std::pair<std::wstring, std::wstring>> nested;
  // Needed only when nested is not empty. ExecuteText calls through it, and Rig sets it once the
  // processor exists.
  class CFSCommandProcessor* processor = nullptr;

  HRESULT CallFunction(const char* name) override {
    log_->Add(std::string("CallFunction(") + name + ")");
    return S_OK;
  }
  HRESULT ListFunctions(const char* type, std::vector<CSmallStr>* names) override {
    // Logs the type as passed, including an empty one, as the "EF|" row expects with
    // "ListFunctions()".
    log_->Add(std::string("ListFunctions(") + type + ")");
    if (SUCCEEDED(listStatus))
      for (const auto& f : functions) names->push_back(CSmallStr(f.c_str()));
    return listStatus;
  }
  HRESULT ExecuteText(const char* text) override;

 private:
  CallLog* log_;
};

class RecordingVolume : public IVolumeManager {
 public:
  explicit RecordingVolume(CallLog* log) : log_(log) {}
  // Answers for the getters. Setting ok to false makes every call return false, and then the
  // getters leave their outputs unwritten.
  int percent = 40;
  bool muted = true;
  bool ok = true;

  void SetCallbackName(const char* name) override {
    // The stored name is what CallbackName later returns.
    name_ = name;
    log_->Add("SetCallbackName(" + std::string(name) + ")");
  }
  CSmallStr CallbackName() override { return name_; }
  bool GetVolume(int* p) override {
    log_->Add("GetVolume()");
    if (ok) *p = percent;
    return ok;
  }
  bool SetVolume(int p) override {
    log_->Add("SetVolume(" + std::to_string(p) + ")");
    return ok;
  }
  bool GetMute(bool* m) override {
    log_->Add("GetMute()");
    if (ok) *m = muted;
    return ok;
  }
  bool SetMute(bool m) override {
    log_->Add(std::string("SetMute(") + (m ? "1" : "0") + ")");
    return ok;
  }

 private:
  CallLog* log_;
  CSmallStr name_;
};

class FakeShell : public IShell {
 public:
  explicit FakeShell(CallLog* log) : log_(log) {}
  bool Open(const char* target, bool wait) override {
    // The wait flag shows up only as a ",wait" suffix in the log line.
    log_->Add(std::string("Open(") + target + (wait ? ",wait)" : ")"));
    return true;
  }
  // Default module path, used by the GBD rows. Clearing it makes GetModulePath fail.
  std::string modulePath = "C:\\Games\\Game\\game.exe";
  std::string documents;
  bool GetModulePath(CSmallStr* path) override {
    // An empty string stands for a shell that cannot find the path, so the function returns false
    // without writing.
    if (modulePath.empty()) return false;
    *path = modulePath.c_str();
    return true;
  }
  // documents starts empty, so this lookup fails until a test sets a folder, as the wallpaper
  // fixture does.
  bool GetDocumentsFolder(CSmallStr* folder) override {
    if (documents.empty()) return false;
    *folder = documents.c_str();
    return true;
  }
  HRESULT SetWallpaper(const char* path) override {
    log_->Add(std::string("SetWallpaper(") + path + ")");
    return S_OK;
  }

 private:
  CallLog* log_;
};

// Content by name; records every load.
class FakeLoader : public IFileLoader {
 public:
  explicit FakeLoader(CallLog* log) : log_(log) {}
  // Contents keyed by the exact name the processor asks for, for example "gfx/photo.jpg".
  std::map<std::string, std::vector<unsigned char>> files;
  LoadedContent Load(const char* name, const char*) override {
    // Every request is logged, found or not. The second parameter is ignored.
    log_->Add(std::string("Load(") + name + ")");
    LoadedContent found;
    auto it = files.find(name);
    // A missing name returns the default-constructed result. Only a found name gets S_OK and a
    // copy of the bytes.
    if (it == files.end()) return found;
    found.bytes = CContentBytes::Copy(it->second.data(), static_cast<int32_t>(it->second.size()));
    found.status = S_OK;
    return found;
  }

 private:
  CallLog* log_;
};
