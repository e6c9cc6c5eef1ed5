// The movie language and its interpreter: parsing a movie text into a program, and running
// programs in layers against a host (the NPAPI glue in the DLL, or a fake in tests). Portable: no
// platform headers, all platform work goes through MovieHost.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movie_text.h"

namespace movie {

// A word of a movie line. Quoted words keep their spaces and cannot act as block braces.
struct Token {
  std::string text;
  bool quoted = false;
};

// The actions of the language. The parser resolves each keyword once, so running an action never
// compares its text.
enum class ActionKind {
  Set,
  Var,
  Random,
  If,
  Box,
  Text,
  Show,
  Hide,
  Move,
  Color,
  Ext,
  FsCommand,
  DoFsCommand,
  Get,
  Open,
  LoadMovie,
  UnloadMovie,
  Trace,
  Return,
  Call
};

struct Action {
  int line = 0;
  ActionKind kind = ActionKind::Set;
  std::vector<Token> args;
  std::vector<Action> body;      // if: the then-branch
  std::vector<Action> elseBody;  // if: the else-branch
};

enum class EventKind { Load, Timer, Key, KeyUp, MouseDown, MouseUp, MouseMove, Click, Call, Got };

struct Handler {
  int line = 0;
  EventKind kind = EventKind::Load;
  std::string name;  // Click: object id; Call: function name; Got: variable
  int number = -1;   // Timer: interval in ms; Key/KeyUp: virtual-key code, -1 for any key
  std::vector<Action> body;
};

struct ParseError {
  int line = 0;
  std::string message;
};

struct Program {
  bool hasStage = false;
  int width = 0, height = 0;
  uint32_t background = 0;    // 0xRRGGBB
  std::vector<Action> setup;  // top-level var/text/box lines, run in order when the layer loads
  std::vector<Handler> handlers;
};

// Parses a movie text (UTF-8, optional BOM). Lines that do not parse are reported and skipped.
Program ParseMovie(const std::string& text, std::vector<ParseError>* errors);

// Virtual-key code of a key name ("left", "space", "a", "f1", "65"); -1 when unknown.
int KeyCode(const std::string& name);
// "#RRGGBB" -> 0xRRGGBB; false when malformed.
bool ParseColor(const std::string& text, uint32_t* color);

// What the runtime needs from its environment.
class MovieHost {
 public:
  virtual ~MovieHost() = default;
  virtual void Trace(const std::string& line) = 0;
  virtual void CallExternal(const std::string& name, const std::string& arg) = 0;    // ExternalInterface
  virtual void FsCommand(const std::string& command, const std::string& arg) = 0;    // Java-style peer
  virtual void DoFsCommand(const std::string& command, const std::string& arg) = 0;  // test_DoFSCommand
  virtual void RequestUrl(const std::string& url, uint32_t requestId) = 0;
  virtual void OpenUrl(const std::string& url, const std::string& target) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void Invalidate() = 0;
};

// One thing to paint, in stage coordinates.
struct DrawItem {
  enum Kind { Box, Text } kind = Box;
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t color = 0;
  int size = 16;     // text height in pixels
  std::string text;  // interpolated
};

enum class MouseKind { Down, Up, Move };

class MovieRuntime {
 public:
  explicit MovieRuntime(MovieHost& host);
  ~MovieRuntime();
  MovieRuntime(const MovieRuntime&) = delete;
  MovieRuntime& operator=(const MovieRuntime&) = delete;

  // Stage used while layer 0 has no stage line (the instance's width and height).
  void SetDefaultStage(int width, int height);
  int StageWidth() const;
  int StageHeight() const;
  uint32_t StageColor() const;

  // Parses TEXT and puts it into LAYER (replacing what was there), runs its setup, starts its
  // timers and runs its load handlers.
  void LoadLayer(int layer, const std::string& url, const std::string& text);
  void UnloadLayer(int layer);
  bool HasLayer(int layer) const;

  // Asks the host for URL (resolved against layer 0's movie) and loads it into LAYER when it
  // arrives. A negative layer only fetches the file.
  void RequestLayer(int layer, const std::string& url);
  // The host delivered the bytes of a request (empty when the file was missing).
  void RequestDone(uint32_t requestId, const std::string& streamUrl, const std::string& bytes);
  bool IsRequest(uint32_t requestId) const;

  // A host callback: runs the "on call NAME" handler. False when no layer has one.
  bool CallFunction(const std::string& name, const std::vector<InvokeArg>& args, std::string* resultXml);
  // The same from invoke XML; traces the call.
  bool InvokeXml(const std::string& xml, std::string* resultXml);

  void KeyDown(int vk);
  void KeyUp(int vk);
  void Mouse(MouseKind kind, int x, int y);  // stage coordinates
  void Timer(int id);

  bool GetVariable(const std::string& name, std::string* value) const;
  void SetVariable(const std::string& name, const std::string& value);

  std::vector<DrawItem> DisplayList() const;

  // Stops all work: timers are stopped and nothing runs any more (the instance is going away).
  void Halt();
  bool Halted() const { return halted_; }

 private:
  struct Object {
    DrawItem::Kind kind = DrawItem::Box;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t color = 0xFFFFFF;
    int size = 16;
    std::string text;  // template, interpolated at paint time
    bool visible = true;
  };
  struct Layer {
    std::string url;
    std::shared_ptr<const Program> program;
    std::map<std::string, Object> objects;
    std::vector<std::string> order;  // creation order, paint order
    std::vector<int> timers;
  };
  struct Request {
    int layer = 0;         // for layer loads
    std::string variable;  // for "get": the variable that receives the text
    std::string url;
  };
  struct Frame;
  struct Pending;

  // Runs one handler; true when it ended with "return".
  bool Run(int layer, const std::shared_ptr<const Program>& program, const Handler& handler,
           std::map<std::string, std::string> locals, std::string* result);
  void Exec(Frame& frame, const std::vector<Action>& actions);
  void ExecOne(Frame& frame, const Action& action);
  // What ExecOne runs for each kind of action.
  void ExecSet(Frame& frame, const Action& action);
  void ExecRandom(Frame& frame, const Action& action);
  void ExecIf(Frame& frame, const Action& action);
  void ExecShow(Frame& frame, const Action& action, bool visible);
  void ExecMove(Frame& frame, const Action& action);
  void ExecColor(Frame& frame, const Action& action);
  void ExecExt(Frame& frame, const Action& action);
  void ExecFsCommand(Frame& frame, const Action& action);
  void ExecGet(Frame& frame, const Action& action);
  void ExecOpen(Frame& frame, const Action& action);
  void ExecLoadMovie(Frame& frame, const Action& action);
  void ExecUnloadMovie(Frame& frame, const Action& action);
  void ExecReturn(Frame& frame, const Action& action);
  void ExecCall(Frame& frame, const Action& action);
  uint32_t NextRandom();
  void Dispatch(EventKind kind, const std::string& name, int number, std::map<std::string, std::string> locals);
  std::string Interpolate(const Frame* frame, const std::string& text) const;
  std::string Arg(Frame& frame, const Action& action, size_t index) const;
  bool IntArg(Frame& frame, const Action& action, size_t index, int64_t* value);
  void Error(int layer, int line, const std::string& message);
  Object* FindObject(int layer, const std::string& id);
  void DefineObject(Frame& frame, const Action& action);
  void StopLayerTimers(Layer& layer);
  std::string LayerUrl(int layer) const;

  MovieHost& host_;
  std::map<int, Layer> layers_;
  std::map<std::string, std::string> vars_;
  std::map<int, std::pair<int, int>> timers_;  // timer id -> (layer, handler index)
  std::map<uint32_t, Request> requests_;
  uint32_t nextRequest_ = 1;
  int nextTimer_ = 1;
  int depth_ = 0;
  // Work of the current outermost event: an action, or 1 KB of text made, is a step. Text is
  // made by const lookups too, hence mutable.
  mutable int64_t steps_ = 0;
  bool exhausted_ = false;  // it ran out of steps: its handlers stop
  bool halted_ = false;
  int defaultWidth_ = 800, defaultHeight_ = 600;
  uint32_t randomState_ = 0x2545F491u;
};

}  // namespace movie
