// Drives the real movieruntime.dll through its exports with a fake browser, the way the player does,
// and checks both what it calls back and the trace it writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pluginhost/npapi.h"

namespace {

// SetUp puts this name into MOVIE_TRACE before the library loads, so the runtime traces from
// "init" on; the file is deleted first so ReadTrace sees only the current test's lines.
const char kTracePath[] = "movieruntime_test.trace";
// Relative requests made by the movie resolve against this file's folder, as the expected URLs in
// the tests show.
const char kMovieUrl[] = "http://zentrova.invalid/data.pak/end_of_story/movies/main.mov";

// ---- the fake browser ---------------------------------------------------------------------------
struct Recorder {
  std::vector<std::string> scripts;     // evaluate
  std::vector<std::string> invokes;     // invoke on the window object
  std::vector<std::string> fscommands;  // JRI CallMethod
  struct Url {
    std::string url, target;
    void* notify;
  };
  std::vector<Url> urls;  // geturlnotify
  // Run inside Evaluate after the script is recorded, so a test can call back into the runtime
  // while the runtime is still inside a host call.
  std::function<void()> onEvaluate;
  // Raised when GetValue hands out the window object and lowered when it is released; zero after a
  // run means every one taken was given back.
  int windowObjects = 0;
};
// Global because the browser callbacks get no context pointer of their own; SetUp points it at the
// fixture's recorder before NP_Initialize and TearDown clears it.
Recorder* rec = nullptr;

// Only its address is used: GetValue returns it and ReleaseObject recognises it by comparing
// addresses.
NPObject g_window = {nullptr, 1};

// MemFree must undo MemAlloc, so a string the runtime allocated through the browser table, such as
// a CallFunction result, can be freed by the test with MemFree.
void* MemAlloc(uint32_t size) { return new char[size]; }
void MemFree(void* p) { delete[] static_cast<char*>(p); }
// Only the window object request is answered; any other variable reports success and leaves the
// output untouched.
NPError GetValue(NPP, NPNVariable v, void* out) {
  if (v == NPNVWindowNPObject) {
    *static_cast<NPObject**>(out) = &g_window;
    ++rec->windowObjects;
  }
  return NPERR_NO_ERROR;
}
// An identifier is the name pointer itself, so Invoke reads the method name directly from it and
// Utf8FromIdentifier returns a new[] copy of that text.
NPIdentifier GetStringIdentifier(const NPUTF8* name) { return const_cast<NPUTF8*>(name); }
NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
  const char* s = static_cast<const char*>(id);
  char* copy = new char[std::strlen(s) + 1];
  std::strcpy(copy, s);
  return copy;
}
void ReleaseObject(NPObject* o) {
  if (o == &g_window) --rec->windowObjects;
}
void ReleaseVariant(NPVariant*) {}
// Reporting failure means the runtime never receives a result value from evaluate.
bool Evaluate(NPP, NPObject*, NPString* script, NPVariant*) {
  rec->scripts.emplace_back(script->UTF8Characters, script->UTF8Length);
  if (rec->onEvaluate) rec->onEvaluate();
  return false;
}
// Records the method name followed by each string argument after a bar; other argument types are
// skipped. An empty string still adds a bar, which is why "test_DoFSCommand|FP|0|0|320|200|" ends
// in one.
bool Invoke(NPP, NPObject*, NPIdentifier method, const NPVariant* args, uint32_t count, NPVariant*) {
  std::string line = static_cast<const char*>(method);
  for (uint32_t i = 0; i < count; ++i)
    if (args[i].type == NPVariantType_String)
      line += "|" + std::string(args[i].value.stringValue.UTF8Characters, args[i].value.stringValue.UTF8Length);
  rec->invokes.push_back(line);
  return true;
}
NPError GetUrlNotify(NPP, const char* url, const char* target, void* notify) {
  // A null URL or target is stored as an empty string so the recorded entries can be compared as
  // text.
  rec->urls.push_back({url ? url : "", target ? target : "", notify});
  return NPERR_NO_ERROR;
}

// Java-style environment: only the four entries the runtime uses.
int g_peer = 0x1234;
// The class handle is the address of g_peer, which also serves as the peer object; GetMethodId
// answers 3 only for the fscommand name and signature on that class and -2 otherwise, so a
// recorded "id=3 peer" proves the lookup matched.
void* FindClass(JriEnv*, int32_t, const char*) { return &g_peer; }
int32_t GetMethodId(JriEnv*, int32_t, void* clazz, const char* name, const char* sig) {
  return clazz == &g_peer && std::strcmp(name, JRI_FSCOMMAND_NAME) == 0 && std::strcmp(sig, JRI_FSCOMMAND_SIG) == 0
             ? 3
             : -2;
}
// Each string is made with new here and freed by CallMethod or GetVariable once read.
void* NewStringUtf(JriEnv*, int32_t, const char* bytes, int32_t) {
  if (!bytes) return nullptr;
  JriString* s = new JriString;
  s->length = static_cast<int32_t>(std::strlen(bytes));
  s->text = new char[s->length + 1];
  std::strcpy(s->text, bytes);
  return s;
}
// Reads exactly three string arguments after the method id, records them, null as "(null)", and
// frees each one; "id=3 peer||OSFC|on" therefore means the first string was empty text.
void* CallMethod(JriEnv*, int32_t, void* obj, int32_t id, ...) {
  va_list ap;
  va_start(ap, id);
  std::string line = "id=" + std::to_string(id) + (obj == &g_peer ? " peer" : " ?");
  for (int i = 0; i < 3; ++i) {
    JriString* s = va_arg(ap, JriString*);
    line += "|" + std::string(s ? s->text : "(null)");
    if (s) {
      delete[] s->text;
      delete s;
    }
  }
  va_end(ap);
  rec->fscommands.push_back(line);
  return nullptr;
}
// The environment is a pointer to this table, indexed by the JRI_ slot constants; slots the test
// does not fill stay null.
void* g_jriTable[kJriTableSize];
JriEnv g_jriEnv = g_jriTable;
void* GetJavaEnv() { return &g_jriEnv; }

// The table is zeroed first so every browser function the test does not supply reads as null; the
// four Java-style slots are filled here as well.
NPNetscapeFuncs MakeBrowser() {
  NPNetscapeFuncs b;
  std::memset(&b, 0, sizeof(b));
  b.size = sizeof(b);
  b.version = 22;
  b.memalloc = MemAlloc;
  b.memfree = MemFree;
  b.getJavaEnv = GetJavaEnv;
  b.geturlnotify = GetUrlNotify;
  b.getvalue = GetValue;
  b.getstringidentifier = GetStringIdentifier;
  b.utf8fromidentifier = Utf8FromIdentifier;
  b.releaseobject = ReleaseObject;
  b.invoke = Invoke;
  b.evaluate = Evaluate;
  b.releasevariantvalue = ReleaseVariant;
  g_jriTable[JRI_FindClass] = reinterpret_cast<void*>(FindClass);
  g_jriTable[JRI_GetMethodID] = reinterpret_cast<void*>(GetMethodId);
  g_jriTable[JRI_CallMethod] = reinterpret_cast<void*>(CallMethod);
  g_jriTable[JRI_NewStringUTF] = reinterpret_cast<void*>(NewStringUtf);
  return b;
}

template <class F>
F Export(HMODULE module, const char* name) {
  // The cast through void* turns the export into the wanted function pointer type; a missing
  // export gives null, which SetUp asserts against.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::vector<std::string> ReadTrace() {
  std::vector<std::string> lines;
  std::ifstream in(kTracePath);
  // One entry per trace line, in file order, without its newline.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Reserves all the address space it can get while it lives: an allocation of a large block (the
// heap takes those straight from the system) then fails, as in a process out of memory.
class AddressSpaceUsedUp {
 public:
  // Sizes run from 256 MB down to 64 KB, divided by four each time (256 MB, 64 MB, 16 MB, 4 MB, 1
  // MB, 256 KB, 64 KB); at each size blocks are reserved until the system refuses, so large holes
  // go first and smaller ones fill the rest. Capacity is set up front so push_back never
  // reallocates while memory is gone, and it caps the block count.
  AddressSpaceUsedUp() {
    blocks_.reserve(8192);
    for (size_t size = 256u << 20; size >= 64u << 10; size /= 4)
      while (blocks_.size() < blocks_.capacity()) {
        void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!block) break;
        blocks_.push_back(block);
      }
  }
  ~AddressSpaceUsedUp() {
    // Releasing every reservation gives the address space back when the scope ends.
    for (void* b : blocks_) VirtualFree(b, 0, MEM_RELEASE);
  }
  // Copying is deleted so each block is released by one owner only.
  AddressSpaceUsedUp(const AddressSpaceUsedUp&) = delete;
  AddressSpaceUsedUp& operator=(const AddressSpaceUsedUp&) = delete;

 private:
  std::vector<void*> blocks_;
};

class MovieRuntimeDll : public ::testing::Test {
 protected:
  // The trace path is set and rec pointed at the recorder before the library is loaded and
  // initialised, since the browser callbacks read rec and the trace starts at init.
  void SetUp() override {
    DeleteFileA(kTracePath);
    ASSERT_TRUE(SetEnvironmentVariableA("MOVIE_TRACE", kTracePath));
    rec = &recorder;
    module = LoadLibraryA("movieruntime.dll");
    ASSERT_NE(module, nullptr);
    auto entry = Export<NP_GetEntryPointsFunc>(module, "NP_GetEntryPoints");
    auto init = Export<NP_InitializeFunc>(module, "NP_Initialize");
    // Only these two stubs are called by the tests; the other exports are just checked to exist.
    getVariable = Export<JriStubFunc>(module, NP_STUB_GETVARIABLE);
    loadMovie = Export<JriStubFunc>(module, NP_STUB_LOADMOVIE);
    ASSERT_TRUE(entry && init && getVariable && loadMovie);
    ASSERT_NE(GetProcAddress(module, NP_STUB_FLASHVERSION), nullptr);
    ASSERT_NE(GetProcAddress(module, NP_STUB_SETVARIABLE), nullptr);
    ASSERT_NE(GetProcAddress(module, "NP_Shutdown"), nullptr);
    // Zeroing means any entry the library leaves unfilled reads as null, which
    // FillsTheEntriesTheHostReliesOn relies on.
    std::memset(&funcs, 0, sizeof(funcs));
    ASSERT_EQ(entry(&funcs), NPERR_NO_ERROR);
    browser = MakeBrowser();
    // browser is a fixture member so the table passed to init stays valid as long as the library
    // is loaded.
    ASSERT_EQ(init(&browser), NPERR_NO_ERROR);
  }
  void TearDown() override {
    // The instance is destroyed while its code is still loaded, and the window goes before the
    // library, since setwindow may have pointed its procedure into the library.
    if (created) funcs.destroy(&npp, nullptr);
    if (hwnd) DestroyWindow(hwnd);
    if (module) FreeLibrary(module);
    rec = nullptr;
  }

  // Nine name/value pairs are passed, the last two null, which the trace shows as "(null)=(null)";
  // the scriptable object fetched afterwards is what CallFunction invokes on.
  void Create(const char* width = "320", const char* height = "200") {
    const char* names[] = {"quality", "width", "height", "name", "type", "src", "FlashVars", nullptr, nullptr};
    const char* values[] = {"high", width,           height,  "FlashPlayer", "application/x-shockwave-flash",
                            "",     "player=ulmapl", nullptr, nullptr};
    ASSERT_EQ(funcs.newp(const_cast<char*>("application/x-shockwave-flash"), &npp, NP_EMBED, 9,
                         const_cast<char**>(names), const_cast<char**>(values), nullptr),
              NPERR_NO_ERROR);
    created = true;
    ASSERT_EQ(funcs.getvalue(&npp, NPPVpluginScriptableNPObject, &scriptable), NPERR_NO_ERROR);
    ASSERT_NE(scriptable, nullptr);
  }

  // Feeds bytes the way the host does: newstream, then writeready and write in pieces of at most
  // chunk bytes, each fully taken, then destroystream with NPRES_DONE. A 7-byte body with chunk 4
  // goes as 4 bytes at offset 0, then 3 at offset 4.
  void Stream(const std::string& url, const std::string& bytes, void* notify, const char* mime, size_t chunk) {
    NPStream s;
    std::memset(&s, 0, sizeof(s));
    s.url = url.c_str();
    s.end = static_cast<uint32_t>(bytes.size());
    s.notifyData = notify;
    uint16_t type = NP_NORMAL;
    // The stream is offered as seekable with NP_NORMAL asked for.
    ASSERT_EQ(funcs.newstream(&npp, const_cast<char*>(mime), &s, 1, &type), NPERR_NO_ERROR);
    for (size_t at = 0; at < bytes.size();) {
      ASSERT_GT(funcs.writeready(&npp, &s), 0);
      size_t n = std::min(chunk, bytes.size() - at);
      int32_t took = funcs.write(&npp, &s, static_cast<int32_t>(at), static_cast<int32_t>(n),
                                 const_cast<char*>(bytes.data() + at));
      ASSERT_EQ(took, static_cast<int32_t>(n));
      at += n;
    }
    ASSERT_EQ(funcs.destroystream(&npp, &s, NPRES_DONE), NPERR_NO_ERROR);
  }

  // CallFunction the way the host does it: the class's invoke with the invoke XML.
  bool CallFunction(const std::string& xml, std::string* result) {
    NPVariant arg;
    arg.type = NPVariantType_String;
    // The argument points into xml's buffer, which lives for the whole call.
    arg.value.stringValue = {xml.c_str(), static_cast<uint32_t>(xml.size())};
    NPVariant out;
    out.type = NPVariantType_Void;
    // The method name doubles as its identifier, matching GetStringIdentifier.
    bool ok = scriptable->_class->invoke(scriptable, const_cast<char*>("CallFunction"), &arg, 1, &out);
    if (ok && out.type == NPVariantType_String) {
      *result = std::string(out.value.stringValue.UTF8Characters, out.value.stringValue.UTF8Length);
      // The result text was allocated through the browser's memalloc, so MemFree releases it.
      MemFree(const_cast<NPUTF8*>(out.value.stringValue.UTF8Characters));
    }
    return ok;
  }

  // The GetVariable stub as the host calls it; "(null)" for a null answer, "(none)" for no answer.
  std::string GetVariable(const char* name) {
    // Slot 0 carries the peer and slot 1 the name string. When the stub answers it leaves the
    // result string in slot 0 and returns a top of at least args + 1; a lower top means no answer
    // at all.
    JriString jname{const_cast<char*>(name), static_cast<int32_t>(std::strlen(name))};
    uint32_t args[2] = {reinterpret_cast<uint32_t>(&g_peer), reinterpret_cast<uint32_t>(&jname)};
    uint32_t* top = getVariable(args, &g_jriEnv);
    if (top < args + 1) return "(none)";
    JriString* answer = reinterpret_cast<JriString*>(args[0]);
    // A null string is what an unknown variable gives; the trace writes it as "value=(undefined)".
    if (!answer) return "(null)";
    std::string value = answer->text;
    // The length field must match the text it describes.
    EXPECT_EQ(answer->length, static_cast<int32_t>(value.size()));
    // The answer was made by NewStringUtf with new, so it is freed the same way.
    delete[] answer->text;
    delete answer;
    return value;
  }

  // Message-only: it can be subclassed and receives sent input without any display.
  HWND MakeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MovieRuntimeTestWindow";
    wc.style = CS_DBLCLKS;
    // The result is ignored because a later test registering the same class name finds it already
    // registered and can still create its window.
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 320, 200, HWND_MESSAGE, nullptr, wc.hInstance,
                           nullptr);
    return hwnd;
  }

  Recorder recorder;
  HMODULE module = nullptr;
  NPPluginFuncs funcs;
  NPNetscapeFuncs browser;
  // pdata starts null and is set by newp; created tells TearDown whether destroy is still owed.
  NPP_t npp{nullptr, nullptr};
  bool created = false;
  NPObject* scriptable = nullptr;
  JriStubFunc getVariable = nullptr, loadMovie = nullptr;
  HWND hwnd = nullptr;
};

}  // namespace

TEST_F(MovieRuntimeDll, FillsTheEntriesTheHostReliesOn) {
  EXPECT_EQ(funcs.size, sizeof(NPPluginFuncs));
  EXPECT_TRUE(funcs.newp && funcs.destroy && funcs.setwindow && funcs.newstream && funcs.destroystream &&
              funcs.writeready && funcs.write && funcs.urlnotify && funcs.getvalue);
  auto entry = Export<NP_GetEntryPointsFunc>(module, "NP_GetEntryPoints");
  auto init = Export<NP_InitializeFunc>(module, "NP_Initialize");
  // Beyond what SetUp checks: a null table gives NPERR_INVALID_FUNCTABLE_ERROR, and newp with no
  // instance gives NPERR_INVALID_INSTANCE_ERROR.
  EXPECT_EQ(entry(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(init(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(funcs.newp(const_cast<char*>("x"), nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
}

TEST_F(MovieRuntimeDll, PlaysAMovieAndTracesEveryHostInteraction) {
  Create();
  ASSERT_NE(MakeWindow(), nullptr);
  // The host's original procedure, kept to see the subclassing happen and later be undone.
  LONG_PTR hostProc = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
  NPWindow win{};
  win.window = hwnd;
  win.width = 320;
  win.height = 200;
  win.type = NPWindowTypeWindow;
  ASSERT_EQ(funcs.setwindow(&npp, &win), NPERR_NO_ERROR);
  EXPECT_NE(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), hostProc) << "the window is subclassed";

  // Five handlers (load, call onResult, key left, click b, got level) match "handlers=5" in the
  // trace; the load handler exercises every way the movie reaches the host.
  const std::string movie =
      "stage 320 200 #000000\n"
      "var score 0\n"
      "text s 10 10 \"Score: $score\"\n"
      "box b 0 100 50 50 #FF0000\n"
      "on load {\n"
      " ext \"LK|best\" best\n"
      " fscommand OSFC on\n"
      " dofscommand FP|0|0|320|200 \"\"\n"
      " get \"data/level 1.txt\" into level\n"
      " open http://example.invalid/ _blank\n"
      "}\n"
      "on call onResult {\n set best $1\n return \"ok $1\"\n}\n"
      "on key left {\n set score $score + 1\n}\n"
      "on click b {\n set clicked yes\n}\n"
      "on got level {\n set gotLevel \"$level\"\n}\n";
  // The load handler's ext goes through evaluate, so this hook calls CallFunction while the
  // runtime is inside that call: onResult runs nested, sets best to 41 and returns "ok 41" wrapped
  // in a string element, which is why best reads 41 afterwards.
  recorder.onEvaluate = [&] {
    std::string r;
    EXPECT_TRUE(
        CallFunction("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>41</string>"
                     "</arguments></invoke>",
                     &r));
    EXPECT_EQ(r, "<string>ok 41</string>");
  };
  // At 100 bytes a write the movie text is split over several writes.
  Stream(kMovieUrl, movie, nullptr, "application/x-shockwave-flash", 100);

  // Each command takes its own route: ext through evaluate, fscommand through the Java-style
  // CallMethod, dofscommand through invoke on the window object, get and open through
  // geturlnotify.
  ASSERT_EQ(recorder.scripts.size(), 1u);
  EXPECT_EQ(recorder.scripts[0], "try { __flash__toXML(LK|best(\"best\")) ; } catch (e) { \"<undefined/>\"; }");
  EXPECT_EQ(recorder.windowObjects, 0) << "every window object taken is released";
  ASSERT_EQ(recorder.fscommands.size(), 1u);
  EXPECT_EQ(recorder.fscommands[0], "id=3 peer||OSFC|on");
  ASSERT_EQ(recorder.invokes.size(), 1u);
  EXPECT_EQ(recorder.invokes[0], "test_DoFSCommand|FP|0|0|320|200|");
  ASSERT_EQ(recorder.urls.size(), 2u);
  // The relative "data/level 1.txt" resolves into the movies folder with its space kept as it is;
  // only get carries notify data, open carries the _blank target.
  EXPECT_EQ(recorder.urls[0].url, "http://zentrova.invalid/data.pak/end_of_story/movies/data/level 1.txt");
  EXPECT_EQ(recorder.urls[0].target, "");
  EXPECT_NE(recorder.urls[0].notify, nullptr);
  EXPECT_EQ(recorder.urls[1].url, "http://example.invalid/");
  EXPECT_EQ(recorder.urls[1].target, "_blank");
  EXPECT_EQ(GetVariable("best"), "41");

  // The requested file arrives as a stream, then its urlnotify.
  Stream(recorder.urls[0].url, "LEVEL-1", recorder.urls[0].notify, "application/x-shockwave-flash", 4);
  funcs.urlnotify(&npp, recorder.urls[0].url.c_str(), NPRES_DONE, recorder.urls[0].notify);
  EXPECT_EQ(GetVariable("gotLevel"), "LEVEL-1");
  // The "_root." prefix names the same variable; score is still 0 before any input.
  EXPECT_EQ(GetVariable("_root.score"), "0");
  EXPECT_EQ(GetVariable("nothing"), "(null)");

  // Input through the subclassed window.
  SendMessageA(hwnd, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageA(hwnd, WM_SYSKEYDOWN, 'X', 0x20000000);
  SendMessageA(hwnd, WM_CHAR, 'a', 0);
  EXPECT_EQ(GetVariable("score"), "1");
  // Stage and window are both 320x200, so window point (10,120) is stage (10,120), inside box b's
  // span of x 0 to 50 and y 100 to 150.
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 120));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 120));
  EXPECT_EQ(GetVariable("clicked"), "yes");
  // Painting goes through the subclassed procedure; pixels are checked only in
  // PaintsTheStageScaledToTheWindow.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

  // LoadMovie stub: the URL is requested relative to the main movie.
  JriString url{const_cast<char*>("extra.mov"), 9};
  // Slots are the peer, layer 2 and the URL string; returning args unchanged means the stub gives
  // no answer, and the URL is then requested like a get.
  uint32_t args[3] = {reinterpret_cast<uint32_t>(&g_peer), 2, reinterpret_cast<uint32_t>(&url)};
  EXPECT_EQ(loadMovie(args, &g_jriEnv), args);
  ASSERT_EQ(recorder.urls.size(), 3u);
  EXPECT_EQ(recorder.urls[2].url, "http://zentrova.invalid/data.pak/end_of_story/movies/extra.mov");
  // The layer's only line defines layer2, readable afterwards through GetVariable.
  Stream(recorder.urls[2].url, "var layer2 here\n", recorder.urls[2].notify, "application/x-shockwave-flash", 64);
  funcs.urlnotify(&npp, recorder.urls[2].url.c_str(), NPRES_DONE, recorder.urls[2].notify);
  EXPECT_EQ(GetVariable("layer2"), "here");

  // An empty window un-subclasses.
  NPWindow none{};
  // A window record with no handle puts the host's procedure back.
  ASSERT_EQ(funcs.setwindow(&npp, &none), NPERR_NO_ERROR);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), hostProc);
  // Destroying here writes the final trace lines before the file is read; clearing created stops
  // TearDown destroying again.
  ASSERT_EQ(funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
  created = false;

  std::vector<std::string> t = ReadTrace();
  // The level stream's line ends at "crc=" so it matches as a prefix; its full value is checked
  // separately below.
  const std::string expected[] = {
      "init",
      "newp type=application/x-shockwave-flash mode=1 argc=9 quality=high width=320 height=200 name=FlashPlayer "
      "type=application/x-shockwave-flash src= FlashVars=player=ulmapl (null)=(null) (null)=(null)",
      "getvalue scriptable",
      "setwindow 320x200",
      "stream url=http://zentrova.invalid/data.pak/end_of_story/movies/main.mov mime=application/x-shockwave-flash "
      "size=" +
          std::to_string(movie.size()),
      "load layer=0 url=http://zentrova.invalid/data.pak/end_of_story/movies/main.mov handlers=5 errors=0",
      "ext LK|best arg=best",
      "call onResult args=[\"41\"]",
      "fscommand OSFC arg=on",
      "dofscommand FP|0|0|320|200 arg=",
      "get url=http://zentrova.invalid/data.pak/end_of_story/movies/data/level 1.txt var=level",
      "open url=http://example.invalid/ target=_blank",
      "stream url=http://zentrova.invalid/data.pak/end_of_story/movies/data/level 1.txt "
      "mime=application/x-shockwave-flash size=7 crc=",
      "urlnotify url=http://zentrova.invalid/data.pak/end_of_story/movies/data/level 1.txt reason=0",
      "stub GetVariable name=gotLevel value=LEVEL-1",
      "stub GetVariable name=nothing value=(undefined)",
      "key down vk=37",
      "key sysdown vk=88",
      "key char code=97",
      "mouse down 10 120",
      "mouse up 10 120",
      "stub LoadMovie layer=2 url=extra.mov",
      "load layer=2 url=http://zentrova.invalid/data.pak/end_of_story/movies/extra.mov handlers=0 errors=0",
      "setwindow none",
      "destroy",
  };
  // In order, each expected line is the start of a later trace line.
  size_t at = 0;
  // Prefix match over a subsequence: extra trace lines may sit between expected ones, but each
  // expected line uses up one trace line and order must hold.
  for (const std::string& want : expected) {
    while (at < t.size() && t[at].compare(0, want.size(), want) != 0) ++at;
    ASSERT_LT(at, t.size()) << "missing or out of order: " << want << "\ntrace:\n" << Joined(t);
    ++at;
  }
  // The full line with the CRC-32 of the 7 streamed bytes in Hex8 form.
  EXPECT_TRUE(Has(t,
                  "stream url=http://zentrova.invalid/data.pak/end_of_story/movies/data/level 1.txt "
                  "mime=application/x-shockwave-flash size=7 crc=52BFE7B9"))
      << Joined(t);
}

// Guards against a use after free: the host may destroy the instance from inside a call that the
// movie made (a command run by evaluate that resets the player).
TEST_F(MovieRuntimeDll, DestroyFromInsideAHostCallIsDeferred) {
  Create();
  // The ext in the load handler runs evaluate, which destroys the instance mid-handler; created is
  // cleared so TearDown does not destroy it twice.
  recorder.onEvaluate = [&] {
    funcs.destroy(&npp, nullptr);
    created = false;
  };
  Stream(kMovieUrl, "on load {\n ext RESET x\n set after 1\n fscommand NEVER x\n}\n", nullptr,
         "application/x-shockwave-flash", 1000);
  // The handler stopped at the destroy: one script was evaluated but the later fscommand never
  // reached the host.
  EXPECT_EQ(recorder.scripts.size(), 1u);
  EXPECT_TRUE(recorder.fscommands.empty()) << "nothing runs after the instance is gone";
  // Destroy cleared the instance pointer even though it was called from inside the runtime.
  EXPECT_EQ(npp.pdata, nullptr);
  // With no live instance the stub gives no answer at all, not a null one.
  EXPECT_EQ(GetVariable("after"), "(none)");  // no live instance: no answer
}

TEST_F(MovieRuntimeDll, BadStreamCallsAreRefused) {
  Create();
  NPStream s;
  std::memset(&s, 0, sizeof(s));
  s.url = kMovieUrl;
  uint16_t type = 0;
  // A null stream record is refused; a text/html stream that is not seekable is accepted as
  // NP_NORMAL.
  EXPECT_EQ(funcs.newstream(&npp, const_cast<char*>("text/html"), nullptr, 0, &type), NPERR_INVALID_PARAM);
  ASSERT_EQ(funcs.newstream(&npp, const_cast<char*>("text/html"), &s, 0, &type), NPERR_NO_ERROR);
  EXPECT_EQ(type, NP_NORMAL);
  // A negative length or a null buffer is refused with -1.
  EXPECT_EQ(funcs.write(&npp, &s, 0, -1, const_cast<char*>("x")), -1);
  EXPECT_EQ(funcs.write(&npp, &s, 0, 5, nullptr), -1);
  NPStream foreign;
  std::memset(&foreign, 0, sizeof(foreign));
  // A zeroed record never passed to newstream is not written to.
  EXPECT_EQ(funcs.write(&npp, &foreign, 0, 1, const_cast<char*>("x")), -1);
  // Guards against trusting a stream record's plug-in data that this instance never set.
  int notOurs = 0;
  foreign.pdata = &notOurs;
  // The plug-in data points at memory this instance never handed out, so write refuses and
  // destroystream succeeds while leaving notOurs unchanged.
  EXPECT_EQ(funcs.write(&npp, &foreign, 0, 1, const_cast<char*>("x")), -1);
  EXPECT_EQ(funcs.destroystream(&npp, &foreign, NPRES_DONE), NPERR_NO_ERROR);
  EXPECT_EQ(notOurs, 0);
  EXPECT_EQ(funcs.destroystream(&npp, &s, NPRES_DONE), NPERR_NO_ERROR);
  // A stream still open when the instance goes away is released with it (TearDown destroys).
  NPStream open;
  std::memset(&open, 0, sizeof(open));
  open.url = kMovieUrl;
  // Left open on purpose so TearDown's destroy must release it.
  ASSERT_EQ(funcs.newstream(&npp, const_cast<char*>("text/html"), &open, 0, &type), NPERR_NO_ERROR);
  EXPECT_EQ(funcs.write(&npp, &open, 0, 3, const_cast<char*>("abc")), 3);
  // A text/html stream without notify data is not a movie.
  std::string r;
  // With no movie loaded, the invoke reports failure.
  EXPECT_FALSE(CallFunction("<invoke name=\"x\"><arguments></arguments></invoke>", &r));
  NPP_t other{nullptr, nullptr};
  // setwindow on an instance newp never filled is refused.
  EXPECT_EQ(funcs.setwindow(&other, nullptr), NPERR_INVALID_INSTANCE_ERROR);
}

// Needs a real display (Xvfb): skipped where windows cannot be shown.
TEST_F(MovieRuntimeDll, PaintsTheStageScaledToTheWindow) {
  // A 160x100 stage in a 320x200 window is drawn at twice the size: the box spans stage 10 to 30,
  // screen 20 to 60, so screen (40,40) is inside and screen (100,40) shows the blue background.
  Create("160", "100");
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MovieRuntimePaintWindow";
  RegisterClassA(&wc);
  // A visible top-level window, unlike the message-only one, so painted pixels can be read back.
  hwnd = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr,
                         wc.hInstance, nullptr);
  if (!hwnd) GTEST_SKIP() << "no display";
  NPWindow win{};
  win.window = hwnd;
  win.width = 320;
  win.height = 200;
  win.type = NPWindowTypeWindow;
  ASSERT_EQ(funcs.setwindow(&npp, &win), NPERR_NO_ERROR);
  Stream(kMovieUrl, "stage 160 100 #0000FF\nbox red 10 10 20 20 #FF0000\n", nullptr, "application/x-shockwave-flash",
         64);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(hwnd);
  COLORREF inside = GetPixel(dc, 40, 40);    // stage (20, 20): inside the box, twice as large on screen
  COLORREF outside = GetPixel(dc, 100, 40);  // stage (50, 20): background
  ReleaseDC(hwnd, dc);
  // GetPixel returns CLR_INVALID when the pixel cannot be read, which skips the test rather than
  // failing it.
  if (inside == CLR_INVALID) GTEST_SKIP() << "pixels cannot be read here";
  EXPECT_EQ(inside, RGB(255, 0, 0));
  EXPECT_EQ(outside, RGB(0, 0, 255));
}

// Guards against an exception unwinding out of the runtime into the host's or the system's frames:
// every entry and the window procedure end with their failure answer instead, and the instance
// stays usable.
TEST_F(MovieRuntimeDll, NoExceptionLeavesAnEntryOrTheWindowProcedure) {
  Create();
  ASSERT_NE(MakeWindow(), nullptr);
  NPWindow win{};
  win.window = hwnd;
  win.width = 320;
  win.height = 200;
  win.type = NPWindowTypeWindow;
  ASSERT_EQ(funcs.setwindow(&npp, &win), NPERR_NO_ERROR);
  std::string movie = "on load {\n set big x\n";
  // Doubling twenty times turns one byte into 2^20 bytes; the left key copies that megabyte, while
  // the right key needs almost nothing.
  for (int i = 0; i < 20; ++i) movie += " set big \"$big$big\"\n";  // one megabyte
  movie += "}\non key left {\n set copy \"$big\"\n}\non key right {\n set right yes\n}\n";
  Stream(kMovieUrl, movie, nullptr, "application/x-shockwave-flash", 4096);

  // Each needs a block larger than the heap hands out from its own pages.
  const std::string huge(2 * 1024 * 1024, 'u');
  NPStream open;
  std::memset(&open, 0, sizeof(open));
  open.url = kMovieUrl;
  uint16_t type = 0;
  ASSERT_EQ(funcs.newstream(&npp, const_cast<char*>("text/plain"), &open, 0, &type), NPERR_NO_ERROR);
  NPStream longUrl;
  std::memset(&longUrl, 0, sizeof(longUrl));
  longUrl.url = huge.c_str();
  NPP_t other{nullptr, nullptr};
  const char* names[] = {"src"};
  const char* values[] = {huge.c_str()};
  JriString hugeJri{const_cast<char*>(huge.c_str()), static_cast<int32_t>(huge.size())};
  uint32_t varArgs[2] = {reinterpret_cast<uint32_t>(&g_peer), reinterpret_cast<uint32_t>(&hugeJri)};
  // Slots are the peer, layer 3 and the huge URL string.
  uint32_t movieArgs[3] = {reinterpret_cast<uint32_t>(&g_peer), 3, reinterpret_cast<uint32_t>(&hugeJri)};

  NPError newp = NPERR_NO_ERROR, newstream = NPERR_NO_ERROR;
  int32_t written = 0;
  uint32_t* varTop = nullptr;
  uint32_t* movieTop = nullptr;
  {
    // Every entry runs while no large block can be had; results are only stored and checked after
    // the scope ends, when the address space is released and gtest can allocate again.
    AddressSpaceUsedUp full;
    newp = funcs.newp(const_cast<char*>("application/x-shockwave-flash"), &other, NP_EMBED, 1,
                      const_cast<char**>(names), const_cast<char**>(values), nullptr);
    newstream = funcs.newstream(&npp, const_cast<char*>("text/plain"), &longUrl, 0, &type);
    written = funcs.write(&npp, &open, 0, static_cast<int32_t>(huge.size()), const_cast<char*>(huge.data()));
    // Notify data 7 was never handed out, and the huge URL adds an allocation; the call has no
    // result, it must simply return.
    funcs.urlnotify(&npp, huge.c_str(), NPRES_DONE, reinterpret_cast<void*>(7));
    varTop = getVariable(varArgs, &g_jriEnv);
    movieTop = loadMovie(movieArgs, &g_jriEnv);
  }
  // More times than handlers may nest: each failed run must leave the nesting as it was.
  for (int i = 0; i < 20; ++i) {
    // Space is used up anew for each message, so the copy in every left-key run fails.
    AddressSpaceUsedUp full;
    SendMessageA(hwnd, WM_KEYDOWN, VK_LEFT, 0);
  }
  EXPECT_NE(NPERR_NO_ERROR, newp);
  EXPECT_EQ(nullptr, other.pdata) << "no half-made instance";
  EXPECT_NE(NPERR_NO_ERROR, newstream);
  EXPECT_EQ(nullptr, longUrl.pdata);
  EXPECT_EQ(-1, written);
  EXPECT_EQ(varArgs, varTop) << "no answer";
  EXPECT_EQ(movieArgs, movieTop);

  // A length the standard library cannot hold, whatever memory there is.
  NPVariant arg;
  arg.type = NPVariantType_String;
  // The buffer holds only 2 MB; the invoke must fail and leave out untouched as Void.
  arg.value.stringValue = {huge.c_str(), 0x80000000u};
  NPVariant out;
  out.type = NPVariantType_Void;
  EXPECT_FALSE(scriptable->_class->invoke(scriptable, const_cast<char*>("CallFunction"), &arg, 1, &out));
  EXPECT_EQ(NPVariantType_Void, out.type);

  // The instance goes on.
  EXPECT_EQ(funcs.destroystream(&npp, &open, NPRES_DONE), NPERR_NO_ERROR);
  // The right-key handler still runs after all those failures, showing nesting and instance state
  // were restored.
  SendMessageA(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(GetVariable("right"), "yes");
}
