// The NPAPI face of the movie runtime: exports, the plug-in function table, instances with their
// streams, the scriptable object, the subclassed player window (paint, keys, mouse, timers) and the
// Java-style stubs. Everything the movie does is decided in movie_core; this file only translates.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "movie_core.h"
#include "movie_text.h"
#include "framework/handles.h"
#include "pluginhost/npapi.h"

namespace {

const char kSwfMime[] = "application/x-shockwave-flash";
// Name of the window property that maps the subclassed window back to its Instance in WindowProc.
const char kInstanceProp[] = "MovieRuntimeInstance";
const UINT_PTR kTimerBase = 0x4D00;                // keeps our timer ids clear of the host's
const size_t kMaxStreamBytes = 64u * 1024 * 1024;  // a larger stream is refused (write answers -1)

// Set by NP_Initialize and cleared by NP_Shutdown. Every use in this file first checks it, and the
// entry it needs, for null.
NPNetscapeFuncs* g_browser = nullptr;

// The process environment (not the C runtime's copy), so a host that sets MOVIE_TRACE at run time
// is seen too.
void Trace(const std::string& line) {
  char path[MAX_PATH * 2];
  // n is the length without terminator when the value fits, or the size needed when it does not.
  // So an unset variable (0) or a value too long for path writes nothing.
  DWORD n = GetEnvironmentVariableA("MOVIE_TRACE", path, sizeof(path));
  if (n > 0 && n < sizeof(path)) movie::AppendLine(path, line);
}

// Printable form of a possibly null C string, for traces.
std::string Str(const char* s) { return s ? std::string(s) : std::string("(null)"); }

// Runs the work of an entry the host (or, for the window procedure, the system) calls. No
// exception may unwind into the caller's frames: one raised by the work (the standard library's,
// out of memory or a length it cannot hold) ends the entry with the entry's failure answer.
template <class R, class F>
R Guarded(R failure, F&& work) {
  try {
    return work();
  } catch (...) {
    return failure;
  }
}
template <class F>
void Guarded(F&& work) {
  try {
    work();
  } catch (...) {
  }
}

// ---- GDI: objects and memory DCs are owned by CGdiObject and CMemoryDc (framework/handles.h) ----
// Undoes a SelectObject.
class Selection {
 public:
  // Remembers what SelectObject returned. With a null obj or a failed select, old_ stays null and
  // the destructor restores nothing.
  Selection(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
  ~Selection() {
    if (old_) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Stage colors are 0xRRGGBB, while COLORREF keeps red in the low byte, so the channels are split
// and passed to RGB: 0x112233 becomes RGB(0x11, 0x22, 0x33).
COLORREF ToColorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

std::wstring Utf8ToUtf16(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call measures the UTF-16 length and the second fills it in. A measure of 0 (invalid
  // input or failure) yields an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string IdentifierName(NPIdentifier id) {
  if (!id) return std::string();
  // Copies the name out and frees the host's copy with memfree, so the result never points into
  // host memory.
  if (g_browser && g_browser->utf8fromidentifier) {
    NPUTF8* copy = g_browser->utf8fromidentifier(id);
    std::string name = copy ? copy : "";
    if (copy && g_browser->memfree) g_browser->memfree(copy);
    return name;
  }
  return static_cast<const char*>(id);  // the host's identifiers are the names' addresses
}

class Instance;
struct ScriptObject : NPObject {
  // Cleared by Instance::Shut, so a call on an object the host still holds finds no owner and
  // fails.
  Instance* owner;
};
extern NPClass g_scriptClass;

// One plug-in instance: the host's NPP, the interpreter and the window it has been given.
class Instance : public movie::MovieHost {
 public:
  // Registers in All, so the Java stubs, which carry no NPP, can find it through Current.
  explicit Instance(NPP npp) : npp_(npp), runtime_(*this) { All().push_back(this); }
  ~Instance() override {
    // Shut runs first, so the window is released and timers are stopped before the instance leaves
    // the list.
    Shut();
    auto& all = All();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == this) all.erase(all.begin() + static_cast<long>(i));
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  static std::vector<Instance*>& All() {
    // Holds live instances and dead ones still waiting for a Busy scope, newest last.
    static std::vector<Instance*> all;
    return all;
  }
  // The stubs carry no instance: they act on the newest live one (the player has one).
  static Instance* Current() {
    auto& all = All();
    // Scans from the back and skips instances that Destroy marked dead.
    for (size_t i = all.size(); i-- > 0;)
      if (!all[i]->dead_) return all[i];
    return nullptr;
  }

  movie::MovieRuntime& runtime() { return runtime_; }

  // Calls from the host may re-enter (evaluate runs commands that call back into the movie, and
  // a command may even destroy this instance); deletion waits until the outermost call returns.
  class Busy {
   public:
    // Every entry that may run movie code holds one. When the outermost one ends, it deletes an
    // instance that Destroy marked dead in the meantime, so no frame further out is left with a
    // freed this.
    explicit Busy(Instance* i) : i_(i) { ++i_->busy_; }
    ~Busy() {
      if (--i_->busy_ == 0 && i_->dead_) delete i_;
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    Instance* i_;
  };

  void Destroy() {
    // Shuts at once and clears pdata, so later host calls with this NPP find no instance. The
    // memory is freed now, or by the last Busy when a call is still on the stack.
    Shut();
    npp_->pdata = nullptr;
    if (busy_ > 0) {
      dead_ = true;
    } else {
      delete this;
    }
  }

  NPObject* Scriptable() {
    // Created on first request with one reference kept by the instance, and every call adds one
    // for the caller. Two getvalue calls leave the count at 3 until the host releases its two.
    if (!script_) {
      script_ = new ScriptObject;
      script_->_class = &g_scriptClass;
      script_->referenceCount = 1;  // ours, dropped in Shut
      script_->owner = this;
    }
    ++script_->referenceCount;  // the caller's
    return script_;
  }

  void SetWindow(NPWindow* window) {
    HWND hwnd = window ? static_cast<HWND>(window->window) : nullptr;
    // A null window or handle detaches. The same window again only repaints, and a new one takes
    // over the subclass, the property and the timers.
    if (!hwnd) {
      Trace("setwindow none");
      Detach();
      return;
    }
    Trace("setwindow " + std::to_string(window->width) + "x" + std::to_string(window->height));
    if (hwnd != hwnd_) {
      Detach();
      Attach(hwnd);
    }
    Invalidate();
  }

  // ---- streams ----
  struct StreamData {
    std::string url, mime, bytes;
  };

  void NewStream(NPStream* stream, const char* type) {
    auto data = std::make_unique<StreamData>();
    // Ownership passes to stream->pdata. streams_ records the pointer, so Open can tell this
    // instance's streams from any other pdata value.
    data->url = stream->url ? stream->url : "";
    data->mime = type ? type : "";
    streams_.push_back(data.get());
    stream->pdata = data.release();
  }

  // Only a stream this instance opened and has not ended is written to.
  StreamData* Open(NPStream* stream) const {
    for (StreamData* s : streams_)
      if (s == stream->pdata) return s;
    return nullptr;
  }

  int32_t Write(NPStream* stream, int32_t len, const void* buffer) {
    StreamData* data = Open(stream);
    // Refuses with -1 a stream not in streams_, a negative length, a missing buffer, or data past
    // kMaxStreamBytes. Otherwise all len bytes are taken.
    if (!data || len < 0 || (len > 0 && !buffer)) return -1;
    // Checked before appending, so a refused chunk adds nothing: with 10 bytes left below the
    // limit, a 20-byte chunk is refused whole.
    if (data->bytes.size() + static_cast<size_t>(len) > kMaxStreamBytes) return -1;
    data->bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(len));
    return len;
  }

  void DestroyStream(NPStream* stream) {
    // Takes ownership back from pdata, so the data is freed when this returns. A stream that is
    // not open, including one already ended, is ignored.
    std::unique_ptr<StreamData> data(Open(stream));
    if (!data) return;
    stream->pdata = nullptr;
    for (size_t i = 0; i < streams_.size(); ++i)
      if (streams_[i] == data.get()) streams_.erase(streams_.begin() + static_cast<long>(i));
    Trace("stream url=" + movie::TraceEscape(data->url) + " mime=" + data->mime +
          " size=" + std::to_string(data->bytes.size()) +
          " crc=" + movie::Hex8(movie::Crc32(data->bytes.data(), data->bytes.size())));
    // Requests made through RequestUrl carry their id as notify data; other streams have 0.
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stream->notifyData));
    if (id == 0) {
      // Only a SWF-typed stream without an id replaces layer 0. Any other stream without an id is
      // only traced.
      if (data->mime == kSwfMime) runtime_.LoadLayer(0, data->url, data->bytes);  // the main movie
    } else if (runtime_.IsRequest(id)) {
      // The bytes are held until UrlNotify, which is where the runtime learns the request has
      // finished.
      arrived_[id] = {data->url, data->bytes};
    }
  }

  void UrlNotify(const char* url, NPReason reason, void* notifyData) {
    Trace("urlnotify url=" + movie::TraceEscape(Str(url)) + " reason=" + std::to_string(reason));
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(notifyData));
    // With no stored stream for the id (a failed fetch), the runtime gets an empty url and empty
    // bytes. The stored copy is dropped either way.
    auto it = arrived_.find(id);
    std::pair<std::string, std::string> got;
    if (it != arrived_.end()) {
      got = std::move(it->second);
      arrived_.erase(it);
    }
    runtime_.RequestDone(id, got.first, got.second);
  }

  // ---- MovieHost ----
  void Trace(const std::string& line) override { ::Trace(line); }

  void CallExternal(const std::string& name, const std::string& arg) override {
    if (!g_browser || !g_browser->getvalue || !g_browser->evaluate) return;
    NPObject* window = nullptr;
    // Runs the built script on the page's window object. The result variant is released unread,
    // and every early return leaves nothing to release.
    if (g_browser->getvalue(npp_, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window) return;
    std::string script = movie::BuildExternalScript(name, arg);
    NPString text{script.c_str(), static_cast<uint32_t>(script.size())};
    NPVariant result;
    result.type = NPVariantType_Void;
    g_browser->evaluate(npp_, window, &text, &result);  // answers come back through CallFunction
    if (g_browser->releasevariantvalue) g_browser->releasevariantvalue(&result);
    if (g_browser->releaseobject) g_browser->releaseobject(window);
  }

  void FsCommand(const std::string& command, const std::string& arg) override {
    if (!g_browser || !g_browser->getJavaEnv) return;
    JriEnv* env = static_cast<JriEnv*>(g_browser->getJavaEnv());
    if (!env || !*env) return;
    // The function pointers sit at fixed JRI_ slots of the table the environment points to. Each
    // is called with the environment and its own slot index, and a missing slot ends the call
    // quietly.
    void* const* table = *env;
    auto findClass = reinterpret_cast<JriFindClassFunc>(table[JRI_FindClass]);
    auto getMethod = reinterpret_cast<JriGetMethodIdFunc>(table[JRI_GetMethodID]);
    auto call = reinterpret_cast<JriCallMethodFunc>(table[JRI_CallMethod]);
    auto newString = reinterpret_cast<JriNewStringUtfFunc>(table[JRI_NewStringUTF]);
    if (!findClass || !getMethod || !call || !newString) return;
    void* peer = findClass(env, JRI_FindClass, "ShockwaveFlash");
    int32_t method = getMethod(env, JRI_GetMethodID, peer, JRI_FSCOMMAND_NAME, JRI_FSCOMMAND_SIG);
    // The host frees the three strings after the call.
    void* unused = newString(env, JRI_NewStringUTF, "", 0);
    void* cmd = newString(env, JRI_NewStringUTF, command.c_str(), static_cast<int32_t>(command.size()));
    void* text = newString(env, JRI_NewStringUTF, arg.c_str(), static_cast<int32_t>(arg.size()));
    call(env, JRI_CallMethod, peer, method, unused, cmd, text);
  }

  void DoFsCommand(const std::string& command, const std::string& arg) override {
    if (!g_browser || !g_browser->getvalue || !g_browser->invoke || !g_browser->getstringidentifier) return;
    NPObject* window = nullptr;
    if (g_browser->getvalue(npp_, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window) return;
    // Calls the page function test_DoFSCommand with two string variants. They point into command
    // and arg, which outlive the call.
    NPVariant args[2];
    args[0].type = args[1].type = NPVariantType_String;
    args[0].value.stringValue = {command.c_str(), static_cast<uint32_t>(command.size())};
    args[1].value.stringValue = {arg.c_str(), static_cast<uint32_t>(arg.size())};
    NPVariant result;
    result.type = NPVariantType_Void;
    g_browser->invoke(npp_, window, g_browser->getstringidentifier("test_DoFSCommand"), args, 2, &result);
    if (g_browser->releasevariantvalue) g_browser->releasevariantvalue(&result);
    if (g_browser->releaseobject) g_browser->releaseobject(window);
  }

  void RequestUrl(const std::string& url, uint32_t requestId) override {
    // The id travels as notify data and returns in DestroyStream and UrlNotify. With no target,
    // the bytes come back to this plug-in as a stream.
    if (g_browser && g_browser->geturlnotify)
      g_browser->geturlnotify(npp_, url.c_str(), nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(requestId)));
  }

  void OpenUrl(const std::string& url, const std::string& target) override {
    if (g_browser && g_browser->geturlnotify) g_browser->geturlnotify(npp_, url.c_str(), target.c_str(), nullptr);
  }

  void StartTimer(int id, int milliseconds) override {
    // Intervals stay in timers_ even without a window, so Attach can start them later. The Windows
    // timer id is kTimerBase plus the runtime id, and Handle subtracts it back.
    timers_[id] = milliseconds;
    if (hwnd_) SetTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds), nullptr);
  }

  void StopTimer(int id) override {
    timers_.erase(id);
    if (hwnd_) KillTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id));
  }

  void Invalidate() override {
    // Marks the whole client area dirty without erasing; the next WM_PAINT redraws it from the
    // display list.
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

  // ---- window ----
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Instance* self = static_cast<Instance*>(GetPropA(hwnd, kInstanceProp));
    // A message with no instance property, for example after Detach, goes to the default
    // procedure.
    if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
    WNDPROC old = self->oldProc_;
    // A message whose handling raised an exception counts as not handled here.
    bool handled = Guarded(false, [&] {
      Busy busy(self);
      return self->Handle(msg, wp, lp);
    });
    // A handled WM_ERASEBKGND answers 1, so the system does not erase under the paint; other
    // handled messages answer 0.
    if (handled) return msg == WM_ERASEBKGND ? 1 : 0;
    return old ? CallWindowProcA(old, hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
  }

 private:
  void Attach(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    hwnd_ = hwnd;
    // The property is set before the window procedure is replaced, so the first message to
    // WindowProc already finds its instance. Each timer kept in timers_ is then restarted on the
    // new window.
    SetPropA(hwnd, kInstanceProp, this);
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Instance::WindowProc)));
    for (const auto& t : timers_)
      SetTimer(hwnd, kTimerBase + static_cast<UINT_PTR>(t.first), static_cast<UINT>(t.second), nullptr);
  }

  void Detach() {
    if (!hwnd_) return;
    HWND hwnd = hwnd_;
    // hwnd_ is cleared first, so StartTimer, StopTimer and Invalidate called from here on leave
    // the window alone.
    hwnd_ = nullptr;
    if (IsWindow(hwnd)) {
      for (const auto& t : timers_) KillTimer(hwnd, kTimerBase + static_cast<UINT_PTR>(t.first));
      // Only undo our own subclass: someone may have subclassed on top of us meanwhile.
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == &Instance::WindowProc && oldProc_)
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
      RemovePropA(hwnd, kInstanceProp);
      // Asks the window, now back on its earlier procedure, to repaint and erase its background.
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  }

  void Shut() {
    // The runtime is halted first, so nothing it runs during teardown starts timers or requests.
    // Then come the window, the timer and arrival records, and the unfinished streams. Last, the
    // instance drops its own reference to the script object.
    runtime_.Halt();
    Detach();
    timers_.clear();
    arrived_.clear();
    for (StreamData* s : streams_) delete s;  // streams the host never ended
    streams_.clear();
    if (script_) {
      // A script object the host still holds survives with no owner, so its later calls fail.
      script_->owner = nullptr;
      if (--script_->referenceCount == 0) delete script_;
      script_ = nullptr;
    }
  }

  void StagePoint(LPARAM lp, int* x, int* y) {
    // Client pixels are scaled to stage pixels: with a 400-wide client and an 800-wide stage, x
    // 100 becomes 200. The short casts keep negative coordinates negative, the 64-bit product
    // cannot overflow, and a zero-sized client passes the point through.
    int cx = static_cast<short>(LOWORD(lp)), cy = static_cast<short>(HIWORD(lp));
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    *x = w > 0 ? static_cast<int>(static_cast<int64_t>(cx) * runtime_.StageWidth() / w) : cx;
    *y = h > 0 ? static_cast<int>(static_cast<int64_t>(cy) * runtime_.StageHeight() / h) : cy;
  }

  static const char* MouseName(UINT msg) {
    // Labels for the trace; null means the message is not a mouse message.
    switch (msg) {
      case WM_LBUTTONDOWN: return "down";
      case WM_LBUTTONUP: return "up";
      case WM_LBUTTONDBLCLK: return "dblclk";
      case WM_RBUTTONDOWN: return "rdown";
      case WM_RBUTTONUP: return "rup";
      case WM_RBUTTONDBLCLK: return "rdblclk";
      case WM_MBUTTONDOWN: return "mdown";
      case WM_MBUTTONUP: return "mup";
      case WM_MBUTTONDBLCLK: return "mdblclk";
      case WM_MOUSEMOVE: return "move";
      case WM_MOUSEWHEEL: return "wheel";
      case WM_MOUSEHOVER: return "hover";
      case WM_MOUSELEAVE: return "leave";
      default: return nullptr;
    }
  }

  // True when the message is fully handled here; otherwise the previous window procedure runs too.
  bool Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_PAINT: Paint(); return true;
      case WM_ERASEBKGND: return true;  // Paint covers every pixel
      case WM_TIMER:
        // Only ids this instance started are taken. Any other WM_TIMER goes on to the previous
        // procedure.
        if (wp >= kTimerBase && timers_.count(static_cast<int>(wp - kTimerBase))) {
          runtime_.Timer(static_cast<int>(wp - kTimerBase));
          return true;
        }
        return false;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP: {
        const char* kind = msg == WM_KEYDOWN      ? "down"
                           : msg == WM_KEYUP      ? "up"
                           : msg == WM_SYSKEYDOWN ? "sysdown"
                                                  : "sysup";
        Trace(std::string("key ") + kind + " vk=" + std::to_string(static_cast<unsigned>(wp)));
        // The host also sends Alt keys on as plain key messages, so only those drive handlers.
        if (msg == WM_KEYDOWN) runtime_.KeyDown(static_cast<int>(wp));
        if (msg == WM_KEYUP) runtime_.KeyUp(static_cast<int>(wp));
        // Key messages are never fully handled, so the previous procedure still sees them.
        return false;
      }
      case WM_CHAR: Trace("key char code=" + std::to_string(static_cast<unsigned>(wp))); return false;
      case WM_DESTROY:
      // The window is going away: its procedure is restored and the property removed before it is
      // gone.
      case WM_NCDESTROY: Detach(); return false;
      default: break;
    }
    if (const char* kind = MouseName(msg)) {
      Trace(std::string("mouse ") + kind + " " + std::to_string(static_cast<short>(LOWORD(lp))) + " " +
            std::to_string(static_cast<short>(HIWORD(lp))));
      int x = 0, y = 0;
      // Only the left button and moves reach the runtime, and a double click counts as Down. Other
      // buttons are only traced.
      if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE) {
        StagePoint(lp, &x, &y);
        runtime_.Mouse(msg == WM_LBUTTONUP   ? movie::MouseKind::Up
                       : msg == WM_MOUSEMOVE ? movie::MouseKind::Move
                                             : movie::MouseKind::Down,
                       x, y);
      }
    }
    return false;
  }

  // Ends the paint however drawing ends, so the window never stays invalid.
  class PaintScope {
   public:
    // BeginPaint runs in the constructor, so EndPaint runs whichever way Paint returns.
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
    ~PaintScope() { EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }

   private:
    HWND hwnd_;
    PAINTSTRUCT ps_;
    HDC dc_;
  };

  void Paint() {
    // Draws the stage at its own size into a memory bitmap, then copies it 1:1 or stretches it
    // over the client, so the window never shows a half-drawn frame. When the DC or bitmap cannot
    // be made, nothing is drawn, but the paint still ends.
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    int sw = runtime_.StageWidth(), sh = runtime_.StageHeight();
    {
      CMemoryDc mem(CreateCompatibleDC(dc));
      // The bitmap is made from the window DC, not the memory DC, which starts with a monochrome
      // bitmap; one made from that would have no color.
      CGdiObject bitmap(CreateCompatibleBitmap(dc, sw, sh));
      if (mem.Get() && bitmap.Get()) {
        // Declared after mem and bitmap, so it is destroyed first and the bitmap is deselected
        // before either is deleted.
        Selection selectBitmap(mem.Get(), bitmap.Get());
        RECT stage{0, 0, sw, sh};
        CGdiObject background(CreateSolidBrush(ToColorRef(runtime_.StageColor())));
        FillRect(mem.Get(), &stage, static_cast<HBRUSH>(background.Get()));
        // Text draws only its glyphs, so boxes under it stay visible.
        SetBkMode(mem.Get(), TRANSPARENT);
        for (const movie::DrawItem& item : runtime_.DisplayList()) {
          if (item.kind == movie::DrawItem::Box) {
            RECT r{item.x, item.y, item.x + item.w, item.y + item.h};
            CGdiObject brush(CreateSolidBrush(ToColorRef(item.color)));
            FillRect(mem.Get(), &r, static_cast<HBRUSH>(brush.Get()));
          } else {
            // A negative height asks for that character height in pixels, which matches
            // DrawItem::size.
            CGdiObject font(CreateFontW(-item.size, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                        DEFAULT_PITCH | FF_SWISS, L"Arial"));
            // Declared after font, so the font is deselected before CGdiObject deletes it.
            Selection selectFont(mem.Get(), font.Get());
            SetTextColor(mem.Get(), ToColorRef(item.color));
            std::wstring text = Utf8ToUtf16(item.text);
            TextOutW(mem.Get(), item.x, item.y, text.c_str(), static_cast<int>(text.size()));
          }
        }
        int cw = client.right - client.left, ch = client.bottom - client.top;
        if (cw == sw && ch == sh) {
          BitBlt(dc, 0, 0, sw, sh, mem.Get(), 0, 0, SRCCOPY);
        } else {
          // HALFTONE filters the scaled stage instead of dropping rows and columns.
          SetStretchBltMode(dc, HALFTONE);
          StretchBlt(dc, 0, 0, cw, ch, mem.Get(), 0, 0, sw, sh, SRCCOPY);
        }
      }
    }
  }

  NPP npp_;
  movie::MovieRuntime runtime_;
  HWND hwnd_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  std::map<int, int> timers_;                                        // timer id -> interval
  std::map<uint32_t, std::pair<std::string, std::string>> arrived_;  // request id -> (stream url, bytes)
  std::vector<StreamData*> streams_;                                 // open streams, owned
  // Null until the first getvalue asks for it; holds one reference of its own.
  ScriptObject* script_ = nullptr;
  // Nesting count of Busy scopes now on the stack.
  int busy_ = 0;
  // Set by Destroy while busy: the instance is already shut and waits only for deletion.
  bool dead_ = false;
};

// pdata is null before NppNew finishes and after Destroy, so entries then give their
// invalid-instance answer.
Instance* FromNpp(NPP npp) { return npp ? static_cast<Instance*>(npp->pdata) : nullptr; }

// ---- the scriptable object ----------------------------------------------------------------------
// Each class entry answers as for an unknown member when its work raised an exception.
NPObject* ScriptAllocate(NPP, NPClass* cls) {
  // An object made through this class entry has no owner, so InvokeCallFunction refuses every call
  // on it.
  ScriptObject* obj = new (std::nothrow) ScriptObject;
  if (!obj) return nullptr;
  obj->_class = cls;
  obj->referenceCount = 1;
  obj->owner = nullptr;
  return obj;
}
void ScriptDeallocate(NPObject* obj) { delete static_cast<ScriptObject*>(obj); }
void ScriptInvalidate(NPObject*) {}
bool ScriptHasMethod(NPObject*, NPIdentifier name) {
  // CallFunction is the only method scripts see.
  return Guarded(false, [&] { return IdentifierName(name) == "CallFunction"; });
}

bool InvokeCallFunction(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) {
  Instance* owner = obj ? static_cast<ScriptObject*>(obj)->owner : nullptr;
  if (!owner || IdentifierName(name) != "CallFunction") return false;
  // The invoke XML must come as the first argument, typed as a string. A null character pointer
  // reads as empty XML.
  if (argCount < 1 || !args || args[0].type != NPVariantType_String) return false;
  const NPString& s = args[0].value.stringValue;
  std::string xml = s.UTF8Characters ? std::string(s.UTF8Characters, s.UTF8Length) : std::string();
  std::string answer;
  bool ok;
  {
    // The Busy scope closes before the result is built, and only the local answer is used after
    // that, because owner may have been deleted by then.
    Instance::Busy busy(owner);
    ok = owner->runtime().InvokeXml(xml, &answer);
  }
  if (ok && result) {
    // The answer belongs to the host once handed over, so it comes from the host's allocator.
    char* copy =
        g_browser && g_browser->memalloc ? static_cast<char*>(g_browser->memalloc(answer.size() + 1)) : nullptr;
    if (copy) {
      std::memcpy(copy, answer.c_str(), answer.size() + 1);
      result->type = NPVariantType_String;
      result->value.stringValue = {copy, static_cast<uint32_t>(answer.size())};
    } else {
      // When the host cannot allocate, the call still succeeds, with a void result.
      result->type = NPVariantType_Void;
    }
  }
  return ok;
}

bool ScriptInvoke(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) {
  return Guarded(false, [&] { return InvokeCallFunction(obj, name, args, argCount, result); });
}

// No default call and no properties: each answers as not found.
bool ScriptInvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }
bool ScriptHasProperty(NPObject*, NPIdentifier) { return false; }
bool ScriptGetProperty(NPObject*, NPIdentifier, NPVariant*) { return false; }
bool ScriptSetProperty(NPObject*, NPIdentifier, const NPVariant*) { return false; }
bool ScriptRemoveProperty(NPObject*, NPIdentifier) { return false; }

NPClass g_scriptClass = {3,
                         ScriptAllocate,
                         ScriptDeallocate,
                         ScriptInvalidate,
                         ScriptHasMethod,
                         ScriptInvoke,
                         ScriptInvokeDefault,
                         ScriptHasProperty,
                         ScriptGetProperty,
                         ScriptSetProperty,
                         ScriptRemoveProperty,
                         nullptr,
                         nullptr};

// ---- plug-in entries -----------------------------------------------------------------------------
// Each entry validates its arguments, then does its work under Guarded with its failure answer.
NPError NppNew(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[], NPSavedData*) {
  // Width and height from the embed attributes become the default stage. atoi gives 0 for text
  // that is not a number and reads "100%" as 100.
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    std::string line = "newp type=" + Str(type) + " mode=" + std::to_string(mode) + " argc=" + std::to_string(argc);
    int width = 0, height = 0;
    for (int i = 0; i < argc && argn && argv; ++i) {
      line += " " + Str(argn[i]) + "=" + movie::TraceEscape(Str(argv[i]));
      if (argn[i] && argv[i] && std::strcmp(argn[i], "width") == 0) width = std::atoi(argv[i]);
      if (argn[i] && argv[i] && std::strcmp(argn[i], "height") == 0) height = std::atoi(argv[i]);
    }
    Trace(line);
    auto inst = std::make_unique<Instance>(instance);
    inst->runtime().SetDefaultStage(width, height);
    // pdata is set only after construction and the stage setup succeed. If either throws,
    // unique_ptr frees the instance and pdata is left untouched.
    instance->pdata = inst.release();
    return NPERR_NO_ERROR;
  });
}

NPError NppDestroy(NPP instance, NPSavedData** save) {
  if (save) *save = nullptr;
  Instance* inst = FromNpp(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  // The trace has its own guard, so a failing trace cannot skip Destroy.
  Guarded([] { Trace("destroy"); });
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    // No Busy scope here: Destroy waits for one already open and otherwise deletes at once.
    inst->Destroy();
    return NPERR_NO_ERROR;
  });
}

NPError NppSetWindow(NPP instance, NPWindow* window) {
  Instance* inst = FromNpp(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    // As in each entry that reaches the runtime, Busy keeps the instance alive until the call
    // returns.
    Instance::Busy busy(inst);
    inst->SetWindow(window);
    return NPERR_NO_ERROR;
  });
}

NPError NppNewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool, uint16_t* stype) {
  Instance* inst = FromNpp(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  if (!stream) return NPERR_INVALID_PARAM;
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    inst->NewStream(stream, type);
    // NP_NORMAL: bytes arrive through write calls and end with destroystream.
    if (stype) *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
  });
}

// A live instance accepts up to 0x100000 bytes per write call; with no instance the answer is -1.
int32_t NppWriteReady(NPP instance, NPStream*) { return FromNpp(instance) ? 0x100000 : -1; }

int32_t NppWrite(NPP instance, NPStream* stream, int32_t, int32_t len, void* buffer) {
  Instance* inst = FromNpp(instance);
  if (!inst || !stream) return -1;
  return Guarded(-1, [&] { return inst->Write(stream, len, buffer); });
}

NPError NppDestroyStream(NPP instance, NPStream* stream, NPReason) {
  Instance* inst = FromNpp(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  if (!stream) return NPERR_INVALID_PARAM;
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    Instance::Busy busy(inst);
    // Ending the main stream loads layer 0, whose setup and load handlers run inside this call.
    inst->DestroyStream(stream);
    return NPERR_NO_ERROR;
  });
}

// Only NP_NORMAL is requested, so there is no file to take.
void NppAsFile(NPP, NPStream*, const char*) {}

void NppUrlNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  Instance* inst = FromNpp(instance);
  if (!inst) return;
  Guarded([&] {
    Instance::Busy busy(inst);
    inst->UrlNotify(url, reason, notifyData);
  });
}

NPError NppGetValue(NPP instance, NPPVariable variable, void* value) {
  // Only the scriptable object is offered, and every other variable is refused before the instance
  // is looked up.
  if (variable != NPPVpluginScriptableNPObject) return NPERR_INVALID_PARAM;
  Instance* inst = FromNpp(instance);
  if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
  if (!value) return NPERR_INVALID_PARAM;
  return Guarded(NPERR_GENERIC_ERROR, [&] {
    Trace("getvalue scriptable");
    *static_cast<NPObject**>(value) = inst->Scriptable();
    return NPERR_NO_ERROR;
  });
}

NPError NppSetValue(NPP, NPNVariable, void*) { return NPERR_GENERIC_ERROR; }

JriString* NewJriString(const std::string& text) {
  // The text copy is owned by unique_ptr until the JriString exists, so a failing second new frees
  // it. Both allocations then pass to the caller.
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  JriString* s = new JriString;
  s->text = copy.release();
  s->length = static_cast<int32_t>(text.size());
  return s;
}

std::string JriText(uint32_t word) {
  // Argument words are 32 bits wide, and the string pointer is widened from one. A null word or
  // null text reads as empty, and the text is read up to its terminator.
  const JriString* s = reinterpret_cast<const JriString*>(static_cast<uintptr_t>(word));
  return s && s->text ? std::string(s->text) : std::string();
}

}  // namespace

// ---- exports --------------------------------------------------------------------------------------
extern "C" {

NPError NP_EXPORT_CALL NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  // Zeroing leaves every entry not assigned below null.
  std::memset(funcs, 0, sizeof(*funcs));
  funcs->size = sizeof(*funcs);
  funcs->version = 22;
  // instance lifetime and window
  funcs->newp = NppNew;
  funcs->destroy = NppDestroy;
  funcs->setwindow = NppSetWindow;
  // streams
  funcs->newstream = NppNewStream;
  funcs->destroystream = NppDestroyStream;
  funcs->asfile = NppAsFile;
  funcs->writeready = NppWriteReady;
  funcs->write = NppWrite;
  funcs->urlnotify = NppUrlNotify;
  // scripting
  funcs->getvalue = NppGetValue;
  funcs->setvalue = NppSetValue;
  return NPERR_NO_ERROR;
}

NPError NP_EXPORT_CALL NP_Initialize(NPNetscapeFuncs* browser) {
  if (!browser) return NPERR_INVALID_FUNCTABLE_ERROR;
  // Stored as given; every browser call in this file goes through it.
  g_browser = browser;
  Guarded([] { Trace("init"); });
  return NPERR_NO_ERROR;
}

NPError NP_EXPORT_CALL NP_Shutdown(void) {
  Guarded([] { Trace("shutdown"); });
  // Cleared after the trace; from then on, calls that need the browser find no table and do
  // nothing.
  g_browser = nullptr;
  return NPERR_NO_ERROR;
}

uint32_t* Java_ShockwaveFlash_FlashVersion_stub(uint32_t* args, JriEnv*) {
  // The trace is the stub's only work; the same args come back.
  Guarded([] { Trace("stub FlashVersion"); });
  return args;
}

uint32_t* Java_ShockwaveFlash_SetVariable_stub(uint32_t* args, JriEnv*) {
  Guarded([] { Trace("stub SetVariable"); });
  return args;
}

// args: peer, layer, URL string (the host's).
uint32_t* Java_ShockwaveFlash_LoadMovie_stub(uint32_t* args, JriEnv*) {
  if (!args) return args;
  Guarded([&] {
    // args[1] is read as signed, so a negative layer reaches RequestLayer as a fetch only.
    int32_t layer = static_cast<int32_t>(args[1]);
    std::string url = JriText(args[2]);
    Trace("stub LoadMovie layer=" + std::to_string(layer) + " url=" + movie::TraceEscape(url));
    Instance* inst = Instance::Current();
    // An empty URL, or no live instance, is only traced.
    if (inst && !url.empty()) {
      Instance::Busy busy(inst);
      inst->runtime().RequestLayer(layer, url);
    }
  });
  return args;
}

// args: peer, name string (the host's). Answer: a new JriString (the host frees it) or null in
// args[0]; no answer at all (args itself) without an instance or when the work failed.
uint32_t* Java_ShockwaveFlash_GetVariable_stub(uint32_t* args, JriEnv*) {
  if (!args) return args;
  return Guarded(args, [&] {
    std::string name = JriText(args[1]);
    Instance* inst = Instance::Current();
    if (!inst) {
      Trace("stub GetVariable name=" + movie::TraceEscape(name) + " no instance");
      return args;
    }
    std::string value;
    bool found = inst->runtime().GetVariable(name, &value);
    Trace("stub GetVariable name=" + movie::TraceEscape(name) +
          (found ? " value=" + movie::TraceEscape(value) : std::string(" value=(undefined)")));
    // The answer replaces the peer word in args[0], and args + 1 is returned. A variable that is
    // not found writes 0 there.
    args[0] = found ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(NewJriString(value))) : 0;
    return args + 1;
  });
}

}  // extern "C"
