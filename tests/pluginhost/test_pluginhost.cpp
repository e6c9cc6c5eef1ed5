// The plug-in host against the test plug-in: loading, instance, window, streams, scripting.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "fake_plugin.h"
#include "framework/shell.h"
#include "pluginhost/jri.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/script_text.h"
#include "pluginhost/streams.h"
#include "pluginhost/window_object.h"

// The plug-in images the host extracts and loads: a 16-byte header followed by the DLL, once for
// the complete build and once for the build without NP_Initialize.
const unsigned char* FakePluginImageData();
size_t FakePluginImageSize();
const unsigned char* NoInitPluginImageData();
size_t NoInitPluginImageSize();

namespace {

// The URL prefix the host puts in front of relative stream URLs, so expected log lines are built
// from it.
std::string Base() { return kBaseUrl; }

// What the host registered for module termination (installed before any plug-in is loaded).
std::vector<std::pair<TermFunc, void*>> g_terminations;
// Records each registration instead of running it, so CleanUpIsRegisteredForModuleTermination can
// count them and run the clean-up itself.
void RecordTermination(TermFunc func, void* data) { g_terminations.emplace_back(func, data); }
// Installs the registrar before any test runs, so even the very first plug-in load is recorded.
struct RegistrarEnvironment : ::testing::Environment {
  void SetUp() override { SetTerminationRegistrar(&RecordTermination); }
};
// Exists only so AddGlobalTestEnvironment runs during static initialisation; gtest owns the
// environment.
const auto* const g_registrarEnvironment = ::testing::AddGlobalTestEnvironment(new RegistrarEnvironment);

// Serves files from an in-memory map, recording every name asked for and whether a default package
// was passed.
struct FakeLoader : IFileLoader {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  bool defaultPackageGiven = false;
  LoadedContent Load(const char* name, const char* def) override {
    asked.push_back(name);
    if (def) defaultPackageGiven = true;
    LoadedContent found;
    auto it = files.find(name);
    // An unknown name returns a default LoadedContent, which the host turns into an empty stream
    // (see MissingFileIsAnEmptyStream).
    if (it == files.end()) return found;
    // The bytes are copied, so the map may change after a load without touching delivered content.
    found.bytes = CContentBytes::Copy(reinterpret_cast<const unsigned char*>(it->second.data()),
                                      static_cast<int32_t>(it->second.size()));
    found.status = S_OK;
    return found;
  }
};

// Records every fscommand the host delivers; `during` runs inside that delivery, which is how
// tests act while the plug-in is still inside its call.
struct FakeSink : IFlashPlayerNotifySink {
  std::vector<std::pair<std::wstring, std::wstring>> calls;
  std::function<void()> during;
  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) override {
    calls.emplace_back(command, argument);
    if (during) during();
    return S_OK;
  }
};

// Records each link the host asks to open; the other members report failure.
struct FakeShell : IShell {
  std::vector<std::string> links;
  bool Open(const char* link, bool) override {
    links.push_back(link);
    return true;
  }
  bool GetModulePath(CSmallStr*) override { return false; }
  bool GetDocumentsFolder(CSmallStr*) override { return false; }
  HRESULT SetWallpaper(const char*) override { return E_NOTIMPL; }
};

// Builds n bytes where byte i is (i*7+3) mod 256, so neighbouring chunks start with different
// values: byte 0 is 3, byte 1000 is 91, and the pattern repeats every 256 bytes.
std::string Pattern(int n) {
  std::string s(n, '\0');
  for (int i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

class PluginHostTest : public ::testing::Test {
 protected:
  // Gives each test the same starting point on the shared holder: cleared state, the fake sink,
  // loader and shell, an empty callback name and the complete plug-in loaded.
  void SetUp() override {
    // Removes the mark that the build without NP_Initialize would set, so
    // RefusesPluginWithoutInitializeBeforeCallingIt sees only its own run.
    SetEnvironmentVariableA("FAKE_NOINIT_CALLED", nullptr);
    FillBrowserFunctions();
    holder().Clear();
    holder().SetPeer();
    holder().SetNotifySink(&sink);
    holder().SetFileLoader(&loader);
    holder().SetShell(&shell);
    // An empty callback name means no result callback, as in the "no callback" case of
    // EvaluateRunsTheCommandAndCallsTheCallback.
    holder().SetCallbackName(L"");
    holder().Library().SetImage(FakePluginImageData(), FakePluginImageSize());
    ASSERT_EQ(S_OK, LoadPlugin(holder()));
    auto control = reinterpret_cast<FakeControlFunc>(
        reinterpret_cast<void*>(GetProcAddress(holder().Library().Module(), "FakeControl")));
    ASSERT_NE(nullptr, control);
    // fake points into the loaded DLL's data, so it is usable only while the library stays loaded.
    fake = control();
    // Accept whole chunks by default; stream tests lower this to see the host split its writes.
    fake->writeAnswer = 1 << 30;
    fake->callFunctionAnswer = true;
  }
  void TearDown() override {
    // UnloadPlugin does nothing without a peer (see UnloadWithoutPeerDoesNothing), so a test that
    // cleared the peer must not leave the library loaded.
    if (!holder().Peer()) holder().SetPeer();
    UnloadPlugin(holder());
    RemoveExtractedPlugin();
    if (parent) DestroyWindow(parent);
  }

  // One holder for the whole run, as the player has one for its life.
  static CFlashHolder& holder() {
    // A function-local static so it is built on first use and survives every test in the run;
    // tests that change its size or callback name restore them.
    static CFlashHolder h;
    return h;
  }
  NPNetscapeFuncs* browser() { return fake->browser; }
  NPP instance() { return holder().Instance(); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    // Reads only logLength bytes; the log's lines are split at each newline.
    std::istringstream in(std::string(fake->log, fake->logLength));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  // Lines that start with one of the prefixes, in order.
  std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) const {
    // rfind(p, 0) == 0 is a starts-with test; lines keep log order, and a line matching two
    // prefixes is listed twice.
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      for (const char* p : prefixes)
        if (l.rfind(p, 0) == 0) out.push_back(l);
    return out;
  }
  // Clears the log held in the DLL, so later expectations see only what follows.
  void ClearLog() {
    fake->logLength = 0;
    fake->log[0] = 0;
  }
  // Makes a plain top-level window to host the player window; it returns null where no display is
  // available, and callers skip the test then.
  HWND MakeParent() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PluginHostTestParent";
    RegisterClassA(&wc);
    parent = CreateWindowExA(0, wc.lpszClassName, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                             wc.hInstance, nullptr);
    return parent;
  }
  // geturlnotify only queues the request; nothing reaches the plug-in until Deliver.
  void Request(const char* url, void* notify = nullptr) {
    ASSERT_EQ(NPERR_NO_ERROR, browser()->geturlnotify(instance(), url, nullptr, notify));
  }
  // A null message makes PreTranslateMessage run the queued streams and notifications; E_FAIL is
  // its answer because no message was taken.
  void Deliver() { EXPECT_EQ(E_FAIL, holder().PreTranslateMessage(nullptr)); }
  // The variant points at the caller's string without copying it; the length excludes the NUL.
  NPVariant StringVariant(const char* s) {
    NPVariant v{};
    v.type = NPVariantType_String;
    v.value.stringValue.UTF8Characters = s;
    v.value.stringValue.UTF8Length = static_cast<uint32_t>(std::strlen(s));
    return v;
  }
  // Runs a script through the browser table's evaluate; the result variant is discarded and only
  // the boolean is returned.
  bool Evaluate(const char* script) {
    NPString s{script, static_cast<uint32_t>(std::strlen(script))};
    NPVariant result{};
    return browser()->evaluate(instance(), nullptr, &s, &result);
  }

  FakePluginControl* fake = nullptr;
  FakeLoader loader;
  FakeSink sink;
  FakeShell shell;
  HWND parent = nullptr;
};

// ---- loading ----

TEST_F(PluginHostTest, LoadExtractsHiddenReadOnlyFileAndInitialises) {
  // The extracted copy of the plug-in must exist and carry a name that starts with the host's
  // prefix.
  CSmallStr path = holder().Library().ExtractedPath();
  ASSERT_FALSE(path.IsEmpty());
  std::string file(path.Text());
  std::string base = file.substr(file.find_last_of("\\/") + 1);
  // Wine keeps only three characters of the "ulma.fl" prefix.
  EXPECT_EQ(0, _strnicmp(base.c_str(), "ulm", 3)) << file;
  // The copy is read-only, hidden and system, which RemoveExtractedPlugin must still be able to
  // delete.
  DWORD attributes = GetFileAttributesA(path.Text());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);

  const PluginEntryPoints& e = holder().Library().Entries();
  // Every one of the seven exports was resolved, including the script stubs.
  for (void* p : {(void*)e.flashVersion, (void*)e.loadMovie, (void*)e.getVariable, (void*)e.setVariable,
                  (void*)e.initialize, (void*)e.getEntryPoints, (void*)e.shutdown})
    EXPECT_NE(nullptr, p);
  // The host calls NP_GetEntryPoints (with size 0) before NP_Initialize, and hands over a 172-byte
  // table at version 22.
  EXPECT_EQ((std::vector<std::string>{"NP_GetEntryPoints size=0", "NP_Initialize size=172 version=22"}),
            Lines({"NP_"}));
  EXPECT_EQ(&BrowserFunctions(), fake->browser);
}

// A second LoadPlugin while loaded keeps the same file and module but calls both entry points
// again.
TEST_F(PluginHostTest, SecondLoadRebindsWithoutWritingAnotherFile) {
  CSmallStr first = holder().Library().ExtractedPath();
  HMODULE module = holder().Library().Module();
  ClearLog();
  ASSERT_EQ(S_OK, LoadPlugin(holder()));
  EXPECT_STREQ(first.Text(), holder().Library().ExtractedPath().Text());
  EXPECT_EQ(module, holder().Library().Module());
  EXPECT_EQ((std::vector<std::string>{"NP_GetEntryPoints size=0", "NP_Initialize size=172 version=22"}),
            Lines({"NP_"}));
}

TEST_F(PluginHostTest, UnloadClearsEverythingAndExitRemovesTheFile) {
  CSmallStr path = holder().Library().ExtractedPath();
  ASSERT_EQ(S_OK, holder().CreateInstance());
  UnloadPlugin(holder());
  EXPECT_EQ(nullptr, holder().Library().Module());
  // After unloading, the entry points, the first 60 bytes of the plug-in table and the whole
  // 172-byte browser table must all be zero, so no stale pointer into the freed library remains.
  const unsigned char* e = reinterpret_cast<const unsigned char*>(&holder().Library().Entries());
  EXPECT_EQ(sizeof(PluginEntryPoints), std::count(e, e + sizeof(PluginEntryPoints), 0));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&holder().Library().Funcs());
  EXPECT_EQ(60, std::count(p, p + 60, 0));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&BrowserFunctions());
  EXPECT_EQ(172, std::count(b, b + 172, 0));
  EXPECT_EQ(nullptr, holder().Peer());
  // Unloading leaves the file on disk; only the exit-time clean-up removes it, even though it is
  // read-only.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.Text()));
  RemoveExtractedPlugin();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.Text())) << "read-only file must still be deleted";
}

// A load leaves the search for copies that killed players left behind to a thread of its own, which
// still removes them (and never this load's own copy).
TEST_F(PluginHostTest, ALoadRemovesOldLeftoverCopiesMeanwhile) {
  // Starts from no plug-in loaded, so the next load performs a fresh extraction and its leftover
  // search.
  UnloadPlugin(holder());
  RemoveExtractedPlugin();
  const unsigned char* image = static_cast<const unsigned char*>(FakePluginImageData());
  size_t start = 16;  // the image's header, then the library from its "MZ"
  while (start + 1 < FakePluginImageSize() && !(image[start] == 'M' && image[start + 1] == 'Z')) ++start;
  ASSERT_LT(start + 1, FakePluginImageSize());
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The name starts with the host's prefix and carries the process id, so parallel runs do not
  // collide.
  const std::string leftover = std::string(temp) + "ulmleft" + std::to_string(GetCurrentProcessId()) + ".tmp";
  HANDLE f = CreateFileA(leftover.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  WriteFile(f, image + start, static_cast<DWORD>(FakePluginImageSize() - start), &written, nullptr);
  // A fixed timestamp long past makes the file old enough to count as left behind by a killed
  // player.
  FILETIME t = {};
  SYSTEMTIME st = {2020, 1, 3, 1, 12, 0, 0, 0};
  SystemTimeToFileTime(&st, &t);
  SetFileTime(f, &t, &t, &t);
  CloseHandle(f);

  holder().SetPeer();
  ASSERT_EQ(S_OK, LoadPlugin(holder()));
  bool gone = false;
  // The removal runs on its own thread, so this polls every 20 ms for up to about 10 seconds.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = GetFileAttributesA(leftover.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!gone) Sleep(20);
  }
  EXPECT_TRUE(gone) << leftover;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(holder().Library().ExtractedPath().Text()))
      << "this load's own copy stays";
  // Removes the file if the host did not, so a failed run leaves nothing behind.
  DeleteFileA(leftover.c_str());
}

TEST_F(PluginHostTest, CleanUpIsRegisteredForModuleTermination) {
  // Across the whole run the host registers its clean-up exactly once, however many loads the
  // tests perform.
  ASSERT_EQ(1u, g_terminations.size()) << "registered once, through the registrar";
  CSmallStr path = holder().Library().ExtractedPath();
  UnloadPlugin(holder());
  // Running the recorded clean-up deletes the extracted copy, as module termination would.
  g_terminations[0].first(g_terminations[0].second);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.Text()));
}

TEST_F(PluginHostTest, UnloadWithoutPeerDoesNothing) {
  // With no peer the unload is skipped and the library stays loaded; TearDown restores a peer
  // before unloading.
  holder().SetPeer(nullptr);
  UnloadPlugin(holder());
  EXPECT_NE(nullptr, holder().Library().Module());
}

// The build without NP_Initialize must be rejected with kLoadPluginMissingEntries before any of
// its code runs; that build's NP_GetEntryPoints sets the environment mark, so an empty mark proves
// it was never called.
TEST(PluginLoad, RefusesPluginWithoutInitializeBeforeCallingIt) {
  SetEnvironmentVariableA("FAKE_NOINIT_CALLED", nullptr);
  FillBrowserFunctions();
  CFlashHolder h;
  h.SetPeer();
  h.Library().SetImage(NoInitPluginImageData(), NoInitPluginImageSize());
  EXPECT_EQ(kLoadPluginMissingEntries, LoadPlugin(h));
  EXPECT_EQ(nullptr, h.Library().Module());
  EXPECT_EQ(nullptr, h.Library().Entries().getEntryPoints);
  char mark[4] = {};
  EXPECT_EQ(0u, GetEnvironmentVariableA("FAKE_NOINIT_CALLED", mark, sizeof(mark))) << "NP_GetEntryPoints was called";
  RemoveExtractedPlugin();
}

std::vector<std::string> g_names;  // handed out by NextName, in order
// Hands out the queued names one by one as heap copies; null once the list is empty, which the
// host treats as having no name.
char* NextName(const char*) {
  if (g_names.empty()) return nullptr;
  std::string n = g_names.front();
  g_names.erase(g_names.begin());
  return _strdup(n.c_str());
}

// The first name offered already exists and holds "keep"; the host must move on to the second name
// and leave the first file's contents alone.
TEST(PluginLoad, NeverReplacesAnExistingFile) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string taken = std::string(dir) + "ulma_taken.tmp";
  std::string fresh = std::string(dir) + "ulma_fresh.tmp";
  DeleteFileA(fresh.c_str());
  HANDLE f = CreateFileA(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  WriteFile(f, "keep", 4, &written, nullptr);
  CloseHandle(f);

  FillBrowserFunctions();
  CFlashHolder h;
  h.SetPeer();
  h.Library().SetImage(FakePluginImageData(), FakePluginImageSize());
  g_names = {taken, fresh};
  h.Library().SetTempNameGenerator(&NextName);
  HRESULT hr = LoadPlugin(h);
  EXPECT_EQ(S_OK, hr);
  EXPECT_STREQ(fresh.c_str(), h.Library().ExtractedPath().Text());
  char buf[16] = {};
  f = CreateFileA(taken.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  ReadFile(f, buf, sizeof(buf) - 1, &written, nullptr);
  CloseHandle(f);
  EXPECT_STREQ("keep", buf);
  UnloadPlugin(h);
  RemoveExtractedPlugin();
  DeleteFileA(taken.c_str());

  // With no names left, LoadPlugin fails with kLoadPluginTempName.
  g_names.clear();  // no name at all
  EXPECT_EQ(kLoadPluginTempName, LoadPlugin(h));
}

// A generator that never finds a name, used to make a preparation fail.
char* NoName(const char*) { return nullptr; }

// Clears any read-only attribute first so a copy left from an earlier run can be deleted, then
// returns the path.
std::string TempFile(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
  return path;
}

// A load prepared meanwhile takes the copy the preparation made, loaded, and goes on from there;
// one that failed is made afresh; one never taken leaves neither library nor file behind.
TEST(PluginLoad, APreparedLoadTakesTheCopyMadeMeanwhile) {
  const std::string fresh = TempFile("ulma_prepared.tmp");
  FillBrowserFunctions();
  CFlashHolder h;
  h.SetPeer();
  h.Library().SetImage(FakePluginImageData(), FakePluginImageSize());
  g_names = {fresh};  // one name only: a second extraction would have none
  h.Library().SetTempNameGenerator(&NextName);
  // Starts the extraction and loading ahead of LoadPlugin, which must then take that copy instead
  // of extracting again.
  h.Library().PrepareMeanwhile();
  ASSERT_EQ(S_OK, LoadPlugin(h));
  EXPECT_STREQ(fresh.c_str(), h.Library().ExtractedPath().Text());
  // GetModuleHandleA on the path proves the module was loaded from that very file.
  EXPECT_EQ(GetModuleHandleA(fresh.c_str()), h.Library().Module());
  EXPECT_NE(nullptr, h.Library().Funcs().newp) << "NP_GetEntryPoints ran";
  UnloadPlugin(h);
  RemoveExtractedPlugin();
  // The prepared copy is known to the exit-time clean-up, so RemoveExtractedPlugin deletes it.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(fresh.c_str())) << "the exit-time clean-up knows the copy";
}

TEST(PluginLoad, AFailedPreparationIsMadeAgain) {
  const std::string fresh = TempFile("ulma_second.tmp");
  FillBrowserFunctions();
  CFlashHolder h;
  h.SetPeer();
  h.Library().SetImage(FakePluginImageData(), FakePluginImageSize());
  h.Library().SetTempNameGenerator(&NoName);
  h.Library().PrepareMeanwhile();  // finds no name
  // The generator is swapped only after the failed preparation, so LoadPlugin's own extraction
  // gets the single fresh name.
  g_names = {fresh};
  h.Library().SetTempNameGenerator(&NextName);
  ASSERT_EQ(S_OK, LoadPlugin(h));
  EXPECT_STREQ(fresh.c_str(), h.Library().ExtractedPath().Text());
  UnloadPlugin(h);
  RemoveExtractedPlugin();
}

TEST(PluginLoad, APreparationNeverTakenLeavesNothing) {
  const std::string fresh = TempFile("ulma_untaken.tmp");
  {
    CFlashHolder h;
    h.Library().SetImage(FakePluginImageData(), FakePluginImageSize());
    g_names = {fresh};
    h.Library().SetTempNameGenerator(&NextName);
    h.Library().PrepareMeanwhile();
  }
  EXPECT_EQ(nullptr, GetModuleHandleA(fresh.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(fresh.c_str()));
  EXPECT_TRUE(ExtractedPluginFile()[0] == 0) << "nothing for the exit-time clean-up";
}

// A null image, a header with no DLL after it, and a header followed by bytes that do not start
// with "MZ" are all refused with kLoadPluginNoImage, and nothing is loaded.
TEST(PluginLoad, RejectsMissingOrEmptyImages) {
  CFlashHolder h;
  struct Case {
    const char* name;
    const void* image;
    size_t size;
  };
  static const unsigned char kHeaderOnly[16] = {0x78, 0x56, 0x34, 0x12};
  static const unsigned char kNoDll[20] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  Case cases[] = {{"none", nullptr, 0}, {"header only", kHeaderOnly, 16}, {"no MZ", kNoDll, sizeof(kNoDll)}};
  for (const Case& c : cases) {
    h.Library().SetImage(c.image, c.size);
    EXPECT_EQ(kLoadPluginNoImage, LoadPlugin(h)) << c.name;
    EXPECT_EQ(nullptr, h.Library().Module()) << c.name;
  }
}

// The embedded image is 4-byte aligned, starts with the 16-byte header and has the DLL's "MZ"
// right after it.
TEST(PluginLoad, ImageCarriesMarkerHeaderThenTheDll) {
  const unsigned char* image = FakePluginImageData();
  ASSERT_GT(FakePluginImageSize(), 64u);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image) % 4);
  const unsigned char header[16] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(0, std::memcmp(image, header, 16));
  EXPECT_EQ('M', image[16]);
  EXPECT_EQ('Z', image[17]);
}

// ---- instance ----

TEST_F(PluginHostTest, CreateInstancePassesTheNineParameters) {
  // Nine parameters reach the plug-in: seven named ones and two null pairs; the getvalue that
  // follows is logged, and ndata is the holder itself.
  ASSERT_EQ(S_OK, holder().CreateInstance());
  EXPECT_EQ((std::vector<std::string>{
                "newp type=application/x-shockwave-flash mode=1 argc=9 saved=0 quality=high width=800 height=600 "
                "name=FlashPlayer type=application/x-shockwave-flash src= FlashVars=player=ulmapl (null)=(null) "
                "(null)=(null)",
                "getvalue 15"}),
            Lines({"newp", "getvalue"}));
  EXPECT_TRUE(holder().PluginInstance().Created());
  EXPECT_NE(nullptr, holder().PluginInstance().Scriptable());
  EXPECT_EQ(&holder(), fake->lastBrowserData);
}

TEST_F(PluginHostTest, MovieSizeAppliesToANewInstanceOnly) {
  // Setting the size before any instance exists creates one with that size.
  ASSERT_EQ(S_OK, holder().SetMovieSize(1024, 768));
  ASSERT_EQ(1u, Lines({"newp"}).size());
  EXPECT_NE(std::string::npos, Lines({"newp"})[0].find("width=1024 height=768"));
  ClearLog();
  // Once an instance exists, a new size is only stored; the reset that follows recreates the
  // instance with it and gives no window until one is attached.
  ASSERT_EQ(S_OK, holder().SetMovieSize(640, 480));
  EXPECT_TRUE(Lines({"newp"}).empty());
  ASSERT_EQ(S_OK, holder().ResetInstance());
  EXPECT_EQ(std::vector<std::string>{"destroy save=0"}, Lines({"destroy"}));
  ASSERT_EQ(1u, Lines({"newp"}).size());
  EXPECT_NE(std::string::npos, Lines({"newp"})[0].find("width=640 height=480"));
  EXPECT_TRUE(Lines({"setwindow"}).empty()) << "a reset instance gets its window later";
  // Puts back the default size, since the holder is shared with later tests.
  holder().SetMovieSize(800, 600);
}

TEST_F(PluginHostTest, ResetDropsQueuedRequestsWithoutRunningThem) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["a.xml"] = "a";
  Request("a.xml");
  // The request waits in the instance's queue until it is delivered.
  ASSERT_EQ(1u, holder().PluginInstance().Queued());
  holder().ResetInstance();
  // Resetting empties the queue, so the old requests never run on the new instance.
  EXPECT_EQ(0u, holder().PluginInstance().Queued());
  Deliver();
  EXPECT_TRUE(Lines({"newstream", "urlnotify"}).empty());
}

// ---- window ----

TEST_F(PluginHostTest, AttachCreatesChildWindowAndGivesItToThePlugin) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  HWND p = MakeParent();
  if (!p) GTEST_SKIP() << "windows need a display (run under xvfb-run)";
  // Attaching creates the player's child window under the parent and gives the plug-in the whole
  // client area, with the clip in top, left, bottom, right order.
  ASSERT_EQ(S_OK, holder().AttachWindow(p));
  HWND child = holder().Window().Handle();
  ASSERT_NE(nullptr, child);
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof(cls));
  EXPECT_STREQ("PlayerWindowClass", cls);
  EXPECT_EQ(p, GetParent(child));
  RECT r;
  GetClientRect(p, &r);
  std::ostringstream want;
  want << "setwindow window=set x=0 y=0 w=" << r.right << " h=" << r.bottom << " clip=0,0," << r.bottom << ","
       << r.right << " type=1";
  EXPECT_EQ(std::vector<std::string>{want.str()}, Lines({"setwindow"}));

  ClearLog();
  // The arguments are left, top, right and bottom: 10, 20, 110, 70 give x=10, y=20, w=100, h=50
  // and clip 20,10,70,110.
  EXPECT_EQ(S_OK, holder().SetWindowRect(10, 20, 110, 70));
  EXPECT_EQ(std::vector<std::string>{"setwindow window=set x=10 y=20 w=100 h=50 clip=20,10,70,110 type=1"},
            Lines({"setwindow"}));
  // A non-zero answer from the plug-in's setwindow becomes E_FAIL.
  fake->setwindowResult = 1;
  EXPECT_EQ(E_FAIL, holder().SetWindowRect(0, 0, 10, 10));
  fake->setwindowResult = 0;

  ClearLog();
  // Detaching first hands the plug-in a null, zeroed window and only then destroys the player
  // window.
  EXPECT_EQ(S_OK, holder().AttachWindow(nullptr));
  EXPECT_EQ(std::vector<std::string>{"setwindow window=null x=0 y=0 w=0 h=0 clip=0,0,0,0 type=0"},
            Lines({"setwindow"}));
  EXPECT_FALSE(IsWindow(child)) << "the player window is destroyed after the plug-in let go of it";
  EXPECT_EQ(nullptr, holder().Window().Handle());
}

// An Alt key sent to the player window is taken (S_OK) and reaches the plug-in twice, once as a
// system key and once as a plain key; the same message for another window, or a key pressed
// without Alt, is not taken.
TEST_F(PluginHostTest, AltKeysReachThePlayerTwice) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  if (!MakeParent()) GTEST_SKIP() << "windows need a display (run under xvfb-run)";
  ASSERT_EQ(S_OK, holder().AttachWindow(parent));
  HWND child = holder().Window().Handle();
  struct Case {
    const char* name;
    HWND target;
    UINT message;
    HRESULT result;
    std::vector<std::string> keys;
  } cases[] = {
      {"Alt+X down", child, WM_SYSKEYDOWN, S_OK, {"key msg=0x104 key=88", "key msg=0x100 key=88"}},
      {"Alt+X up", child, WM_SYSKEYUP, S_OK, {"key msg=0x105 key=88", "key msg=0x101 key=88"}},
      {"Alt+X to another window", parent, WM_SYSKEYDOWN, E_FAIL, {}},
      {"plain key", child, WM_KEYDOWN, E_FAIL, {}},
  };
  for (const Case& c : cases) {
    ClearLog();
    MSG m{};
    m.hwnd = c.target;
    m.message = c.message;
    m.wParam = 'X';
    // Bit 29 of lParam marks Alt as held and the low word is a repeat count of 1.
    m.lParam = 0x20000001;
    EXPECT_EQ(c.result, holder().PreTranslateMessage(&m)) << c.name;
    EXPECT_EQ(c.keys, Lines({"key"})) << c.name;
  }
  // Removes any messages the dispatch posted, so none leaks into later tests.
  MSG drain;
  while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// ---- streams ----

TEST_F(PluginHostTest, FileStreamIsWrittenInChunks) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  // With 2500 bytes and a plug-in that takes 1000 per write, the host offers 2500, 1500 and 500
  // bytes at offsets 0, 1000 and 2000, then ends the stream and notifies with the caller's
  // pointer.
  std::string bytes = Pattern(2500);
  loader.files["movies/level1.swf"] = bytes;
  fake->writeAnswer = 1000;
  int notify = 0;
  ClearLog();
  Request("movies/level1.swf", &notify);
  // Nothing is delivered inside geturlnotify itself; the log stays empty until Deliver.
  EXPECT_TRUE(Lines().empty()) << "nothing is delivered inside geturlnotify";
  Deliver();
  char ptr[32];
  // Pointers print differently between runtimes, so the expected text is built with the same %p
  // format.
  std::snprintf(ptr, sizeof(ptr), "%p", static_cast<void*>(&notify));
  std::string url = Base() + "movies/level1.swf";
  EXPECT_EQ((std::vector<std::string>{
                "newstream type=application/x-shockwave-flash url=" + url +
                    " seekable=1 end=0 lastmod=2921054887 notify=" + ptr + " stype=1",
                "write offset=0 len=2500 first=" + std::to_string(static_cast<unsigned char>(bytes[0])),
                "write offset=1000 len=1500 first=" + std::to_string(static_cast<unsigned char>(bytes[1000])),
                "write offset=2000 len=500 first=" + std::to_string(static_cast<unsigned char>(bytes[2000])),
                "destroystream reason=0 end=2500 url=" + url,
                std::string("urlnotify url=movies/level1.swf reason=0 notify=") + ptr,
            }),
            Lines({"newstream", "write", "destroystream", "urlnotify"}));
  EXPECT_EQ(0, std::memcmp(fake->received, bytes.data(), bytes.size()));
  // The loader is asked once, with the name relative to the base and without a default package.
  EXPECT_EQ(std::vector<std::string>{"movies/level1.swf"}, loader.asked);
  EXPECT_FALSE(loader.defaultPackageGiven);
  EXPECT_EQ(&holder(), fake->lastBrowserData);
}

// Guards against a stream reading a stored entry's bytes after they are unmapped: the instance
// reset and the loader (with its mapped packages) gone while the plug-in still takes the entry.
TEST_F(PluginHostTest, AStreamReadsItsEntryAfterAResetAndWithItsPackageGone) {
  // Builds a package holding one 8192-byte entry and writes it to a fresh folder, so the real
  // CFileLoader maps it.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "stream_kept_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string bytes = Pattern(static_cast<int>(sizeof(fake->received)));
  std::vector<unsigned char> package;
  std::string error;
  ASSERT_TRUE(BuildPackage({{"level.bin", std::vector<unsigned char>(bytes.begin(), bytes.end())}}, false,
                           kDefaultContentKey, &package, &error));
  FILE* f = std::fopen((folder + "data.pak").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(package.data(), 1, package.size(), f);
  std::fclose(f);

  // Carries what the write hook needs: the holder, the loader it may destroy, and a count of every
  // write.
  struct During {
    CFlashHolder* holder;
    std::unique_ptr<CFileLoader> loader;
    int writes;
  } during{&holder(), std::make_unique<CFileLoader>(folder.c_str()), 0};
  holder().SetFileLoader(during.loader.get());
  ASSERT_EQ(S_OK, holder().CreateInstance());
  fake->writeAnswer = 1000;
  fake->duringWriteContext = &during;
  fake->duringWrite = [](void* context) {
    During* d = static_cast<During*>(context);
    // Acts only on the second write, when the stream is already in the middle of the entry.
    if (d->writes++ != 1) return;
    d->holder->ResetInstance();
    d->holder->SetFileLoader(nullptr);
    d->loader.reset();  // unmaps every package it has open
  };
  int notify = 0;
  ClearLog();
  Request("level.bin", &notify);
  Deliver();
  fake->duringWrite = nullptr;
  holder().SetFileLoader(&loader);
  EXPECT_EQ(nullptr, during.loader);
  // 8192 bytes at 1000 per write take nine writes (eight full chunks and one of 192), so the
  // stream ran to its end after the loader was gone.
  EXPECT_EQ(9, during.writes);
  EXPECT_EQ(0, std::memcmp(fake->received, bytes.data(), bytes.size()));
  EXPECT_EQ(1u, Lines({"destroystream reason=0 end=8192"}).size());
  DeleteFileA((folder + "data.pak").c_str());
  RemoveDirectoryA(folder.c_str());
}

// A negative answer ends the stream after one write, and zero answers end it after kMaxZeroWrites
// attempts; both still close with reason 0, the full end and the notification.
TEST_F(PluginHostTest, WriteAnswersThatStopTheStream) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["f.bin"] = Pattern(2500);
  struct Case {
    const char* name;
    int answer;
    size_t writes;
  } cases[] = {
      {"negative ends at once", -1, 1},
      {"zero answers end after the limit", 0, kMaxZeroWrites},
  };
  for (const Case& c : cases) {
    fake->writeAnswer = c.answer;
    ClearLog();
    Request("f.bin");
    Deliver();
    EXPECT_EQ(c.writes, Lines({"write "}).size()) << c.name;
    auto tail = Lines({"destroystream", "urlnotify"});
    ASSERT_EQ(2u, tail.size()) << c.name;
    EXPECT_EQ(0u, tail[0].find("destroystream reason=0 end=2500")) << c.name;
    EXPECT_EQ(0u, tail[1].find("urlnotify url=f.bin reason=0")) << c.name;
  }
}

TEST_F(PluginHostTest, MissingFileIsAnEmptyStream) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  ClearLog();
  Request("nothere.xml");
  Deliver();
  auto lines = Lines({"newstream", "write", "destroystream", "urlnotify"});
  // A missing file gives newstream, destroystream with end 0 and urlnotify, with no write in
  // between.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(0u, lines[1].find("destroystream reason=0 end=0"));
  EXPECT_EQ(0u, lines[2].find("urlnotify url=nothere.xml reason=0"));
}

TEST_F(PluginHostTest, EncodedSpacesAreDecodedForTheLoaderOnly) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["my file.xml"] = "x";
  ClearLog();
  Request("my%20file.xml");
  Deliver();
  // The loader gets the decoded name while the plug-in's stream URL keeps "%20".
  EXPECT_EQ(std::vector<std::string>{"my file.xml"}, loader.asked);
  auto lines = Lines({"newstream"});
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("url=" + Base() + "my%20file.xml "));
}

TEST_F(PluginHostTest, UniqueRequestIsAnsweredFromMemory) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  ClearLog();
  Request(kUniqueRequest);
  Deliver();
  // The unique request is answered from memory with this text, as a non-seekable text/html stream,
  // without asking the loader.
  std::string want = Base() + "default.html__flashplugin_unique__";
  auto lines = Lines({"newstream", "write"});
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(0u, lines[0].find("newstream type=text/html url=" + Base() + kUniqueRequest + " seekable=0"));
  EXPECT_EQ(0u, lines[1].find("write offset=0 len=" + std::to_string(want.size())));
  EXPECT_EQ(0, std::memcmp(fake->received, want.data(), want.size()));
  EXPECT_TRUE(loader.asked.empty());
}

TEST_F(PluginHostTest, PreRegisteredDocumentsAreServedOnceUnlessKept) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  // RegisterDocument is not supported; documents are supplied through PreRegisterDocument.
  EXPECT_EQ(E_NOTIMPL, holder().RegisterDocument(0, "<a/>", 4, "doc.xml"));
  holder().PreRegisterDocument("Once.xml", reinterpret_cast<const unsigned char*>("<o/>"), 4, false);
  holder().PreRegisterDocument("kept.xml", reinterpret_cast<const unsigned char*>("<k/>"), 4, true);
  loader.files["once.xml"] = "from disk";
  ClearLog();
  // Names match without regard to case: "Once.xml" answers the first request only and then the
  // loader serves "once.xml", while "kept.xml" answers every request.
  for (const char* url : {"once.xml", "once.xml", "KEPT.xml", "kept.xml"}) Request(url);
  Deliver();
  auto types = Lines({"newstream"});
  ASSERT_EQ(4u, types.size());
  EXPECT_EQ(0u, types[0].find("newstream type=xml/html"));
  EXPECT_EQ(0u, types[1].find("newstream type=application/x-shockwave-flash"));
  EXPECT_EQ(0u, types[2].find("newstream type=xml/html"));
  EXPECT_EQ(0u, types[3].find("newstream type=xml/html"));
  // Only the second "once.xml" request reaches the loader.
  EXPECT_EQ(std::vector<std::string>{"once.xml"}, loader.asked);
}

// Regression: work queued during a pass was served in the same pass, so a movie that requested
// again from every notification kept the loop from ever running anything else.
TEST_F(PluginHostTest, QueuedWorkIsDeliveredInOrderAndWorkQueuedMeanwhileInTheNextPass) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["one"] = "1";
  loader.files["two"] = "2";
  loader.files["three"] = "3";
  Request("one");
  // FakeFsCommand asks the host for the peer of lastInstance, so that field is set first.
  fake->lastInstance = instance();
  using FsCommand = void (*)(const char*, const char*);
  auto fs = reinterpret_cast<FsCommand>(
      reinterpret_cast<void*>(GetProcAddress(holder().Library().Module(), "FakeFsCommand")));
  ASSERT_NE(nullptr, fs);
  fs("cmd", "arg");
  Request("two");
  // "three" is queued from inside the fscommand delivery, so it must wait for the next pass.
  sink.during = [&] { Request("three"); };  // queued while the queue is being delivered
  EXPECT_TRUE(sink.calls.empty()) << "fscommands wait for the main loop";
  ClearLog();
  Deliver();
  char none[32];
  // Null pointers print differently between runtimes, so the expected text is built with the same
  // format.
  std::snprintf(none, sizeof(none), "%p", static_cast<void*>(nullptr));
  std::string tail = std::string(" reason=0 notify=") + none;
  EXPECT_EQ((std::vector<std::string>{"urlnotify url=one" + tail, "urlnotify url=two" + tail}), Lines({"urlnotify"}));
  ASSERT_EQ(1u, sink.calls.size());
  EXPECT_EQ(L"cmd", sink.calls[0].first);
  EXPECT_EQ(L"arg", sink.calls[0].second);
  // The first pass delivers "one", the fscommand and "two" in the order they were queued.
  EXPECT_EQ(1u, holder().PluginInstance().Queued()) << "queued during the pass: waits for the next one";
  sink.during = nullptr;
  Deliver();
  EXPECT_EQ(
      (std::vector<std::string>{"urlnotify url=one" + tail, "urlnotify url=two" + tail, "urlnotify url=three" + tail}),
      Lines({"urlnotify"}));
  EXPECT_EQ(0u, holder().PluginInstance().Queued());
}

TEST_F(PluginHostTest, QueueWaitsForThePeer) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  // With no peer, a pass delivers nothing and the request stays queued until the peer returns.
  holder().SetPeer(nullptr);
  Request("x");
  ClearLog();
  Deliver();
  EXPECT_EQ(1u, holder().PluginInstance().Queued());
  holder().SetPeer();
  Deliver();
  EXPECT_EQ(0u, holder().PluginInstance().Queued());
}

TEST_F(PluginHostTest, OpenMovieDeliversAtOnceWithoutNotification) {
  // A null movie is refused before anything else happens.
  EXPECT_EQ(E_INVALIDARG, holder().OpenMovie(nullptr));
  loader.files["game/main.swf"] = Pattern(10);
  ClearLog();
  ASSERT_EQ(S_OK, holder().OpenMovie("game/main.swf"));
  EXPECT_EQ(1u, Lines({"newp"}).size()) << "the instance is created first";
  auto lines = Lines({"newstream", "write", "destroystream", "urlnotify"});
  // The movie is delivered within OpenMovie itself, without a notification afterwards.
  ASSERT_EQ(3u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("url=" + Base() + "game/main.swf "));
  EXPECT_EQ(0u, lines[1].find("write offset=0 len=10"));
  EXPECT_EQ(0u, lines[2].find("destroystream reason=0 end=10"));
}

TEST_F(PluginHostTest, TargetedRequestsOpenTheShell) {
  char dir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, dir);
  struct Case {
    // A targeted request goes to the shell instead of the queue: an absolute URL as given, a
    // relative one as a file URL under the current directory.
    const char* url;
    std::string link;
  } cases[] = {
      {"http://example.org/page", "http://example.org/page"},
      {"help.html", std::string("file:///") + dir + "/help.html"},
  };
  for (const Case& c : cases) {
    shell.links.clear();
    EXPECT_EQ(NPERR_NO_ERROR, browser()->geturlnotify(instance(), c.url, "_blank", nullptr)) << c.url;
    EXPECT_EQ(std::vector<std::string>{c.link}, shell.links) << c.url;
    EXPECT_EQ(0u, holder().PluginInstance().Queued()) << c.url;
  }
  // An empty target is no target: a stream.
  EXPECT_EQ(NPERR_NO_ERROR, browser()->geturlnotify(instance(), "x.xml", "", nullptr));
  EXPECT_EQ(1u, holder().PluginInstance().Queued());
}

// ---- browser table ----

TEST_F(PluginHostTest, BrowserTableAnswers) {
  NPNetscapeFuncs* b = browser();
  // The table's size and version are the ones NP_Initialize logged; geturl is refused with
  // NPERR_NO_DATA.
  EXPECT_EQ(172, b->size);
  EXPECT_EQ(22, b->version);
  EXPECT_EQ(NPERR_NO_DATA, b->geturl(instance(), "x", nullptr));
  EXPECT_STREQ("Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3",
               b->uagent(instance()));
  EXPECT_EQ(TheJriEnvironment().Handle(), b->getJavaEnv());
  EXPECT_EQ(&holder(), b->getJavaPeer(instance()));
  const char* name = "someName";
  // String identifiers are the given name pointers themselves, and utf8fromidentifier returns a
  // separate copy that is released with memfree.
  NPIdentifier id = b->getstringidentifier(name);
  EXPECT_EQ(name, id);
  NPUTF8* copy = b->utf8fromidentifier(id);
  EXPECT_STREQ(name, copy);
  EXPECT_NE(name, copy);
  b->memfree(copy);
  // The browser's own script object has no methods and no default call.
  EXPECT_FALSE(b->hasmethod(instance(), nullptr, id));
  EXPECT_FALSE(b->invokeDefault(instance(), nullptr, nullptr, 0, nullptr));
}

TEST_F(PluginHostTest, WindowObjectsAreNewEachTimeAndCounted) {
  NPObject* a = nullptr;
  NPObject* b = nullptr;
  // Each request for the window object makes a new object with a single reference; retain and
  // release change that count by one.
  EXPECT_EQ(NPERR_NO_ERROR, browser()->getvalue(instance(), NPNVWindowNPObject, &a));
  EXPECT_EQ(NPERR_NO_ERROR, browser()->getvalue(instance(), NPNVWindowNPObject, &b));
  ASSERT_NE(nullptr, a);
  EXPECT_NE(a, b);
  EXPECT_EQ(1u, a->referenceCount);
  EXPECT_EQ(WindowObjectClass(), a->_class);
  EXPECT_EQ(a, browser()->retainobject(a));
  EXPECT_EQ(2u, a->referenceCount);
  browser()->releaseobject(a);
  EXPECT_EQ(1u, a->referenceCount);
  browser()->releaseobject(a);
  browser()->releaseobject(b);
  void* untouched = reinterpret_cast<void*>(0x1234);
  // The plug-in element is not supplied: the call succeeds but leaves the output untouched.
  EXPECT_EQ(NPERR_NO_ERROR, browser()->getvalue(instance(), NPNVPluginElementNPObject, &untouched));
  EXPECT_EQ(reinterpret_cast<void*>(0x1234), untouched);
}

int g_deallocated = 0;
// Starts at 7 so a test can tell whether the host set the count itself.
NPObject* CountedAllocate(NPP, NPClass* c) { return new NPObject{c, 7}; }
// Counts deallocations so a release can be seen reaching the class.
void CountedDeallocate(NPObject* o) {
  ++g_deallocated;
  delete o;
}

TEST_F(PluginHostTest, CreateAndReleaseUseTheClass) {
  NPClass counted{3, &CountedAllocate, &CountedDeallocate};
  // A null instance or a null class yields no object.
  EXPECT_EQ(nullptr, browser()->createobject(nullptr, &counted));
  EXPECT_EQ(nullptr, browser()->createobject(instance(), nullptr));
  NPObject* o = browser()->createobject(instance(), &counted);
  ASSERT_NE(nullptr, o);
  EXPECT_EQ(7u, o->referenceCount) << "the host sets no field of the new object";
  // Set to 1 so the single release below reaches zero and calls the class's deallocate.
  o->referenceCount = 1;
  g_deallocated = 0;
  NPVariant v{};
  v.type = NPVariantType_Object;
  v.value.objectValue = o;
  browser()->releasevariantvalue(&v);
  EXPECT_EQ(1, g_deallocated);
  NPVariant s = StringVariant("host-owned");
  // Releasing a string variant leaves its characters alone; the caller still owns them.
  browser()->releasevariantvalue(&s);  // strings are never freed here
  EXPECT_STREQ("host-owned", s.value.stringValue.UTF8Characters);
}

// ---- scripting ----

TEST_F(PluginHostTest, GetPropertyAnswersLocationAndTop) {
  // "location" and "top" each give a new object with one reference on every call; other names such
  // as "document" are refused.
  for (const char* name : {"location", "top"}) {
    NPVariant a{}, b{};
    ASSERT_TRUE(browser()->getproperty(instance(), nullptr, const_cast<char*>(name), &a)) << name;
    ASSERT_TRUE(browser()->getproperty(instance(), nullptr, const_cast<char*>(name), &b)) << name;
    EXPECT_EQ(NPVariantType_Object, a.type) << name;
    EXPECT_NE(a.value.objectValue, b.value.objectValue) << name;
    EXPECT_EQ(1u, a.value.objectValue->referenceCount) << name;
    browser()->releaseobject(a.value.objectValue);
    browser()->releaseobject(b.value.objectValue);
  }
  NPVariant r{};
  EXPECT_FALSE(browser()->getproperty(instance(), nullptr, const_cast<char*>("document"), &r));
}

TEST_F(PluginHostTest, InvokeRunsDoFSCommandAndAnswersToString) {
  NPVariant args[2] = {StringVariant("SAVE"), StringVariant("slot1")};
  NPVariant result{};
  // Marked Int32 to show the call leaves the result as it was.
  result.type = NPVariantType_Int32;
  EXPECT_TRUE(browser()->invoke(instance(), nullptr, const_cast<char*>("test_DoFSCommand"), args, 2, &result));
  EXPECT_EQ(NPVariantType_Int32, result.type) << "the result is left untouched";
  NPVariant oneArg[1] = {};
  oneArg[0].type = NPVariantType_Int32;  // not a string: empty
  // A non-string argument, or one that is missing, is passed on as an empty string.
  EXPECT_TRUE(browser()->invoke(instance(), nullptr, const_cast<char*>("test_DoFSCommand"), oneArg, 1, &result));
  ASSERT_EQ(2u, sink.calls.size());
  EXPECT_EQ(std::make_pair(std::wstring(L"SAVE"), std::wstring(L"slot1")), sink.calls[0]);
  EXPECT_EQ(std::make_pair(std::wstring(), std::wstring()), sink.calls[1]);

  // toString answers the page URL, and an unknown method succeeds without reaching the sink.
  ASSERT_TRUE(browser()->invoke(instance(), nullptr, const_cast<char*>("toString"), nullptr, 0, &result));
  ASSERT_EQ(NPVariantType_String, result.type);
  EXPECT_EQ(Base() + "default.html",
            std::string(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length));
  EXPECT_TRUE(browser()->invoke(instance(), nullptr, const_cast<char*>("other"), nullptr, 0, &result));
  EXPECT_EQ(2u, sink.calls.size());
}

// Regression: a command that restarts the movie (RLCR, EXEC with a movie statement) destroyed and
// recreated the instance while the plug-in was still inside its evaluate call.
TEST_F(PluginHostTest, ResetAskedForInsideAPluginCallWaitsForTheLoop) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["next.mov"] = "movie";
  holder().SetCallbackName(L"onResult");
  // The generation increases by one each time the instance is recreated, so it shows whether that
  // happened inside the call.
  const unsigned before = holder().PluginInstance().Generation();
  // Runs inside the plug-in's evaluate call: a reset, a new size, a movie to open and a result,
  // all asked for while the plug-in is still on the stack.
  sink.during = [&] {
    holder().ResetInstance();
    holder().SetMovieSize(320, 200);
    holder().OpenMovie("next.mov");
    holder().AddResultA("", "done");
  };
  ClearLog();
  Evaluate("try { __flash__toXML(RLCR(null)) ; } catch (e) { }");
  EXPECT_TRUE(holder().ResetPending());
  EXPECT_EQ(before, holder().PluginInstance().Generation()) << "no instance destroyed or made inside the call";
  EXPECT_TRUE(Lines({"destroy save", "newp", "newstream"}).empty());
  EXPECT_EQ(1u, Lines({"invoke"}).size()) << "the result callback still reaches the instance that asked";
  sink.during = nullptr;
  ClearLog();
  Deliver();
  EXPECT_FALSE(holder().ResetPending());
  // The loop performs the reset after the call has ended: the old instance is destroyed, a new one
  // is made and the waiting movie is opened on it.
  EXPECT_EQ(before + 1, holder().PluginInstance().Generation());
  std::vector<std::string> order = Lines({"destroy save", "newp", "newstream"});
  ASSERT_EQ(3u, order.size()) << ::testing::PrintToString(order);
  EXPECT_EQ(0u, order[0].find("destroy"));
  EXPECT_EQ(0u, order[1].find("newp"));
  EXPECT_EQ(0u, order[2].find("newstream")) << "the movie that waited is opened on the new instance";
}

// Regression: a close dispatched inside the plug-in's own call (a command whose modal loop runs the
// window's messages) freed the plug-in's library and destroyed its instance under that call.
TEST_F(PluginHostTest, UnloadAskedForInsideAPluginCallWaitsForTheCallToEnd) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  HMODULE during = nullptr;
  // Inside the plug-in's call, the unload is only marked as pending, and the library and instance
  // stay.
  sink.during = [&] {
    UnloadPlugin(holder());
    during = holder().Library().Module();
  };
  ClearLog();
  Evaluate("try { __flash__toXML(QUIT(null)) ; } catch (e) { }");
  sink.during = nullptr;
  EXPECT_NE(nullptr, during) << "the library stays while the call runs";
  EXPECT_TRUE(Lines({"destroy save"}).empty()) << "and so does the instance";
  EXPECT_TRUE(holder().UnloadPending());
  // Called from outside any call, the pending unload completes and clears the module and peer.
  UnloadPlugin(holder());  // from outside any call: the unload is done
  EXPECT_FALSE(holder().UnloadPending());
  EXPECT_EQ(nullptr, holder().Library().Module());
  EXPECT_EQ(nullptr, holder().Peer());
}

// Regression: SINPUT's pump (inside a plug-in call) delivered queued streams and fscommands while
// the plug-in was still on the stack.
TEST_F(PluginHostTest, NoDeliveryWhileThePluginIsInsideACall) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  loader.files["later"] = "x";
  Request("later");
  // Delivering from inside the command delivers nothing; the request stays queued until the call
  // has ended.
  sink.during = [&] { Deliver(); };  // a pump inside the command
  ClearLog();
  Evaluate("try { __flash__toXML(SINPUT(\"ON\")) ; } catch (e) { }");
  EXPECT_TRUE(Lines({"urlnotify"}).empty());
  EXPECT_EQ(1u, holder().PluginInstance().Queued());
  sink.during = nullptr;
  Deliver();
  EXPECT_EQ(1u, Lines({"urlnotify"}).size());
}

// Regression: the scriptable object was never released, so each reset leaked a reference.
TEST_F(PluginHostTest, ResetReleasesTheScriptableObject) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  NPObject* scriptable = holder().PluginInstance().Scriptable();
  ASSERT_NE(nullptr, scriptable);
  // The static scriptable object's count must be the same after a reset: the host releases the old
  // reference and GetValue adds a new one.
  const uint32_t count = scriptable->referenceCount;
  ASSERT_EQ(S_OK, holder().ResetInstance());
  EXPECT_EQ(scriptable, holder().PluginInstance().Scriptable());
  EXPECT_EQ(count, scriptable->referenceCount) << "released once, taken once";
}

TEST_F(PluginHostTest, EvaluateRunsTheCommandAndCallsTheCallback) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  // Each case gives the callback name, the script, the answers the command adds, the fscommand
  // expected, and the XML expected in the movie call (null when no call should be made).
  struct Case {
    const char* name;
    const wchar_t* callback;
    const char* script;
    std::vector<const wchar_t*> results;
    std::wstring command, argument;
    const char* xml;  // null: no call into the movie
  } cases[] = {
      {"one result",
       L"onResult",
       "try { __flash__toXML(GHS(\"scores\")) ; } catch (e) { \"<undefined/>\"; }",
       {L"r<1>"},
       L"GHS",
       L"scores",
       "<invoke name=\"onResult\" returntype=\"string\"><arguments><string>r&lt;1&gt;</string></arguments></invoke>"},
      {"no result",
       L"onResult",
       "try { __flash__toXML(PING(null)) ; } catch (e) { }",
       {},
       L"PING",
       L"",
       "<invoke name=\"onResult\" returntype=\"string\"><arguments><string>0</string></arguments></invoke>"},
      {"two results",
       L"cb",
       "try { __flash__toXML(F(1)) ; } catch (e) { }",
       {L"a", L"b"},
       L"F",
       L"1",
       "<invoke name=\"cb\" returntype=\"string\"><arguments><string>a</string><string>b</string></arguments>"
       "</invoke>"},
      {"escapes",
       L"cb",
       "try { __flash__toXML(F('a\\nb')) ; } catch (e) { }",
       {},
       L"F",
       L"a\nb",
       "<invoke name=\"cb\" returntype=\"string\"><arguments><string>0</string></arguments></invoke>"},
      {"no callback", L"", "try { __flash__toXML(F(1)) ; } catch (e) { }", {L"a"}, L"F", L"1", nullptr},
  };
  for (const Case& c : cases) {
    holder().SetCallbackName(c.callback);
    // A result left from before must be cleared by the call, so it never appears in the callback.
    holder().AddResultW(nullptr, L"stale");  // cleared by the call
    sink.calls.clear();
    sink.during = [&] {
      for (const wchar_t* r : c.results) holder().AddResultW(L"ignored", r);
    };
    ClearLog();
    // Evaluate answers false in every case; the command still reaches the sink once, and the
    // answers, escaped as XML, reach the movie through CallFunction.
    EXPECT_FALSE(Evaluate(c.script)) << c.name;
    ASSERT_EQ(1u, sink.calls.size()) << c.name;
    EXPECT_EQ(c.command, sink.calls[0].first) << c.name;
    EXPECT_EQ(c.argument, sink.calls[0].second) << c.name;
    auto calls = Lines({"invoke"});
    if (c.xml) {
      EXPECT_EQ(std::vector<std::string>{"hasMethod CallFunction"}, Lines({"hasMethod"})) << c.name;
      ASSERT_EQ(1u, calls.size()) << c.name;
      EXPECT_EQ(0u, calls[0].find("invoke CallFunction count=1 type=5")) << c.name;
      EXPECT_STREQ(c.xml, fake->lastInvokeXml) << c.name;
    } else {
      EXPECT_TRUE(calls.empty()) << c.name;
    }
  }
  sink.calls.clear();
  // A script that is not a command reaches no sink.
  EXPECT_FALSE(Evaluate("alert(1)"));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(PluginHostTest, ScriptTextCrossesBytePerUnit) {
  // The movie relies on this conversion: UTF-8 bytes arrive as one code unit each.
  EXPECT_FALSE(Evaluate("try { __flash__toXML(F(\"\xC3\xA9\")) ; } catch (e) { }"));
  ASSERT_EQ(1u, sink.calls.size());
  EXPECT_EQ(std::wstring({wchar_t(0xC3), wchar_t(0xA9)}), sink.calls[0].second);
}

TEST_F(PluginHostTest, CallFunctionBuildsXmlAndReturnsTheAnswer) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  // Strings, VT_INT and VT_UINT become arguments; VT_I4 is skipped; an apostrophe becomes &apos;,
  // and the "&amp;" already in the input arrives unchanged.
  Value args[5];
  args[0].SetWide(L"it's");
  args[1].SetInt(9);  // VT_I4: skipped
  args[2].vt = VT_INT;
  args[2].intVal = -5;
  args[3].vt = VT_UINT;
  args[3].uintVal = 7;
  args[4].SetWide(L"a&amp;b");
  fake->callFunctionText = "answer";
  Value result;
  EXPECT_EQ(S_OK, holder().CallFunction(L"fn", args, 5, &result));
  EXPECT_STREQ(
      "<invoke name=\"fn\" returntype=\"string\"><arguments><string>it&apos;s</string>"
      "<number>-5</number><number>7</number><string>a&amp;b</string></arguments></invoke>",
      fake->lastInvokeXml);
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_STREQ(L"answer", result.bstrVal);

  // When the plug-in answers false, CallFunction fails even with no arguments and no result
  // variant.
  fake->callFunctionAnswer = false;
  EXPECT_EQ(E_FAIL, holder().CallFunction(L"fn", nullptr, 0, nullptr));
}

TEST_F(PluginHostTest, ResultsAreKeptAsText) {
  holder().ClearPendingResults();
  // Answers are added inside the command, where they are kept; both narrow and wide answers are
  // stored as BSTR text in order.
  sink.during = [&] {
    holder().AddResultA("n", "narrow");
    holder().AddResultW(nullptr, L"wide");
    ASSERT_EQ(2u, holder().ResultCallback().Answers().size());
    EXPECT_STREQ(L"narrow", holder().ResultCallback().Answers()[0].bstrVal);
    EXPECT_STREQ(L"wide", holder().ResultCallback().Answers()[1].bstrVal);
  };
  Evaluate("try { __flash__toXML(F(1)) ; } catch (e) { }");
  sink.during = nullptr;
  holder().ClearPendingResults();
}

// Guards against answers piling up that no callback can carry (a game polling through fscommand
// grew by megabytes a second): only an ExternalInterface call's callback delivers answers, and each
// call clears them first, so answers made on any other route are not kept.
TEST_F(PluginHostTest, AnswersNoCallbackCanCarryAreNotKept) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  holder().SetCallbackName(L"onResult");
  // Each route runs a command while the sink adds an answer; afterwards no answer may remain in
  // the callback.
  struct Route {
    const char* name;
    std::function<void()> send;
  } routes[] = {
      {"fscommand through the peer",
       [&] {
         holder().QueueNotification(std::make_unique<CFSCommandMessage>(CSmallStrW(L"GS|a|1"), CSmallStrW(L"r")));
         Deliver();
       }},
      {"test_DoFSCommand",
       [&] {
         NPVariant args[2] = {StringVariant("GS|a|1"), StringVariant("r")};
         NPVariant result{};
         browser()->invoke(instance(), nullptr, const_cast<char*>("test_DoFSCommand"), args, 2, &result);
       }},
      {"no command at all (a notification, a timer)", [&] { holder().AddResultW(L"focus", L"answer"); }},
      {"an ExternalInterface call's command, once its callback has carried the answer",
       [&] { Evaluate("try { __flash__toXML(GS(\"a\")) ; } catch (e) { }"); }},
  };
  for (const Route& r : routes) {
    sink.calls.clear();
    sink.during = [&] { holder().AddResultW(L"r", L"answer"); };
    r.send();
    EXPECT_TRUE(holder().ResultCallback().Answers().empty()) << r.name;
  }
  sink.during = nullptr;
  // What an ExternalInterface call's command answers still reaches the movie.
  sink.during = [&] { holder().AddResultW(L"r", L"answer"); };
  Evaluate("try { __flash__toXML(GS(\"a\")) ; } catch (e) { }");
  sink.during = nullptr;
  EXPECT_STREQ(
      "<invoke name=\"onResult\" returntype=\"string\"><arguments><string>answer</string></arguments></invoke>",
      fake->lastInvokeXml);
}

// Guards against pending results without a bound: the newest are kept, the oldest go first.
TEST_F(PluginHostTest, PendingResultsKeepTheNewestWithinTheirBounds) {
  holder().SetCallbackName(L"");
  const size_t most = CResultCallback::kMaxAnswers;
  // Three answers of this length exceed kMaxCharacters together, but two do not.
  const std::wstring third(CResultCallback::kMaxCharacters / 3 + 1, L'x');
  struct Case {
    const char* shape;
    std::function<void()> add;
    size_t kept;
    std::wstring oldest;
  } cases[] = {
      {"more answers than the count",
       [&] {
         // kMaxAnswers + 2 answers keep the newest kMaxAnswers, so "0" and "1" are dropped and "2"
         // becomes the oldest.
         for (size_t i = 0; i < most + 2; ++i) holder().AddResultW(nullptr, std::to_wstring(i).c_str());
       },
       most, L"2"},
      {"more characters than the bound",
       [&] {
         holder().AddResultW(nullptr, L"first");
         // "first" and then the oldest long answer are dropped, leaving two long answers.
         for (int i = 0; i < 3; ++i) EXPECT_EQ(S_OK, holder().AddResultW(nullptr, third.c_str()));
       },
       2, third},
      {"one answer longer than the whole bound",
       [&] {
         holder().AddResultA(nullptr, "kept");
         std::string huge(CResultCallback::kMaxCharacters + 1, 'y');
         // An answer larger than the whole bound is refused with E_OUTOFMEMORY, and the earlier
         // answer stays.
         EXPECT_EQ(E_OUTOFMEMORY, holder().AddResultA(nullptr, huge.c_str()));
       },
       1, L"kept"},
  };
  for (const Case& c : cases) {
    size_t kept = 0;
    std::wstring oldest;
    // The count is read inside the command, since answers are cleared once the call ends.
    sink.during = [&] {
      c.add();
      kept = holder().ResultCallback().Answers().size();
      if (kept) oldest = holder().ResultCallback().Answers().front().bstrVal;
    };
    Evaluate("try { __flash__toXML(F(1)) ; } catch (e) { }");
    EXPECT_EQ(c.kept, kept) << c.shape;
    EXPECT_TRUE(c.oldest == oldest) << c.shape;
  }
  sink.during = nullptr;
}

// Guards against a callback skipped when it cannot be made (memory ran out in the command, answers
// too large to carry): the movie waited for ever. It hears back with "0", as for no answer.
TEST_F(PluginHostTest, TheCallbackComesWhenTheAnswerCannotBeMade) {
  ASSERT_EQ(S_OK, holder().CreateInstance());
  holder().SetCallbackName(L"onResult");
  // Each quote becomes six characters in the callback's text.
  const std::wstring quotes(CFlashHolder::kMaxCallbackCharacters / 6 + 1, L'"');
  struct Case {
    const char* shape;
    std::function<void()> during;
  } cases[] = {
      {"memory runs out in the command", [] { throw std::bad_alloc(); }},
      {"the command's answer makes a callback too long",
       [&] { ASSERT_EQ(S_OK, holder().AddResultW(nullptr, quotes.c_str())); }},
  };
  for (const Case& c : cases) {
    sink.during = c.during;
    ClearLog();
    fake->lastInvokeXml[0] = 0;
    // In both cases the movie gets one call carrying "0", the same as when there is no answer.
    EXPECT_FALSE(Evaluate("try { __flash__toXML(GS(\"a\")) ; } catch (e) { }")) << c.shape;
    EXPECT_EQ(1u, Lines({"invoke"}).size()) << c.shape;
    EXPECT_STREQ("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>0</string></arguments></invoke>",
                 fake->lastInvokeXml)
        << c.shape;
  }
  sink.during = nullptr;
}

TEST_F(PluginHostTest, VariablesAndLayersGoThroughTheStubs) {
  CSmallStr out("old");
  // A null name or a null output is refused with E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, holder().GetVariableA(nullptr, &out));
  EXPECT_EQ(E_INVALIDARG, holder().GetVariableA("x", nullptr));
  std::snprintf(fake->getVariableText, sizeof(fake->getVariableText), "%s", "score=12");
  fake->getVariableMode = 0;
  EXPECT_EQ(S_OK, holder().GetVariableA("_root.score", &out));
  EXPECT_STREQ("score=12", out.Text());
  EXPECT_STREQ("_root.score", fake->lastVariableName);

  CSmallStrW wout;
  // The wide name reaches the stub encoded as UTF-8, and the answer comes back as wide text.
  EXPECT_EQ(S_OK, holder().GetVariableW(L"v\u00e9", &wout));
  EXPECT_STREQ("v\xC3\xA9", fake->lastVariableName) << "names travel as UTF-8";
  EXPECT_STREQ(L"score=12", wout.Text());

  // A null answer (mode 1) and no answer (mode 2) both fail and leave the output as it was.
  for (int mode : {1, 2}) {
    fake->getVariableMode = mode;
    out = "kept";
    EXPECT_EQ(E_FAIL, holder().GetVariableA("x", &out)) << mode;
    EXPECT_STREQ("kept", out.Text()) << mode;
  }

  ClearLog();
  EXPECT_EQ(S_OK, holder().LoadMovie(3, "movies/a.swf"));
  // A null URL never reaches the stub, so only the first call is logged; 12 is the length of
  // "movies/a.swf".
  EXPECT_EQ(S_OK, holder().LoadMovie(1, nullptr));
  char want[128];
  std::snprintf(want, sizeof(want), "LoadMovie peer=%p layer=3 url=movies/a.swf length=12",
                static_cast<void*>(holder().Peer()));
  EXPECT_EQ(std::vector<std::string>{want}, Lines({"LoadMovie"}));
}

TEST_F(PluginHostTest, SimpleHolderOperations) {
  EXPECT_EQ(S_OK, holder().SetFlashVars(L"a=b"));
  EXPECT_EQ(S_OK, holder().SetTag(42));
  EXPECT_EQ(42, holder().Tag());
  HWND w = reinterpret_cast<HWND>(1);
  // With no window attached, the player window comes back null, overwriting the marker value.
  EXPECT_EQ(S_OK, holder().GetPlayerWindow(&w));
  EXPECT_EQ(nullptr, w);
  holder().SetCallbackName(L"onR");
  EXPECT_STREQ("onR", holder().ResultCallback().Name().Text());
}

// ---- Java-style environment ----

TEST(JriEnvironment, TableAndPeerLayout) {
  JriEnvironment& env = TheJriEnvironment();
  void* const* table = *env.Handle();
  // The first kJriReserved slots hold the same marker, entries up to 130 are filled, and 131 and
  // 132 are null.
  for (int i = 0; i < kJriReserved; ++i) EXPECT_EQ(reinterpret_cast<void*>(0x123), table[i]) << i;
  for (int i = kJriReserved; i < 131; ++i) EXPECT_NE(nullptr, table[i]) << i;
  EXPECT_EQ(nullptr, table[131]);
  EXPECT_EQ(nullptr, table[132]);
  // The peer's words: the first points to a zero word, the fourth points back to the peer itself,
  // and the others hold the values checked here.
  JriPeer* peer = env.Peer();
  const uint32_t* words = reinterpret_cast<const uint32_t*>(peer);
  EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(words[0]));
  EXPECT_EQ(0x1234u, words[1]);
  EXPECT_EQ(0u, words[2]);
  EXPECT_EQ(reinterpret_cast<uint32_t>(peer), words[3]);
  EXPECT_EQ(0x2345u, words[4]);

  JriEnv* h = env.Handle();
  auto findClass = reinterpret_cast<JriFindClassFunc>(table[JRI_FindClass]);
  // FindClass answers the peer for any class name; field ids are 1, and the double and long calls
  // answer 0.
  EXPECT_EQ(peer, findClass(h, JRI_FindClass, "X"));
  auto getFieldId = reinterpret_cast<int32_t (*)(JriEnv*, int32_t, void*, const char*, const char*)>(table[48]);
  EXPECT_EQ(1, getFieldId(h, 48, nullptr, "f", "I"));
  auto callDouble = reinterpret_cast<double (*)(JriEnv*, int32_t, void*, int32_t, ...)>(table[45]);
  EXPECT_EQ(0.0, callDouble(h, 45, nullptr, 2));
  auto callLong = reinterpret_cast<int64_t (*)(JriEnv*, int32_t, void*, int32_t, ...)>(table[39]);
  EXPECT_EQ(0, callLong(h, 39, nullptr, 2));
}

TEST(JriEnvironment, MethodIdsAndCalls) {
  JriEnvironment& env = TheJriEnvironment();
  JriEnv* h = env.Handle();
  void* const* table = *h;
  auto getMethodId = reinterpret_cast<JriGetMethodIdFunc>(table[JRI_GetMethodID]);
  // Known methods have fixed ids ("getPeer" with "()I" is 2, fscommand is 3); an unknown name or
  // signature gets a new negative id, one lower each time, starting at -2 or below.
  EXPECT_EQ(2, getMethodId(h, JRI_GetMethodID, nullptr, "getPeer", "()I"));
  EXPECT_EQ(3, getMethodId(h, JRI_GetMethodID, nullptr, JRI_FSCOMMAND_NAME, JRI_FSCOMMAND_SIG));
  int32_t first = getMethodId(h, JRI_GetMethodID, nullptr, "getPeer", "()V");  // signature differs
  EXPECT_LE(first, -2);
  EXPECT_EQ(first - 1, getMethodId(h, JRI_GetMethodID, nullptr, "nothing", "()V"));

  auto callInt = reinterpret_cast<JriCallMethodIntFunc>(table[JRI_CallMethodInt]);
  // Method 2 answers the address of the peer's word2, cut to 32 bits; an unknown id answers 0.
  EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<intptr_t>(&env.Peer()->word2)),
            callInt(h, JRI_CallMethodInt, nullptr, 2));
  EXPECT_EQ(0, callInt(h, JRI_CallMethodInt, nullptr, -7));

  auto newString = reinterpret_cast<JriNewStringUtfFunc>(table[JRI_NewStringUTF]);
  auto chars = reinterpret_cast<JriGetStringUtfCharsFunc>(table[JRI_GetStringUTFChars]);
  // A null string gives null both ways; lengths count bytes, so the two-byte character makes 3.
  EXPECT_EQ(nullptr, newString(h, JRI_NewStringUTF, nullptr, 0));
  EXPECT_EQ(nullptr, chars(h, JRI_GetStringUTFChars, nullptr));
  JriString* s = static_cast<JriString*>(newString(h, JRI_NewStringUTF, "h\xC3\xA9", 3));
  ASSERT_NE(nullptr, s);
  EXPECT_STREQ("h\xC3\xA9", chars(h, JRI_GetStringUTFChars, s));
  EXPECT_EQ(3, s->length);
  FreeJriString(s);
}

TEST(JriEnvironment, FSCommandIsQueuedNotRun) {
  FakeSink sink;
  CFlashHolder h;
  // The CallMethod stub reaches the holder only through the current-holder pointer, which is
  // cleared again at the end.
  SetCurrentHolder(&h);  // the stub finds the holder whose plug-in is loaded
  h.SetNotifySink(&sink);
  JriEnv* env = TheJriEnvironment().Handle();
  auto callMethod = reinterpret_cast<JriCallMethodFunc>((*env)[JRI_CallMethod]);
  // The fscommand is queued as a message instead of being run: the sink sees nothing, and
  // CallMethod returns null.
  EXPECT_EQ(nullptr,
            callMethod(env, JRI_CallMethod, nullptr, 3, NewJriString("x"), NewJriString("QUIT"), NewJriString("now")));
  EXPECT_TRUE(sink.calls.empty());
  ASSERT_EQ(1u, h.PluginInstance().Queued());
  // An unknown method id queues nothing.
  callMethod(env, JRI_CallMethod, nullptr, -99, nullptr);  // no such method: nothing
  EXPECT_EQ(1u, h.PluginInstance().Queued());
  // Drops the queued message so it never runs.
  h.DropNotifications();

  CFSCommandMessage message(CSmallStrW(L"A"), CSmallStrW(L"B"));
  // Executing a message directly is what finally reaches the sink.
  message.Execute(&h);
  ASSERT_EQ(1u, sink.calls.size());
  EXPECT_EQ(L"A", sink.calls[0].first);
  SetCurrentHolder(nullptr);
}

// Regression: a killed player left its read-only plug-in file in the temporary folder for ever.
TEST(LeftoverPluginFiles, OnlyOldIdenticalCopiesGo) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "leftovers_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string image = Pattern(5000);
  // Writes a file with the given contents, optionally backdates it, and then applies the
  // attributes; read-only is set last so the write itself can succeed.
  auto write = [&](const std::string& name, const std::string& bytes, bool old, DWORD attributes) {
    std::string path = folder + name;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (old) {
      FILETIME t = {};
      SYSTEMTIME st = {2020, 1, 3, 1, 12, 0, 0, 0};
      SystemTimeToFileTime(&st, &t);
      SetFileTime(f, &t, &t, &t);
    }
    CloseHandle(f);
    SetFileAttributesA(path.c_str(), attributes);
  };
  std::string other = image;
  // Flipping one bit keeps the size while changing the contents.
  other[4000] ^= 1;
  write("ulma.fl1", image, true, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);  // ours, left behind
  write("ulm2", image, true, FILE_ATTRIBUTE_NORMAL);                                // ours, shorter prefix
  write("ulma.fl3", image, false, FILE_ATTRIBUTE_NORMAL);                           // fresh: maybe being loaded
  write("ulma.fl4", other, true, FILE_ATTRIBUTE_NORMAL);                            // same size, other bytes
  write("ulma.fl5", image + "x", true, FILE_ATTRIBUTE_NORMAL);                      // other size
  write("notes.txt", image, true, FILE_ATTRIBUTE_NORMAL);                           // another name
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  // Only old files whose names start with the prefix and whose contents match the image byte for
  // byte are removed (read-only or hidden ones too), so exactly two go; a fresh copy, other bytes,
  // another size or another name stay.
  EXPECT_EQ(2, RemoveLeftoverPluginFiles(folder.c_str(), bytes, image.size(), 60));
  auto exists = [&](const char* name) {
    return GetFileAttributesA((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  EXPECT_FALSE(exists("ulma.fl1"));
  EXPECT_FALSE(exists("ulm2"));
  for (const char* kept : {"ulma.fl3", "ulma.fl4", "ulma.fl5", "notes.txt"}) {
    EXPECT_TRUE(exists(kept)) << kept;
    DeleteFileA((folder + kept).c_str());
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
