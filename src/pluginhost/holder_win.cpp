#include "pluginhost/holder.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/text.h"
#include "framework/shell.h"
#include "pluginhost/jri.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/script_text.h"
#include "pluginhost/streams.h"

static_assert(sizeof(Value) == sizeof(VARIANT), "pending results are passed on as a VARIANT array");

namespace {

CFlashHolder* g_current = nullptr;

CSmallStrW NarrowBytesToWide(const char* bytes, uint32_t length) {
  return CSmallStrW(CSmallStr(bytes, static_cast<int>(length)));
}

CSmallStrW StringArgument(const NPVariant* args, uint32_t count, uint32_t i) {
  if (!args || i >= count || args[i].type != NPVariantType_String) return CSmallStrW();
  const NPString& s = args[i].value.stringValue;
  return NarrowBytesToWide(s.UTF8Characters, s.UTF8Length);
}

}  // namespace

CFlashHolder* CurrentHolder() { return g_current; }
void SetCurrentHolder(CFlashHolder* holder) { g_current = holder; }

CFlashHolder::CFlashHolder() : instance_(this), shell_(&SystemShell()) {}

CFlashHolder::~CFlashHolder() {
  if (g_current == this) g_current = nullptr;
  DropDocuments();
  DropNotifications();
  callback_.Clear();
}

class CFlashHolder::PluginCall {
 public:
  explicit PluginCall(CFlashHolder* holder) : holder_(holder) { ++holder_->pluginCalls_; }
  ~PluginCall() { holder_->EndPluginCall(); }
  PluginCall(const PluginCall&) = delete;
  PluginCall& operator=(const PluginCall&) = delete;

 private:
  CFlashHolder* holder_;
};

void CFlashHolder::EndPluginCall() {
  if (--pluginCalls_ == 0 && (resetPending_ || instance_.Queued())) WakeLoop();
}

void CFlashHolder::WakeLoop() { window_.Wake(); }

void CFlashHolder::SetShell(IShell* shell) { shell_ = shell ? shell : &SystemShell(); }

NPP CFlashHolder::Instance() { return instance_.Record(); }

void CFlashHolder::Clear() {
  DropNotifications();
  DropDocuments();
  callback_.Clear();
  peer_ = nullptr;
  sink_ = nullptr;
  loader_ = nullptr;
}

void CFlashHolder::SetPeer(JriPeer* peer) {
  peer_ = peer;
  if (!peer) unloadPending_ = false;  // unloaded
}

void CFlashHolder::DeferUnload() {
  unloadPending_ = true;
  // The player is going: nothing the plug-in still asks for reaches it.
  sink_ = nullptr;
  DropNotifications();
}
void CFlashHolder::SetPeer() { peer_ = TheJriEnvironment().Peer(); }

// ---- instance ----

HRESULT CFlashHolder::CreateInstance() {
  if (!library_.Funcs().newp) return E_FAIL;
  instance_.Create(library_.Funcs(), width_, height_);
  return S_OK;
}

HRESULT CFlashHolder::SetMovieSize(int width, int height) {
  width_ = width;
  height_ = height;
  if (!instance_.Created()) CreateInstance();
  return S_OK;
}

HRESULT CFlashHolder::ResetInstance() {
  if (!instance_.Created()) return S_OK;
  if (pluginCalls_ > 0) {
    // Destroying the instance while the plug-in is inside its own call would pull the instance
    // out from under that call: the reset, and what follows it, waits for the loop.
    resetPending_ = true;
    attachPending_ = moviePending_ = false;
    return S_OK;
  }
  return ResetNow();
}

void CFlashHolder::RunDeferredReset() {
  resetPending_ = false;
  bool attach = attachPending_, movie = moviePending_;
  attachPending_ = moviePending_ = false;
  ResetNow();
  if (attach) AttachWindow(pendingParent_);
  if (movie) OpenMovie(pendingMovie_);
}

HRESULT CFlashHolder::ResetNow() {
  DropDocuments();
  DropNotifications();
  instance_.Destroy(library_.Funcs());
  instance_.ReleaseScriptable();
  // The new instance gets its window at the next SetWindowRect or AttachWindow.
  return CreateInstance();
}

// ---- window ----

NPError CFlashHolder::CallSetWindow() { return instance_.SetWindow(library_.Funcs(), window_.Description()); }

HRESULT CFlashHolder::AttachWindow(HWND parent) {
  if (resetPending_) {
    attachPending_ = true;
    pendingParent_ = parent;
    return S_OK;
  }
  if (parent && IsWindow(parent)) {
    RECT r{};
    GetClientRect(parent, &r);
    bool made = false;
    // Start-up reports a window that cannot be made; the plug-in never sees a null window.
    if (!window_.Ensure(parent, r, &made)) return E_FAIL;
    if (made) SetPlayerFocus(1);
    window_.Describe(r);
    CallSetWindow();
  } else if (window_.Live()) {
    window_.Forget();
    CallSetWindow();  // the plug-in lets go of the window before it is destroyed
    window_.Destroy();
  } else {
    window_.Forget();
    CallSetWindow();
  }
  return instance_.LastError() != 0 ? E_FAIL : S_OK;
}

HRESULT CFlashHolder::SetWindowRect(int left, int top, int right, int bottom) {
  window_.Place(left, top, right, bottom);
  CallSetWindow();
  return (instance_.LastError() & 0xFFFF) != 0 ? E_FAIL : S_OK;
}

HRESULT CFlashHolder::SetPlayerFocus(int flag) {
  if (flag) window_.Focus();
  return S_OK;
}

HRESULT CFlashHolder::GetPlayerWindow(HWND* window) {
  if (!window) return E_INVALIDARG;
  *window = window_.Handle();
  return S_OK;
}

HRESULT CFlashHolder::PreTranslateMessage(MSG* message) {
  DeliverNotifications();
  if (!message) return E_FAIL;
  if ((message->message == WM_SYSKEYDOWN || message->message == WM_SYSKEYUP) && window_.Handle() &&
      message->hwnd == window_.Handle()) {
    // Keys pressed with Alt (and F10) reach the movie as ordinary key events as well.
    TranslateMessage(message);
    DispatchMessageA(message);
    MSG plain = *message;
    plain.message = message->message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
    TranslateMessage(&plain);
    DispatchMessageA(&plain);
    return S_OK;
  }
  return E_FAIL;
}

// ---- notification queue ----

void CFlashHolder::QueueNotification(std::unique_ptr<CNotifyMessage> message) {
  if (!message) return;
  // Delivery happens when the loop next pre-translates a message; make sure one comes even when
  // the plug-in itself is idle (no timers of its own), or the request would wait for input.
  if (instance_.Queue(std::move(message)) == 1) WakeLoop();
}

void CFlashHolder::DeliverNotifications() {
  if (pluginCalls_ > 0) return;  // resumes when the plug-in's call has returned
  if (resetPending_) RunDeferredReset();
  if (!peer_ || !library_.Funcs().urlnotify) return;
  // What was queued when the pass started; later messages wait for the next pass.
  for (size_t n = instance_.Queued(); n > 0; --n) {
    std::unique_ptr<CNotifyMessage> m = instance_.TakeNext();
    if (!m) break;
    m->Execute(this);
  }
  if (instance_.Queued()) WakeLoop();
}

void CFlashHolder::DropNotifications() { instance_.DropQueued(); }

// ---- documents and streams ----

void CFlashHolder::PreRegisterDocument(const char* url, const unsigned char* bytes, int size, bool keep) {
  documents_.emplace_back();
  PreRegisteredDocument& d = documents_.back();
  d.url = url;
  d.bytes.Assign(size, bytes);
  d.keep = keep;
}

bool CFlashHolder::TakeDocument(const char* url, CSmartBuffer* bytes) {
  if (!url) return false;
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if (_stricmp(it->url.Text(), url) != 0) continue;
    bytes->Assign(it->bytes.GetSize(), it->bytes.GetData());
    if (!it->keep) documents_.erase(it);
    return true;
  }
  return false;
}

void CFlashHolder::DropDocuments() { documents_.clear(); }

HRESULT CFlashHolder::RegisterDocument(int, const char*, int, const char*) { return E_NOTIMPL; }

NPError CFlashHolder::OnGetUrlNotify(const char* url, const char* target, void* notifyData) {
  if (!url) return NPERR_INVALID_URL;
  PluginCall call(this);
  if (target && *target) {
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    lastLink_ = MakeExternalLink(url, dir);
    shell_->Open(lastLink_.Text(), false);
    return NPERR_NO_ERROR;
  }
  auto message = std::make_unique<CURLNotifyMessage>(Instance(), url, notifyData, instance_.Generation());
  CSmallStr streamUrl = MakeContentUrl(url);
  StreamTarget t = Target(url, streamUrl, notifyData);
  CSmartBuffer document;
  if (std::strcmp(url, kUniqueRequest) == 0) {
    CSmallStr page(PageUrl());
    page.Append(kUniqueSuffix);
    message->SetStream(std::make_unique<CMemoryStream>(
        t, "text/html", reinterpret_cast<const unsigned char*>(page.Text()), page.GetLength()));
  } else if (TakeDocument(url, &document)) {
    message->SetStream(std::make_unique<CMemoryStream>(t, "xml/html", document.GetData(), document.GetSize()));
  } else {
    message->SetStream(std::make_unique<CFileStream>(t, nullptr, loader_));
  }
  QueueNotification(std::move(message));  // delivered from the main loop, never inside this call
  return NPERR_NO_ERROR;
}

StreamTarget CFlashHolder::Target(const char* url, const CSmallStr& streamUrl, void* notifyData) {
  StreamTarget t;
  t.funcs = &library_.Funcs();
  t.instance = Instance();
  t.requestedUrl = url;
  t.streamUrl = streamUrl.Text();  // copied by the stream it builds
  t.notifyData = notifyData;
  return t;
}

void CURLNotifyMessage::Execute(CFlashHolder* holder) {
  if (holder && generation_ && holder->PluginInstance().Generation() != generation_) return;  // its instance is gone
  NPP instance = holder ? holder->Instance() : instance_;
  if (stream_) stream_->Deliver();
  if (holder && holder->Library().Funcs().urlnotify)
    holder->Library().Funcs().urlnotify(instance, url_.Text(), reason_, notifyData_);
}

HRESULT CFlashHolder::OpenMovie(const char* url) {
  if (!url) return E_INVALIDARG;
  if (resetPending_) {
    moviePending_ = true;
    pendingMovie_ = url;
    return S_OK;
  }
  if (!instance_.Created()) CreateInstance();
  CSmallStr streamUrl = MakeContentUrl(url);
  StreamTarget t = Target(url, streamUrl, nullptr);
  CFileStream stream(t, nullptr, loader_);
  stream.Deliver();
  return S_OK;
}

// ---- scripting bridge ----

HRESULT CFlashHolder::AddResultW(const wchar_t*, const wchar_t* text) {
  if (!answering_) return S_OK;  // no callback will ever carry it
  if (text && std::wcslen(text) > CResultCallback::kMaxCharacters) return E_OUTOFMEMORY;
  Value built;
  built.SetWide(text ? text : L"");
  return callback_.Keep(built);
}

HRESULT CFlashHolder::AddResultA(const char*, const char* text) {
  if (!answering_) return S_OK;
  // A narrow text never makes more characters than it has bytes.
  if (text && std::strlen(text) > CResultCallback::kMaxCharacters) return E_OUTOFMEMORY;
  Value built;
  built.SetText(text ? text : "");
  return callback_.Keep(built);
}

HRESULT CFlashHolder::SetCallbackName(const wchar_t* name) {
  callback_.SetName(CSmallStr(name));  // unit per byte
  return S_OK;
}

bool CFlashHolder::OnInvoke(NPIdentifier method, const NPVariant* args, uint32_t argCount, NPVariant* result) {
  const char* name = static_cast<const char*>(method);
  if (!name) return true;
  PluginCall call(this);
  if (std::strcmp(name, "test_DoFSCommand") == 0) {
    CSmallStrW command = StringArgument(args, argCount, 0);
    CSmallStrW argument = StringArgument(args, argCount, 1);
    if (sink_) sink_->OnFSCommand(command.Text(), argument.Text());
  } else if (std::strcmp(name, "toString") == 0 && result) {
    result->type = NPVariantType_String;
    result->value.stringValue.UTF8Characters = PageUrl();  // host-owned
    result->value.stringValue.UTF8Length = static_cast<uint32_t>(std::strlen(PageUrl()));
  }
  return true;
}

bool CFlashHolder::OnEvaluate(const NPString* script) {
  if (!script || !script->UTF8Characters) return false;
  CSmallStr name, argument;
  if (!ParseExternalInterfaceCall(script->UTF8Characters, script->UTF8Length, &name, &argument)) return false;
  PluginCall call(this);
  const unsigned generation = instance_.Generation();
  callback_.Clear();
  // Byte per unit: UTF-8 sequences beyond ASCII reach the command processor as their bytes.
  CSmallStrW wideName(name), wideArgument(argument);
  UnescapeScriptText(wideName);
  UnescapeScriptText(wideArgument);
  if (sink_) {
    // While the command runs, its answers are kept for the callback.
    ++answering_;
    struct Answering {
      int* count;
      ~Answering() { --*count; }
    } answering{&answering_};
    try {
      sink_->OnFSCommand(wideName.Text(), wideArgument.Text());
    } catch (const std::bad_alloc&) {  // the command failed; the movie still gets its callback
    } catch (const ValueError&) {
    }
  }
  if (!callback_.Name().IsEmpty() && generation == instance_.Generation()) {
    // The call re-enters the plug-in, which may start another call that clears the list: the
    // callback carries answers of its own. Nothing delivers them again, so they are moved out,
    // unless this call runs inside another call's command, whose callback carries them too.
    std::vector<Value> args(callback_.Answers().size());
    if (answering_) {
      for (size_t i = 0; i < args.size(); ++i) args[i] = callback_.Answers()[i];
    } else {
      callback_.MoveAnswersTo(args.data());
    }
    if (args.empty()) {
      args.emplace_back();
      args.back().SetWide(L"0");
    }
    CSmallStrW callback = AnsiToWide(callback_.Name().Text());
    CSmallStr xml;
    bool built = false;
    try {
      xml = InvokeXml(callback.Text(), args.data(), static_cast<int>(args.size()), kMaxCallbackCharacters);
      built = true;
    } catch (const std::bad_alloc&) {
    } catch (const ValueError&) {
    }
    if (!built) {
      // The answers are too large to be carried: the movie still gets its callback, with the
      // answer of a command that answered nothing.
      args.clear();
      args.shrink_to_fit();
      Value none;
      none.SetWide(L"0");
      xml = InvokeXml(callback.Text(), &none, 1);
    }
    std::vector<Value>().swap(args);  // the text carries them now
    InvokeMovie(xml, nullptr);
  }
  if (!answering_) callback_.Clear();  // no later callback carries them
  return false;                        // answers reach the movie through the callback
}

HRESULT CFlashHolder::CallFunction(const wchar_t* name, VARIANT* args, int count, VARIANT* result) {
  return InvokeMovie(InvokeXml(name, args, count), result);
}

CSmallStr CFlashHolder::InvokeXml(const wchar_t* name, const VARIANT* args, int count, int32_t maxLength) {
  if (!args || count < 0) count = 0;
  std::vector<InvokeArgument> list(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    InvokeArgument& a = list[static_cast<size_t>(i)];
    switch (args[i].vt) {
      case VT_BSTR:
        a.kind = InvokeArgument::kString;
        a.text = args[i].bstrVal ? args[i].bstrVal : L"";
        break;
      case VT_INT:
        a.kind = InvokeArgument::kInt;
        a.number = args[i].intVal;
        break;
      case VT_UINT:
        a.kind = InvokeArgument::kUInt;
        a.number = args[i].uintVal;
        break;
      default: break;
    }
  }
  // Unit per byte: characters above 0xFF in the XML do not survive into the movie.
  return CSmallStr(BuildInvokeXml(name ? name : L"", list.data(), count, maxLength));
}

HRESULT CFlashHolder::InvokeMovie(const CSmallStr& narrow, VARIANT* result) {
  NPObject* object = instance_.Scriptable();
  if (!object || !object->_class || !object->_class->invoke) return E_FAIL;
  static const char kMethod[] = "CallFunction";
  if (object->_class->hasMethod) object->_class->hasMethod(object, const_cast<char*>(kMethod));
  NPVariant argument{};
  argument.type = NPVariantType_String;
  argument.value.stringValue.UTF8Characters = narrow.Text();
  argument.value.stringValue.UTF8Length = static_cast<uint32_t>(narrow.GetLength());
  NPVariant answer{};
  answer.type = NPVariantType_Void;
  Instance();
  bool ok = object->_class->invoke(object, const_cast<char*>(kMethod), &argument, 1, &answer);
  if (ok && result && answer.type == NPVariantType_String) {
    CSmallStr text(answer.value.stringValue.UTF8Characters, static_cast<int>(answer.value.stringValue.UTF8Length));
    CSmallStrW wide = AnsiToWide(text.Text());
    VariantClear(result);
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(wide.Text(), static_cast<UINT>(wide.GetLength()));
  }
  ReleasePluginValue(&answer);  // the answer is the host's to free, read or not
  return ok ? S_OK : E_FAIL;
}

HRESULT CFlashHolder::LoadMovie(int layer, const char* url) {
  if (!url || !library_.Entries().loadMovie) return S_OK;
  JriString* s = NewJriString(AnsiToUtf8(url).Text());
  uint32_t words[8] = {reinterpret_cast<uint32_t>(peer_), static_cast<uint32_t>(layer), reinterpret_cast<uint32_t>(s)};
  library_.Entries().loadMovie(words, TheJriEnvironment().Handle());
  FreeJriString(s);
  return S_OK;
}

namespace {
// Calls the GetVariable stub with (peer, name); the answer, if any, is in the first word.
JriString* CallGetVariable(JriStubFunc stub, JriPeer* peer, const char* utf8Name) {
  JriString* name = NewJriString(utf8Name);
  uint32_t words[8] = {reinterpret_cast<uint32_t>(peer), reinterpret_cast<uint32_t>(name)};
  uint32_t* top = stub(words, TheJriEnvironment().Handle());
  JriString* answer = top && top >= words + 1 ? reinterpret_cast<JriString*>(words[0]) : nullptr;
  // A stub that answers nothing leaves the peer in the first word: that is no string to free.
  if (reinterpret_cast<void*>(answer) == static_cast<void*>(peer)) answer = nullptr;
  if (answer != name) FreeJriString(name);
  return answer;
}
}  // namespace

// Reads a movie variable by its UTF-8 name; the answer comes back in the ANSI code page.
HRESULT CFlashHolder::ReadVariable(const char* utf8Name, CSmallStr* ansi) {
  if (!library_.Entries().getVariable) return E_FAIL;
  JriString* answer = CallGetVariable(library_.Entries().getVariable, peer_, utf8Name);
  if (!answer) return E_FAIL;
  *ansi = Utf8ToAnsi(answer->text);
  FreeJriString(answer);
  return S_OK;
}

HRESULT CFlashHolder::GetVariableA(const char* name, CSmallStr* out) {
  if (!name || !out) return E_INVALIDARG;
  return ReadVariable(AnsiToUtf8(name).Text(), out);
}

HRESULT CFlashHolder::GetVariableW(const wchar_t* name, CSmallStrW* out) {
  if (!name || !out) return E_INVALIDARG;
  CSmallStr ansi;
  HRESULT hr = ReadVariable(WideToUtf8(name, IllFormed::kStop).Text(), &ansi);
  // Through ANSI, then unit per byte: characters outside the ANSI code page are lost.
  if (SUCCEEDED(hr)) *out = CSmallStrW(ansi);
  return hr;
}

// ---- the rest of IMovieControl ----

HRESULT CFlashHolder::SetFlashVars(const wchar_t*) { return S_OK; }
HRESULT CFlashHolder::SetTag(int tag) {
  tag_ = tag;
  return S_OK;
}
