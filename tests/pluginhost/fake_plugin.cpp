// The test plug-in. Built twice: complete, and without NP_Initialize (FAKE_NO_INITIALIZE).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fake_plugin.h"

// Gives each exported function C linkage and exports it from the DLL, so the host and the tests
// can look up entry points such as FakeControl and FakeFsCommand with GetProcAddress by their
// plain names.
#define EXPORT extern "C" __declspec(dllexport)

namespace {

// The state shared between the plug-in's entry points and the test, reached through FakeControl();
// zero-initialised, so the log starts empty, writeAnswer and every mode are 0 and no hook or
// answer text is set until the test fills them in.
FakePluginControl g_control = {};
// The window procedure that KeyProc forwards to; it is valid only while g_subclassed is non-null.
WNDPROC g_originalProc = nullptr;
HWND g_subclassed = nullptr;

// Formats one line, appends a newline and adds it to g_control.log, truncating rather than
// overflowing; the log always stays NUL-terminated, so the test can read it as text.
void Log(const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  // The size limit leaves one byte spare in line; vsnprintf returns the untruncated length, which
  // may exceed the buffer, and that is clamped below.
  int n = std::vsnprintf(line, sizeof(line) - 1, format, ap);
  va_end(ap);
  if (n < 0) return;
  // The clamp keeps index 1022 free for the newline, so at most 1023 bytes are appended; for
  // example, a 2000-character message gives n = 2000, which becomes 1022 and then 1023 with the
  // newline.
  if (n > static_cast<int>(sizeof(line)) - 2) n = sizeof(line) - 2;
  line[n++] = '\n';
  // One byte is kept for the terminating NUL; once the 64 KiB log is full, room is 0 and every
  // later line is dropped silently.
  int room = static_cast<int>(sizeof(g_control.log)) - 1 - g_control.logLength;
  if (n > room) n = room;
  std::memcpy(g_control.log + g_control.logLength, line, n);
  g_control.logLength += n;
  g_control.log[g_control.logLength] = 0;
}

// Records the instance and its ndata at each call that receives one, so a test can check that the
// host gives its own holder as browser data, and FakeFsCommand can ask for that instance's peer.
void Seen(NPP instance) {
  g_control.lastInstance = instance;
  g_control.lastBrowserData = instance ? instance->ndata : nullptr;
}

// Keeps null pointers out of %s; NewP prints a missing parameter pair as "(null)=(null)".
const char* OrNull(const char* s) { return s ? s : "(null)"; }

// Like the movie runtime, the plug-in subclasses its window to see keys.
LRESULT CALLBACK KeyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only the four key messages are logged, with the message id in hex, so a test can tell a system
  // key (0x104) from a plain one (0x100).
  if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP)
    Log("key msg=0x%x key=%u", m, static_cast<unsigned>(wp));
  // Every message, key or not, still reaches the original procedure, so the window behaves as if
  // it had not been subclassed.
  return CallWindowProcA(g_originalProc, w, m, wp, lp);
}

void Unsubclass() {
  // The original procedure is put back only if the window still exists; g_subclassed is cleared in
  // every case, so the next SetWindow with a window subclasses afresh.
  if (g_subclassed && IsWindow(g_subclassed))
    SetWindowLongPtrA(g_subclassed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_originalProc));
  g_subclassed = nullptr;
}

// ---- scriptable object ----
NPObject* ObjAllocate(NPP, NPClass* c) { return new NPObject{c, 1}; }
// Claims every method and logs its name; the identifier is printed as a C string because the
// host's identifiers are the name pointers themselves (see BrowserTableAnswers).
bool ObjHasMethod(NPObject*, NPIdentifier name) {
  Log("hasMethod %s", OrNull(static_cast<const char*>(name)));
  return true;
}
// Keeps the first argument's string in lastInvokeXml (truncated to 8191 bytes and NUL-terminated)
// and logs the call; the result is written only when callFunctionText is set, and the return value
// is callFunctionAnswer.
bool ObjInvoke(NPObject*, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
  const char* text = "";
  uint32_t length = 0;
  // A missing or non-string first argument leaves text empty and length 0, so lastInvokeXml
  // becomes "" and the log shows type=-1 when there are no arguments at all.
  if (count > 0 && args[0].type == NPVariantType_String) {
    text = args[0].value.stringValue.UTF8Characters;
    length = args[0].value.stringValue.UTF8Length;
  }
  uint32_t copy = length < sizeof(g_control.lastInvokeXml) - 1 ? length : sizeof(g_control.lastInvokeXml) - 1;
  std::memcpy(g_control.lastInvokeXml, text, copy);
  g_control.lastInvokeXml[copy] = 0;
  Log("invoke %s count=%u type=%d length=%u", OrNull(static_cast<const char*>(name)), count,
      count ? static_cast<int>(args[0].type) : -1, length);
  if (g_control.callFunctionText) {
    // An answer belongs to the host, so it comes from the host's allocator.
    size_t n = std::strlen(g_control.callFunctionText);
    // memalloc comes from the table stored by NP_Initialize, so this path needs that call to have
    // run; the copy includes the terminating NUL, while UTF8Length excludes it.
    char* copy = static_cast<char*>(g_control.browser->memalloc(static_cast<uint32_t>(n + 1)));
    std::memcpy(copy, g_control.callFunctionText, n + 1);
    result->type = NPVariantType_String;
    result->value.stringValue.UTF8Characters = copy;
    result->value.stringValue.UTF8Length = static_cast<uint32_t>(n);
  }
  // Returning false here is what makes the host's CallFunction report E_FAIL in
  // CallFunctionBuildsXmlAndReturnsTheAnswer.
  return g_control.callFunctionAnswer;
}
// The scriptable object lives as long as the plug-in: its class frees nothing when the count
// reaches 0, so the test can see the host's releases in the count.
NPClass g_scriptableClass = {3,       ObjAllocate, nullptr, nullptr, ObjHasMethod, ObjInvoke, nullptr,
                             nullptr, nullptr,     nullptr, nullptr, nullptr,      nullptr};
// The one scriptable object that GetValue hands out, always the same address; it starts at count
// 1, and GetValue adds one for each caller.
NPObject g_scriptable = {&g_scriptableClass, 1};

// ---- plug-in table ----
NPError NewP(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
             NPSavedData* saved) {
  // Logs the MIME type, mode, argc, whether saved data came, and every name=value pair in one
  // line, which CreateInstancePassesTheNineParameters compares verbatim.
  Seen(instance);
  char params[2048] = "";
  // Each pair is appended at the current end of params; once the 2048-byte buffer is full,
  // snprintf truncates the rest rather than overrunning.
  for (int i = 0; i < argc; ++i) {
    size_t used = std::strlen(params);
    std::snprintf(params + used, sizeof(params) - used, " %s=%s", OrNull(argn[i]), OrNull(argv[i]));
  }
  Log("newp type=%s mode=%u argc=%d saved=%d%s", OrNull(type), mode, argc, saved ? 1 : 0, params);
  return 0;
}
// The host is expected to pass a null save pointer, logged as "destroy save=0".
NPError Destroy(NPP instance, NPSavedData** save) {
  Seen(instance);
  Log("destroy save=%d", save ? 1 : 0);
  return 0;
}
// Logs the geometry with the clip in top, left, bottom, right order, subclasses a newly given
// window, lets go of it when the window is null, and returns setwindowResult so a test can make
// the call fail.
NPError SetWindow(NPP instance, NPWindow* w) {
  Seen(instance);
  Log("setwindow window=%s x=%d y=%d w=%u h=%u clip=%u,%u,%u,%u type=%d", w->window ? "set" : "null", w->x, w->y,
      w->width, w->height, w->clipRect.top, w->clipRect.left, w->clipRect.bottom, w->clipRect.right,
      static_cast<int>(w->type));
  HWND hwnd = static_cast<HWND>(w->window);
  // Subclassing the same window a second time would store KeyProc as the original procedure and
  // make it call itself, so the same handle is left alone.
  if (hwnd && hwnd != g_subclassed) {
    // Any previously subclassed window gets its procedure back before the new one is taken.
    Unsubclass();
    g_subclassed = hwnd;
    g_originalProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeyProc)));
  } else if (!hwnd) {
    // A null window means the host is taking the window away, so the plug-in stops watching it
    // before the host destroys it.
    Unsubclass();
  }
  return g_control.setwindowResult;
}
// Logs the stream's fields, and the stype value as the host passed it in, before overwriting that
// value.
NPError NewStream(NPP instance, NPMIMEType type, NPStream* s, NPBool seekable, uint16_t* stype) {
  Seen(instance);
  Log("newstream type=%s url=%s seekable=%u end=%u lastmod=%u notify=%p stype=%u", OrNull(type), OrNull(s->url),
      seekable, s->end, s->lastmodified, s->notifyData, stype ? *stype : 0);
  if (stype) *stype = NP_ASFILE;  // the host must ignore this and still write
  return 0;
}
NPError DestroyStream(NPP instance, NPStream* s, NPReason reason) {
  Seen(instance);
  Log("destroystream reason=%d end=%u url=%s", reason, s->end, OrNull(s->url));
  return 0;
}
// Answers a very large readiness, so how much each write takes is decided only by writeAnswer in
// Write.
int32_t WriteReady(NPP instance, NPStream*) {
  Seen(instance);
  return 0x0FFFFFFF;
}
// Runs the test's hook, logs the chunk, stores up to writeAnswer bytes at their offsets and
// returns how many it took; a negative writeAnswer passes the clamp unchanged and is returned as
// it is.
int32_t Write(NPP instance, NPStream* s, int32_t offset, int32_t len, void* buffer) {
  Seen(instance);
  // The hook runs before the buffer is read, so a test that frees the loader here proves the
  // host's buffer outlives it.
  if (g_control.duringWrite) g_control.duringWrite(g_control.duringWriteContext);
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  // The first byte is read only when len > 0, so an empty write never touches the buffer.
  Log("write offset=%d len=%d first=%u", offset, len, len > 0 ? b[0] : 0u);
  int32_t take = g_control.writeAnswer;
  // For example, with writeAnswer = 1000 and len = 2500, take is 1000, and the host offers the
  // remaining 1500 bytes at offset 1000 next.
  if (take > len) take = len;
  // Only the first 8192 bytes of a stream are stored; bytes beyond that still count as taken.
  for (int32_t i = 0; i < take && offset + i < static_cast<int32_t>(sizeof(g_control.received)); ++i)
    g_control.received[offset + i] = b[i];
  return take;
}
void UrlNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  Seen(instance);
  Log("urlnotify url=%s reason=%d notify=%p", OrNull(url), reason, notifyData);
}
// For the scriptable-object variable, adds the caller's reference and returns the static object;
// any other variable leaves value untouched, and every variable answers 0.
NPError GetValue(NPP instance, NPPVariable variable, void* value) {
  Seen(instance);
  Log("getvalue %d", static_cast<int>(variable));
  if (variable == NPPVpluginScriptableNPObject) {
    ++g_scriptable.referenceCount;  // the caller's reference
    *static_cast<NPObject**>(value) = &g_scriptable;
  }
  return 0;
}

}  // namespace

// Logs the size the host passed in (the tests expect 0), then fills in the functions this plug-in
// has; members it does not set keep whatever the host put there.
EXPORT NPError __stdcall NP_GetEntryPoints(NPPluginFuncs* f) {
  Log("NP_GetEntryPoints size=%u", f->size);
#ifdef FAKE_NO_INITIALIZE
  // The host must refuse this plug-in before calling it; the test looks for this mark.
  SetEnvironmentVariableA("FAKE_NOINIT_CALLED", "1");
#endif
  // The size is the plug-in's own table size, whatever the host passed in.
  f->size = sizeof(NPPluginFuncs);
  f->version = 22;
  f->newp = NewP;
  f->destroy = Destroy;
  f->setwindow = SetWindow;
  f->newstream = NewStream;
  f->destroystream = DestroyStream;
  f->writeready = WriteReady;
  f->write = Write;
  f->urlnotify = UrlNotify;
  f->getvalue = GetValue;
  return 0;
}

#ifndef FAKE_NO_INITIALIZE
// Keeps the host's table; memalloc in ObjInvoke and getJavaEnv/getJavaPeer in FakeFsCommand rely
// on it, so it has to run before those are used.
EXPORT NPError __stdcall NP_Initialize(NPNetscapeFuncs* b) {
  g_control.browser = b;
  Log("NP_Initialize size=%u version=%u", b->size, b->version);
  return 0;
}
#endif

EXPORT NPError __stdcall NP_Shutdown() {
  Log("NP_Shutdown");
  return 0;
}

// Returning args unchanged is how a stub gives no answer; returning args + 1 with args[0] filled
// in is how GetVariable answers.
EXPORT uint32_t* Java_ShockwaveFlash_FlashVersion_stub(uint32_t* args, JriEnv*) {
  Log("FlashVersion");
  return args;
}

EXPORT uint32_t* Java_ShockwaveFlash_LoadMovie_stub(uint32_t* args, JriEnv*) {
  // Arguments arrive as 32-bit words: args[0] is the peer, args[1] the layer and args[2] a
  // JriString pointer, which may be null.
  JriString* url = reinterpret_cast<JriString*>(args[2]);
  Log("LoadMovie peer=%p layer=%d url=%s length=%d", reinterpret_cast<void*>(args[0]), static_cast<int>(args[1]),
      url ? url->text : "(null)", url ? url->length : -1);
  return args;
}

// Records the name it was asked for (truncated to 255 characters), then answers according to
// getVariableMode.
EXPORT uint32_t* Java_ShockwaveFlash_GetVariable_stub(uint32_t* args, JriEnv*) {
  JriString* name = reinterpret_cast<JriString*>(args[1]);
  std::snprintf(g_control.lastVariableName, sizeof(g_control.lastVariableName), "%s", name ? name->text : "");
  Log("GetVariable peer=%p name=%s", reinterpret_cast<void*>(args[0]), name ? name->text : "(null)");
  switch (g_control.getVariableMode) {
    // Mode 0 builds a new JriString holding a heap copy of getVariableText; the plug-in keeps no
    // pointer to it, so it becomes the host's to release.
    case 0: {
      size_t n = std::strlen(g_control.getVariableText);
      JriString* answer = new JriString;
      answer->text = new char[n + 1];
      std::memcpy(answer->text, g_control.getVariableText, n + 1);
      answer->length = static_cast<int32_t>(n);
      // The answer pointer is stored in args[0] as a 32-bit word and args + 1 is returned to mark
      // that an answer is present.
      args[0] = reinterpret_cast<uint32_t>(answer);
      return args + 1;
    }
    // Mode 1 answers with a null string, which the host treats as a failure that leaves the
    // caller's output unchanged.
    case 1: args[0] = 0; return args + 1;
    default: return args;
  }
}

EXPORT uint32_t* Java_ShockwaveFlash_SetVariable_stub(uint32_t* args, JriEnv*) {
  Log("SetVariable");
  return args;
}

// The test's only way into g_control; the pointer stays valid while the DLL stays loaded.
EXPORT FakePluginControl* FakeControl() { return &g_control; }

// Sends an fscommand back to the host through its JRI table, as the movie runtime does; it needs
// NP_Initialize to have run and lastInstance to be set (tests set it by hand when no call has set
// it).
EXPORT void FakeFsCommand(const char* command, const char* argument) {
  JriEnv* env = static_cast<JriEnv*>(g_control.browser->getJavaEnv());
  // The environment points to a table of function pointers; each entry is fetched by its index
  // constant, and every call passes that same index as its second argument.
  void* const* table = *env;
  auto findClass = reinterpret_cast<JriFindClassFunc>(table[JRI_FindClass]);
  auto getMethodId = reinterpret_cast<JriGetMethodIdFunc>(table[JRI_GetMethodID]);
  auto callMethod = reinterpret_cast<JriCallMethodFunc>(table[JRI_CallMethod]);
  auto newString = reinterpret_cast<JriNewStringUtfFunc>(table[JRI_NewStringUTF]);
  void* clazz = findClass(env, JRI_FindClass, "ShockwaveFlash");
  // The method id for the fscommand name and signature; MethodIdsAndCalls shows the host answers 3
  // for it.
  int32_t id = getMethodId(env, JRI_GetMethodID, clazz, JRI_FSCOMMAND_NAME, JRI_FSCOMMAND_SIG);
  void* peer = g_control.browser->getJavaPeer(g_control.lastInstance);
  // The second and third strings carry the command and argument that the host queues; the first
  // string's text is not what the host passes on (FSCommandIsQueuedNotRun sends "x" there).
  callMethod(env, JRI_CallMethod, peer, id, newString(env, JRI_NewStringUTF, "unused", 6),
             newString(env, JRI_NewStringUTF, command, static_cast<int32_t>(std::strlen(command))),
             newString(env, JRI_NewStringUTF, argument, static_cast<int32_t>(std::strlen(argument))));
}
