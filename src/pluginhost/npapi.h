// The browser-style movie plug-in interface, as host and plug-in both speak it: the records, the
// two function tables with their fixed sizes and orders, the scripting object model, and the
// Java-style (JRI) environment through which fscommands travel. Shared by the player and by our
// own movie runtime; every layout here is fixed by what the plug-in binary expects (32-bit).
#pragma once

#include <cstdint>

#ifdef _WIN32
#define NP_EXPORT_CALL __stdcall
#else
#define NP_EXPORT_CALL
#endif

typedef int16_t NPError;
typedef int16_t NPReason;
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef char NPUTF8;
typedef void* NPIdentifier;

enum : NPError {
  NPERR_NO_ERROR = 0,
  NPERR_GENERIC_ERROR = 1,
  NPERR_INVALID_INSTANCE_ERROR = 2,
  NPERR_INVALID_FUNCTABLE_ERROR = 3,
  NPERR_MODULE_LOAD_FAILED_ERROR = 4,
  NPERR_OUT_OF_MEMORY_ERROR = 5,
  NPERR_INVALID_PLUGIN_ERROR = 6,
  NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
  NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
  NPERR_INVALID_PARAM = 9,
  NPERR_INVALID_URL = 10,
  NPERR_FILE_NOT_FOUND = 11,
  NPERR_NO_DATA = 12,
  NPERR_STREAM_NOT_SEEKABLE = 13,
};

enum : NPReason { NPRES_DONE = 0, NPRES_NETWORK_ERR = 1, NPRES_USER_BREAK = 2 };

enum : uint16_t { NP_EMBED = 1, NP_FULL = 2 };                                     // instance modes
enum : uint16_t { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };  // stream types

// Variables of the two getvalue entries (only the ones this system uses).
enum NPPVariable { NPPVpluginScriptableNPObject = 15 };
enum NPNVariable { NPNVWindowNPObject = 15, NPNVPluginElementNPObject = 16 };

struct NPP_t {
  void* pdata;  // the plug-in's
  void* ndata;  // the browser's
};
typedef NPP_t* NPP;

struct NPRect {
  uint16_t top, left, bottom, right;
};

enum NPWindowType { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

struct NPWindow {
  void* window;  // the child window handle
  int32_t x, y;
  uint32_t width, height;
  NPRect clipRect;
  NPWindowType type;
};

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPByteRange {
  int32_t offset;
  uint32_t length;
  NPByteRange* next;
};

// Scripting object model.
struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};

enum NPVariantType {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

struct NPObject;
struct NPClass;

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* obj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* obj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* obj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* obj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* obj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* obj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* obj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* obj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);

struct NPClass {
  uint32_t structVersion;  // 3
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

// The plug-in's function table, filled by NP_GetEntryPoints: 60 bytes on 32-bit.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  int32_t (*writeready)(NPP instance, NPStream* stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
  void (*print)(NPP instance, void* platformPrint);
  int16_t (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPReason reason, void* notifyData);
  void* javaClass;
  NPError (*getvalue)(NPP instance, NPPVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPNVariable variable, void* value);
};

// The browser's function table, handed to NP_Initialize: 172 bytes on 32-bit, 42 entries.
struct NPNetscapeFuncs {
  uint16_t size;     // 172
  uint16_t version;  // 22
  NPError (*geturl)(NPP instance, const char* url, const char* target);
  NPError (*posturl)(NPP instance, const char* url, const char* target, uint32_t len, const char* buf, NPBool file);
  NPError (*requestread)(NPStream* stream, NPByteRange* rangeList);
  NPError (*newstream)(NPP instance, NPMIMEType type, const char* target, NPStream** stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t len, void* buffer);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*status)(NPP instance, const char* message);
  const char* (*uagent)(NPP instance);
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* ptr);
  uint32_t (*memflush)(uint32_t size);
  void (*reloadplugins)(NPBool reloadPages);
  void* (*getJavaEnv)(void);
  void* (*getJavaPeer)(NPP instance);
  NPError (*geturlnotify)(NPP instance, const char* url, const char* target, void* notifyData);
  NPError (*posturlnotify)(NPP instance, const char* url, const char* target, uint32_t len, const char* buf,
                           NPBool file, void* notifyData);
  NPError (*getvalue)(NPP instance, NPNVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPPVariable variable, void* value);
  void (*invalidaterect)(NPP instance, NPRect* invalidRect);
  void (*invalidateregion)(NPP instance, void* invalidRegion);
  void (*forceredraw)(NPP instance);
  NPIdentifier (*getstringidentifier)(const NPUTF8* name);
  void (*getstringidentifiers)(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
  NPIdentifier (*getintidentifier)(int32_t intid);
  bool (*identifierisstring)(NPIdentifier identifier);
  NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
  int32_t (*intfromidentifier)(NPIdentifier identifier);
  NPObject* (*createobject)(NPP npp, NPClass* aClass);
  NPObject* (*retainobject)(NPObject* obj);
  void (*releaseobject)(NPObject* obj);
  bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                 NPVariant* result);
  bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*evaluate)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
  bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
  bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
  bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier methodName);
  void (*releasevariantvalue)(NPVariant* variant);
  void (*setexception)(NPObject* obj, const NPUTF8* message);
  NPError (*pushpopupsenabledstate)(NPP npp, NPBool enabled);
  NPError (*poppopupsenabledstate)(NPP npp);
};

// Exports of the plug-in DLL.
typedef NPError(NP_EXPORT_CALL* NP_GetEntryPointsFunc)(NPPluginFuncs* pluginFuncs);
typedef NPError(NP_EXPORT_CALL* NP_InitializeFunc)(NPNetscapeFuncs* browserFuncs);
typedef NPError(NP_EXPORT_CALL* NP_ShutdownFunc)(void);

// ---- Java-style (JRI) environment --------------------------------------------------------------
// The environment handle is the address of a word that points to a table of 133 entries: four
// reserved words, then 129 functions. Every function is called with the environment and its own
// index first (cdecl), then its arguments.
enum { kJriTableSize = 133, kJriReserved = 4 };
enum JriOp {
  JRI_FindClass = 4,
  JRI_NewGlobalRef = 10,
  JRI_GetGlobalRef = 12,
  JRI_GetMethodID = 20,
  JRI_CallMethod = 21,
  JRI_CallMethodInt = 36,
  JRI_GetFieldID = 48,
  JRI_NewStringUTF = 118,
  JRI_GetStringUTFChars = 120,
  JRI_NewStringPlatform = 131,
  JRI_GetStringPlatformChars = 132,
};

typedef void* const* JriEnv;  // points to the function table

typedef void* (*JriFindClassFunc)(JriEnv* env, int32_t op, const char* name);
typedef void* (*JriRefFunc)(JriEnv* env, int32_t op, void* ref);
typedef int32_t (*JriGetMethodIdFunc)(JriEnv* env, int32_t op, void* clazz, const char* name, const char* sig);
typedef void* (*JriCallMethodFunc)(JriEnv* env, int32_t op, void* obj, int32_t methodId, ...);
typedef int32_t (*JriCallMethodIntFunc)(JriEnv* env, int32_t op, void* obj, int32_t methodId, ...);
typedef void* (*JriNewStringUtfFunc)(JriEnv* env, int32_t op, const char* bytes, int32_t length);
typedef const char* (*JriGetStringUtfCharsFunc)(JriEnv* env, int32_t op, void* string);

// A string handed across the JRI boundary: NUL-terminated bytes allocated with new[] and their count.
struct JriString {
  char* text;
  int32_t length;
};

// Method ids and signatures the peer offers.
#define JRI_GETPEER_NAME "getPeer"
#define JRI_GETPEER_SIG "()I"
#define JRI_FSCOMMAND_NAME "FSCommand"
#define JRI_FSCOMMAND_SIG "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"

// Exported stubs of the plug-in: called with a pointer to an array of 32-bit argument words (an
// operand stack holding the arguments in order) and the environment handle; they return the new
// top of that stack.
typedef uint32_t* (*JriStubFunc)(uint32_t* args, JriEnv* env);

#define NP_STUB_FLASHVERSION "Java_ShockwaveFlash_FlashVersion_stub"
#define NP_STUB_LOADMOVIE "Java_ShockwaveFlash_LoadMovie_stub"
#define NP_STUB_GETVARIABLE "Java_ShockwaveFlash_GetVariable_stub"
#define NP_STUB_SETVARIABLE "Java_ShockwaveFlash_SetVariable_stub"

#if defined(_WIN32) && !defined(__x86_64__)
static_assert(sizeof(NPPluginFuncs) == 60, "plug-in function table is 60 bytes");
static_assert(sizeof(NPNetscapeFuncs) == 172, "browser function table is 172 bytes");
static_assert(sizeof(NPObject) == 8, "NPObject is 8 bytes");
static_assert(sizeof(NPVariant) == 16, "NPVariant is 16 bytes");
#endif
