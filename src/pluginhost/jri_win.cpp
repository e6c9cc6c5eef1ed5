#include "pluginhost/jri.h"

#include <cstdarg>
#include <cstring>

#include "pluginhost/holder.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/script_text.h"
#include "base/text.h"

static_assert(sizeof(void*) == 4 && sizeof(JriPeer) == 20, "the JRI layouts are those of 32-bit Windows");

namespace {

const uint32_t kPeerZero = 0;

// Every entry is cdecl with (env, index, ...): the caller removes the arguments, so one function
// per result type serves every entry that only answers zero. Results travel in EAX (words and
// pointers, and void callers ignore it), EDX:EAX (long) or the FPU stack (float, double), so
// those three must match the entry's declared result.
intptr_t ZeroWord(JriEnv*, int32_t, ...) { return 0; }
int64_t ZeroLong(JriEnv*, int32_t, ...) { return 0; }
float ZeroFloat(JriEnv*, int32_t, ...) { return 0.0f; }
double ZeroDouble(JriEnv*, int32_t, ...) { return 0.0; }

void* FindClass(JriEnv*, int32_t, const char*) { return TheJriEnvironment().Peer(); }
void* NewGlobalRef(JriEnv*, int32_t, void*) { return TheJriEnvironment().Peer(); }
void* GetGlobalRef(JriEnv*, int32_t, void*) { return TheJriEnvironment().Peer(); }
int32_t JriGetMethodID(JriEnv*, int32_t, void*, const char* name, const char* signature) {
  return TheJriEnvironment().GetMethodID(name, signature);
}
// A method's answer; 0 when it raised an exception, which must not unwind into the plug-in.
intptr_t InvokeGuarded(CJRICommand* m, void* const* arguments) {
  try {
    return m->Invoke(arguments);
  } catch (...) {
    return 0;
  }
}
void* CallMethod(JriEnv*, int32_t, void*, int32_t methodId, ...) {
  CJRICommand* m = TheJriEnvironment().Method(methodId);
  if (m) {
    va_list ap;
    va_start(ap, methodId);
    InvokeGuarded(m, reinterpret_cast<void* const*>(ap));  // the variable arguments lie in a row of words
    va_end(ap);
  }
  return nullptr;
}
int32_t CallMethodInt(JriEnv*, int32_t, void*, int32_t methodId, ...) {
  CJRICommand* m = TheJriEnvironment().Method(methodId);
  if (!m) return 0;
  va_list ap;
  va_start(ap, methodId);
  intptr_t r = InvokeGuarded(m, reinterpret_cast<void* const*>(ap));
  va_end(ap);
  return static_cast<int32_t>(r);
}
int32_t GetFieldID(JriEnv*, int32_t, ...) { return 1; }
// The plug-in's text need not end in a zero: only length bytes are read (all up to the zero when
// the length is negative).
void* NewStringUTF(JriEnv*, int32_t, const char* bytes, int32_t length) { return NewJriString(bytes, length); }
const char* GetStringUTFChars(JriEnv*, int32_t, void* string) {
  return string ? static_cast<JriString*>(string)->text : nullptr;
}

template <class F>
void* Entry(F f) {
  return reinterpret_cast<void*>(f);
}

// Entries whose result is a 64-bit long, a float or a double (all CallMethod variants of those
// types, their field and static-field readers).
const int kLongEntries[] = {39, 40, 41, 55, 87, 88, 89, 103};
const int kFloatEntries[] = {42, 43, 44, 56, 90, 91, 92, 104};
const int kDoubleEntries[] = {45, 46, 47, 57, 93, 94, 95, 105};

}  // namespace

intptr_t CGetPeer::Invoke(void* const*) { return reinterpret_cast<intptr_t>(&peer_->word2); }

intptr_t CFSCommand::Invoke(void* const* arguments) {
  JriString* strings[3] = {static_cast<JriString*>(arguments[0]), static_cast<JriString*>(arguments[1]),
                           static_cast<JriString*>(arguments[2])};
  // UTF-8 -> ANSI -> wide unit per byte: characters outside the ANSI code page are lost here.
  CSmallStr command = Utf8ToAnsi(strings[1] ? strings[1]->text : nullptr);
  CSmallStr argument = Utf8ToAnsi(strings[2] ? strings[2]->text : nullptr);
  if (CFlashHolder* holder = CurrentHolder())
    holder->QueueNotification(std::make_unique<CFSCommandMessage>(CSmallStrW(command), CSmallStrW(argument)));
  for (JriString* s : strings) FreeJriString(s);
  return 0;
}

void CFSCommandMessage::Execute(CFlashHolder* holder) {
  if (holder && holder->NotifySink()) holder->NotifySink()->OnFSCommand(command_.Text(), argument_.Text());
}

JriEnvironment::JriEnvironment() {
  for (int i = 0; i < kJriReserved; ++i) table_[i] = reinterpret_cast<void*>(0x123);
  for (int i = kJriReserved; i < kJriTableSize; ++i) table_[i] = Entry(&ZeroWord);
  for (int i : kLongEntries) table_[i] = Entry(&ZeroLong);
  for (int i : kFloatEntries) table_[i] = Entry(&ZeroFloat);
  for (int i : kDoubleEntries) table_[i] = Entry(&ZeroDouble);
  table_[JRI_FindClass] = Entry(&FindClass);
  table_[JRI_NewGlobalRef] = Entry(&NewGlobalRef);
  table_[JRI_GetGlobalRef] = Entry(&GetGlobalRef);
  table_[JRI_GetMethodID] = Entry(&JriGetMethodID);
  table_[JRI_CallMethod] = Entry(&CallMethod);
  table_[JRI_CallMethodInt] = Entry(&CallMethodInt);
  table_[JRI_GetFieldID] = Entry(&GetFieldID);
  table_[JRI_NewStringUTF] = Entry(&NewStringUTF);
  table_[JRI_GetStringUTFChars] = Entry(&GetStringUTFChars);
  table_[JRI_NewStringPlatform] = nullptr;
  table_[JRI_GetStringPlatformChars] = nullptr;
  tableWord_ = table_;

  peer_.zero = &kPeerZero;
  peer_.tag1 = 0x1234;
  peer_.word2 = 0;
  peer_.self = &peer_;
  peer_.tag2 = 0x2345;

  methods_.push_back(std::make_unique<CGetPeer>(&peer_));
  methods_.push_back(std::make_unique<CFSCommand>(&peer_));
}

JriEnvironment::~JriEnvironment() = default;

int32_t JriEnvironment::GetMethodID(const char* name, const char* signature) {
  if (name && signature) {
    for (const auto& m : methods_) {
      if (std::strcmp(m->GetName(), name) == 0 && std::strcmp(m->GetSignature(), signature) == 0) return m->GetId();
    }
  }
  return nextUnmatched_--;
}

CJRICommand* JriEnvironment::Method(int32_t id) const {
  for (const auto& m : methods_) {
    if (m->GetId() == id) return m.get();
  }
  return nullptr;
}

JriEnvironment& TheJriEnvironment() {
  static JriEnvironment environment;
  return environment;
}

JriString* NewJriString(const char* bytes, int32_t length) {
  if (!bytes) return nullptr;
  size_t n = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
  JriString* s = new JriString;
  s->text = new char[n + 1];
  std::memcpy(s->text, bytes, n);
  s->text[n] = 0;
  s->length = static_cast<int32_t>(n);
  return s;
}

void FreeJriString(JriString* s) {
  if (!s) return;
  delete[] s->text;
  delete s;
}
