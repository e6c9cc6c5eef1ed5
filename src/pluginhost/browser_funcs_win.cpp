// The browser function table the plug-in receives at NP_Initialize, and the window object class.
#include <cstring>
#include <new>

#include "pluginhost/jri.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/window_object.h"

namespace {

NPNetscapeFuncs g_browser;
NPVariant g_lastLocation;  // the last page-window object handed out by getproperty

const char kUserAgent[] = "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3";

// The instance's holder; a call without an instance record reaches the current holder.
CFlashHolder* HolderOf(NPP npp) { return npp && npp->ndata ? static_cast<CFlashHolder*>(npp->ndata) : CurrentHolder(); }

// Runs a browser entry's work. No exception may unwind into the plug-in's frames: one that
// escapes the player's code ends the entry with the entry's failure answer.
template <class R, class F>
R Guarded(R failure, F&& work) {
  try {
    return work();
  } catch (...) {
    return failure;
  }
}

// ---- window object class ----
NPObject* WindowAllocate(NPP, NPClass* c) { return new NPObject{c, 0}; }
void WindowDeallocate(NPObject* o) { delete o; }
void WindowInvalidate(NPObject*) {}
bool WindowHasMethod(NPObject*, NPIdentifier) { return true; }
bool WindowInvoke(NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*) { return true; }
bool WindowInvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return true; }
bool WindowHasProperty(NPObject*, NPIdentifier) { return true; }
bool WindowGetProperty(NPObject*, NPIdentifier, NPVariant*) { return true; }
bool WindowSetProperty(NPObject*, NPIdentifier, const NPVariant*) { return true; }
bool WindowRemoveProperty(NPObject*, NPIdentifier) { return true; }

NPClass g_windowClass = {3,
                         &WindowAllocate,
                         &WindowDeallocate,
                         &WindowInvalidate,
                         &WindowHasMethod,
                         &WindowInvoke,
                         &WindowInvokeDefault,
                         &WindowHasProperty,
                         &WindowGetProperty,
                         &WindowSetProperty,
                         &WindowRemoveProperty,
                         nullptr,
                         nullptr};

// ---- entries that do nothing or refuse ----
NPError GetUrl(NPP, const char*, const char*) { return NPERR_NO_DATA; }
NPError PostUrl(NPP, const char*, const char*, uint32_t, const char*, NPBool) { return 0; }
NPError RequestRead(NPStream*, NPByteRange*) { return 0; }
NPError NewStream(NPP, NPMIMEType, const char*, NPStream**) { return 0; }
int32_t Write(NPP, NPStream*, int32_t, void*) { return 0; }
NPError DestroyStream(NPP, NPStream*, NPReason) { return 0; }
void Status(NPP, const char*) {}
const char* UserAgent(NPP) { return kUserAgent; }
void ReloadPlugins(NPBool) {}
NPError PostUrlNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) { return 0; }
NPError SetValue(NPP, NPPVariable, void*) { return 0; }
bool InvokeDefault(NPP, NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }
bool SetProperty(NPP, NPObject*, NPIdentifier, const NPVariant*) { return false; }
bool RemoveProperty(NPP, NPObject*, NPIdentifier) { return false; }
bool HasProperty(NPP, NPObject*, NPIdentifier) { return false; }
bool HasMethod(NPP, NPObject*, NPIdentifier) { return false; }
void SetException(NPObject*, const NPUTF8*) {}
NPError PushPopupsEnabledState(NPP, NPBool) { return 0; }
NPError PopPopupsEnabledState(NPP) { return 0; }
// Harmless stand-ins for entries the plug-in is not expected to call.
uint32_t MemFlush(uint32_t) { return 0; }
void InvalidateRectEntry(NPP, NPRect*) {}
void InvalidateRegion(NPP, void*) {}
void ForceRedraw(NPP) {}
bool IdentifierIsString(NPIdentifier) { return true; }  // every identifier here is a text

// ---- memory and identifiers ----
// Null when memory runs out, as the plug-in expects; never an exception into its frames.
void* MemAlloc(uint32_t size) { return new (std::nothrow) char[size]; }
void MemFree(void* p) { delete[] static_cast<char*>(p); }
// An identifier is the address of its NUL-terminated UTF-8 text.
NPIdentifier GetStringIdentifier(const NPUTF8* name) { return const_cast<NPUTF8*>(name); }
void GetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* ids) {
  if (!names || !ids) return;
  for (int32_t i = 0; i < count; ++i) ids[i] = const_cast<NPUTF8*>(names[i]);
}
NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
  if (!id) return nullptr;
  const char* text = static_cast<const char*>(id);
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(n + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n + 1);
  return copy;
}
int32_t IntFromIdentifier(NPIdentifier) { return 0; }

// ---- Java-style environment ----
void* GetJavaEnv() { return TheJriEnvironment().Handle(); }
void* GetJavaPeer(NPP npp) { return npp ? npp->ndata : nullptr; }

// ---- objects ----
NPObject* CreateObject(NPP npp, NPClass* c) {
  if (!npp || !c || !c->allocate) return nullptr;
  return c->allocate(npp, c);  // the host sets no field of the new object
}
NPObject* RetainObject(NPObject* o) {
  if (o) ++o->referenceCount;
  return o;
}
void ReleaseObject(NPObject* o) {
  if (!o) return;
  // An object whose count is already 0 (the host sets none at creation) is freed, not wrapped.
  if (o->referenceCount > 0) --o->referenceCount;
  if (o->referenceCount == 0 && o->_class && o->_class->deallocate) o->_class->deallocate(o);
}
void ReleaseVariantValue(NPVariant* v) {
  // Strings handed to the plug-in stay the host's: only objects are released.
  if (v && v->type == NPVariantType_Object) ReleaseObject(v->value.objectValue);
}

}  // namespace

void ReleasePluginObject(NPObject* object) { ReleaseObject(object); }

void ReleasePluginValue(NPVariant* value) {
  if (!value) return;
  if (value->type == NPVariantType_String) MemFree(const_cast<NPUTF8*>(value->value.stringValue.UTF8Characters));
  if (value->type == NPVariantType_Object) ReleaseObject(value->value.objectValue);
  value->type = NPVariantType_Void;
}

namespace {

// ---- page window, URL requests and scripting ----
NPError GetValue(NPP, NPNVariable variable, void* value) {
  if (variable == NPNVWindowNPObject) {
    if (!value) return NPERR_INVALID_PARAM;
    *static_cast<NPObject**>(value) = NewWindowObject();
  }
  return NPERR_NO_ERROR;
}
NPError GetUrlNotify(NPP npp, const char* url, const char* target, void* notifyData) {
  CFlashHolder* holder = HolderOf(npp);
  if (!holder) return NPERR_INVALID_INSTANCE_ERROR;
  return Guarded<NPError>(NPERR_GENERIC_ERROR, [&] { return holder->OnGetUrlNotify(url, target, notifyData); });
}
bool Invoke(NPP npp, NPObject*, NPIdentifier method, const NPVariant* args, uint32_t count, NPVariant* result) {
  CFlashHolder* holder = HolderOf(npp);
  return holder && Guarded(false, [&] { return holder->OnInvoke(method, args, count, result); });
}
bool Evaluate(NPP npp, NPObject*, NPString* script, NPVariant*) {
  CFlashHolder* holder = HolderOf(npp);
  return holder && Guarded(false, [&] { return holder->OnEvaluate(script); });
}
bool GetProperty(NPP, NPObject*, NPIdentifier name, NPVariant* result) {
  const char* n = static_cast<const char*>(name);
  if (!n || (std::strcmp(n, "location") != 0 && std::strcmp(n, "top") != 0)) return false;
  if (!result) return false;
  g_lastLocation.type = NPVariantType_Object;
  g_lastLocation.value.objectValue = NewWindowObject();
  *result = g_lastLocation;
  return true;
}

}  // namespace

NPClass* WindowObjectClass() { return &g_windowClass; }

NPObject* NewWindowObject() {
  NPObject* o = g_windowClass.allocate(nullptr, &g_windowClass);
  o->referenceCount = 1;
  return o;
}

NPNetscapeFuncs& BrowserFunctions() { return g_browser; }

void FillBrowserFunctions() {
  NPNetscapeFuncs& f = g_browser;
  f = NPNetscapeFuncs{};
  f.size = sizeof(NPNetscapeFuncs);
  f.version = 22;
  // URLs and streams: only geturlnotify does anything; the rest refuse or ignore.
  f.geturl = &GetUrl;
  f.posturl = &PostUrl;
  f.requestread = &RequestRead;
  f.newstream = &NewStream;
  f.write = &Write;
  f.destroystream = &DestroyStream;
  f.geturlnotify = &GetUrlNotify;
  f.posturlnotify = &PostUrlNotify;
  // Browser identity and housekeeping.
  f.status = &Status;
  f.uagent = &UserAgent;
  f.reloadplugins = &ReloadPlugins;
  f.getvalue = &GetValue;
  f.setvalue = &SetValue;
  f.invalidaterect = &InvalidateRectEntry;
  f.invalidateregion = &InvalidateRegion;
  f.forceredraw = &ForceRedraw;
  f.pushpopupsenabledstate = &PushPopupsEnabledState;
  f.poppopupsenabledstate = &PopPopupsEnabledState;
  // Memory.
  f.memalloc = &MemAlloc;
  f.memfree = &MemFree;
  f.memflush = &MemFlush;
  // Java-style environment.
  f.getJavaEnv = &GetJavaEnv;
  f.getJavaPeer = &GetJavaPeer;
  // Identifiers.
  f.getstringidentifier = &GetStringIdentifier;
  f.getstringidentifiers = &GetStringIdentifiers;
  f.getintidentifier = nullptr;  // no integer identifiers: every identifier is a text address
  f.identifierisstring = &IdentifierIsString;
  f.utf8fromidentifier = &Utf8FromIdentifier;
  f.intfromidentifier = &IntFromIdentifier;
  // Objects and scripting.
  f.createobject = &CreateObject;
  f.retainobject = &RetainObject;
  f.releaseobject = &ReleaseObject;
  f.invoke = &Invoke;
  f.invokeDefault = &InvokeDefault;
  f.evaluate = &Evaluate;
  f.getproperty = &GetProperty;
  f.setproperty = &SetProperty;
  f.removeproperty = &RemoveProperty;
  f.hasproperty = &HasProperty;
  f.hasmethod = &HasMethod;
  f.releasevariantvalue = &ReleaseVariantValue;
  f.setexception = &SetException;
}
