/*
 * Parses a line-based movie script into a Program and runs it on a MovieRuntime that holds
 * numbered layers, global variables, drawable objects, timers and pending URL requests. ParseMovie
 * splits the text into lines, NextStatement tokenizes each one, and ParseBlock builds action lists
 * recursively, collecting errors instead of stopping. At runtime LoadLayer replaces a layer, runs
 * its setup actions, starts its timers and runs its load handlers. Host events reach handlers
 * through Dispatch or CallFunction, then Run, Exec and ExecOne. Run tracks nesting depth and a
 * step budget shared by every handler of one event, and Halt makes most entry points return early.
 */
#include "movie_core.h"

#include <cctype>
#include <cstdlib>

namespace movie {

namespace {

// Run refuses a handler once depth_ has reached this value, so at most 16 handler runs are on the
// stack at once.
const int kMaxDepth = 16;  // nested handler runs (host callbacks re-entering the movie)
// Steps one event may take, nested handlers included: a handler that calls itself three times
// would otherwise run 3^15 times within the depth limit, and one that doubles a variable would
// copy a megabyte on every action.
const int64_t kMaxSteps = 100000;
// Interpolate charges one step per this many bytes of its result, so a 1 MiB text costs 1024 of
// the kMaxSteps budget.
const size_t kTextPerStep = 1024;
// The longest text a word becomes; longer ones are cut (a variable doubled on every timer tick
// would otherwise take all memory).
const size_t kMaxText = 1 << 20;
// Shorter timer intervals are raised to this value: "on timer 3 {" ticks every 10 ms.
const int kMinTimerMs = 10;

// Casting to unsigned char keeps the ctype calls defined for bytes above 127.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Accepts a non-empty word that does not start with a digit: "x1" and "_a" pass, while "1x" and
// "a-b" fail.
bool IsName(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!IsNameChar(c)) return false;
  return true;
}

// Whole text is an optionally signed decimal integer (spaces around allowed).
bool ParseInt(const std::string& text, int64_t* value) {
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is consumed either way, but only '-' makes the value negative. A lone sign fails
  // below because digits stays 0.
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digits = 0;
  int64_t v = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Once v reaches 1e17, further digits are consumed but no longer added, so v never overflows.
    // A 25-digit number yields only its first 18 digits.
    if (v < 100000000000000000LL) v = v * 10 + (text[i] - '0');
    ++i, ++digits;
  }
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // Rejects text with no digits or with trailing characters, such as "12px".
  if (digits == 0 || i != n) return false;
  *value = negative ? -v : v;
  return true;
}

// Splits a line into words; quoted words may hold spaces and the escapes \" \\ \n \t.
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
  // Cleared first so a reused vector holds only this line's words.
  tokens->clear();
  size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= n) return true;
    Token t;
    // A quote opens a quoted word only at the start of a word. Inside a bare word it is kept as
    // text.
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        // The closing quote ends the word even when a letter follows directly: "ab"cd yields the
        // two words ab and cd.
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash before any other character keeps that character (\q becomes q). A backslash
        // as the last character is added literally, and the string is then reported as
        // unterminated.
        if (c == '\\' && i < n) {
          char e = line[i++];
          t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          t.text += c;
        }
      }
      if (!closed) {
        *error = "unterminated string";
        return false;
      }
    } else {
      while (i < n && !std::isspace(static_cast<unsigned char>(line[i]))) t.text += line[i++];
    }
    tokens->push_back(t);
  }
}

// A quoted "{" or "}" is plain text, so a string argument can hold a brace without opening or
// closing a block.
bool IsBrace(const Token& t, const char* brace) { return !t.quoted && t.text == brace; }

// One entry per action keyword: CheckWords compares the number of words after the keyword with min
// and max.
struct ActionRule {
  const char* keyword;
  ActionKind kind;
  int min, max;  // word count after the keyword; max -1: any
};
// "if" is missing on purpose: only a line ending in "{" makes one (see ParseBlock).
const ActionRule kActions[] = {
    {"set", ActionKind::Set, 2, 4},
    {"var", ActionKind::Var, 1, 2},
    {"random", ActionKind::Random, 3, 3},
    {"box", ActionKind::Box, 5, 6},
    {"text", ActionKind::Text, 4, 6},
    {"show", ActionKind::Show, 1, 1},
    {"hide", ActionKind::Hide, 1, 1},
    {"move", ActionKind::Move, 3, 3},
    {"color", ActionKind::Color, 2, 2},
    {"ext", ActionKind::Ext, 1, 2},
    {"fscommand", ActionKind::FsCommand, 1, 2},
    {"dofscommand", ActionKind::DoFsCommand, 1, 2},
    {"get", ActionKind::Get, 3, 3},
    {"open", ActionKind::Open, 1, 2},
    {"loadmovie", ActionKind::LoadMovie, 2, 2},
    {"unloadmovie", ActionKind::UnloadMovie, 1, 1},
    {"trace", ActionKind::Trace, 1, 1},
    {"return", ActionKind::Return, 0, 1},
    {"call", ActionKind::Call, 1, -1},
};

// Linear, case-sensitive lookup, so "Set" is an unknown action.
const ActionRule* FindRule(const std::string& keyword) {
  for (const ActionRule& r : kActions)
    if (keyword == r.keyword) return &r;
  return nullptr;
}

// Checks the words of an action whose keyword is known; runtime values are checked when they run.
bool CheckWords(const ActionRule& rule, const std::vector<Token>& args, std::string* error) {
  int count = static_cast<int>(args.size());
  // For example, "box a 1 2" has 3 words, below the box minimum of 5, and is rejected.
  if (count < rule.min || (rule.max >= 0 && count > rule.max)) {
    *error = std::string("wrong number of words for '") + rule.keyword + "'";
    return false;
  }
  ActionKind kind = rule.kind;
  // The target name of set, var and random is checked here because the runtime writes vars_ with
  // this word raw, without interpolation.
  if ((kind == ActionKind::Set || kind == ActionKind::Var || kind == ActionKind::Random) && !IsName(args[0].text)) {
    *error = "bad variable name '" + args[0].text + "'";
    return false;
  }
  // Three words would leave a dangling operator or operand, as in "set x 1 +".
  if (kind == ActionKind::Set && count == 3) {
    *error = "set takes a value or 'A OP B'";
    return false;
  }
  if (kind == ActionKind::Set && count == 4) {
    const std::string& op = args[2].text;
    if (op != "+" && op != "-" && op != "*" && op != "/" && op != "%") {
      *error = "unknown operator '" + op + "'";
      return false;
    }
  }
  // The second word must be the literal "into", and the third word names the variable that
  // receives the fetched bytes.
  if (kind == ActionKind::Get && (args[1].text != "into" || !IsName(args[2].text))) {
    *error = "get takes: get URL into VARIABLE";
    return false;
  }
  return true;
}

// Makes an action of a statement line (keyword and words), resolving the keyword to its kind.
bool ParseAction(int line, const std::vector<Token>& words, Action* action, std::string* error) {
  // Callers pass only non-empty word lists, because NextStatement returns true only for a line
  // with words.
  const std::string& keyword = words[0].text;
  const ActionRule* rule = FindRule(keyword);
  if (!rule) {
    *error = "unknown action '" + keyword + "'";
    return false;
  }
  action->line = line;
  action->kind = rule->kind;
  // args excludes the keyword, so index 0 is the first operand for every kind.
  action->args.assign(words.begin() + 1, words.end());
  return CheckWords(*rule, action->args, error);
}

// next counts consumed lines. NextStatement increments it before reading, which makes reported
// line numbers 1-based.
struct Lines {
  std::vector<std::string> lines;
  size_t next = 0;
};

// Tells the caller how a block stopped: a lone "}", "} else {", or the end of the input.
enum class BlockEnd { Close, Else, Eof };

void ParseBlock(Lines& src, std::vector<Action>* out, std::vector<ParseError>* errors, BlockEnd* end);

// Parses "if A OP B {" (tokens without the trailing brace) and its branches.
bool ParseIf(Lines& src, int line, const std::vector<Token>& words, Action* action, std::vector<ParseError>* errors) {
  static const char* kOps[] = {"==", "!=", "<", ">", "<=", ">="};
  // Errors are recorded but parsing continues, so the body lines are still consumed and do not
  // leak into the enclosing block.
  if (words.size() != 4) {
    errors->push_back({line, "if takes: if A OP B {"});
  } else {
    bool known = false;
    for (const char* op : kOps) known = known || words[2].text == op;
    if (!known) errors->push_back({line, "unknown comparison '" + words[2].text + "'"});
  }
  action->line = line;
  action->kind = ActionKind::If;
  action->args.assign(words.begin() + 1, words.end());
  BlockEnd end;
  ParseBlock(src, &action->body, errors, &end);
  // After "} else {", the else branch is read into elseBody, and its own ending decides the final
  // check below.
  if (end == BlockEnd::Else) ParseBlock(src, &action->elseBody, errors, &end);
  if (end == BlockEnd::Eof) errors->push_back({line, "missing }"});
  // Always true: ParseBlock detects a bad if by comparing the error count before and after the
  // call.
  return true;
}

// Reads the next line into words; false for a blank or comment line, or one that does not
// tokenize (reported).
bool NextStatement(Lines& src, std::vector<Token>* words, int* line, std::vector<ParseError>* errors) {
  *line = static_cast<int>(++src.next);
  std::string error;
  // Lines are indexed from 0 while line numbers start at 1, hence the minus one.
  if (!Tokenize(src.lines[*line - 1], words, &error)) {
    errors->push_back({*line, error});
    return false;
  }
  // An unquoted first word starting with '#' marks a comment. A quoted "#" is not one, and the
  // quoted check comes first because a quoted word can be empty.
  return !words->empty() && (words->front().quoted || words->front().text[0] != '#');
}

// Reads statements until a closing-brace line or the end of the input, recursing through ParseIf
// for nested ifs.
void ParseBlock(Lines& src, std::vector<Action>* out, std::vector<ParseError>* errors, BlockEnd* end) {
  while (src.next < src.lines.size()) {
    int line = 0;
    std::vector<Token> words;
    if (!NextStatement(src, &words, &line, errors)) continue;
    std::string error;
    // A "}" followed by anything other than "else {" is reported, but still closes the block.
    if (IsBrace(words[0], "}")) {
      if (words.size() == 1) {
        *end = BlockEnd::Close;
        return;
      }
      if (words.size() == 3 && !words[1].quoted && words[1].text == "else" && IsBrace(words[2], "{")) {
        *end = BlockEnd::Else;
        return;
      }
      errors->push_back({line, "unexpected words after }"});
      *end = BlockEnd::Close;
      return;
    }
    // An if without a trailing "{" falls through to ParseAction and is reported as an unknown
    // action, because kActions has no "if".
    if (!words[0].quoted && words[0].text == "if" && IsBrace(words.back(), "{")) {
      words.pop_back();
      Action a;
      size_t before = errors->size();
      ParseIf(src, line, words, &a, errors);
      // The whole if is dropped when it or anything in its branches produced an error, so a
      // half-parsed condition never runs.
      if (errors->size() == before) out->push_back(std::move(a));
      continue;
    }
    Action a;
    // A quoted first word cannot name an action.
    if (words[0].quoted || !ParseAction(line, words, &a, &error)) {
      errors->push_back({line, words[0].quoted ? "an action must start with a word" : error});
      continue;
    }
    out->push_back(std::move(a));
  }
  *end = BlockEnd::Eof;
}

// Fills the handler's kind and its number or name from the words after "on". Only a false return
// with error set marks a bad head.
bool ParseHandlerHead(const std::vector<Token>& w, Handler* h, std::string* error) {
  // w: "on" EVENT [PARAM...] (without the brace)
  if (w.size() < 2) {
    *error = "on takes an event";
    return false;
  }
  const std::string& ev = w[1].text;
  size_t params = w.size() - 2;
  // Reports a wrong parameter count and returns whether the count equals n.
  auto need = [&](size_t n) {
    if (params != n) *error = "wrong number of words for 'on " + ev + "'";
    return params == n;
  };
  if (ev == "load") {
    h->kind = EventKind::Load;
    return need(0);
  }
  if (ev == "timer") {
    h->kind = EventKind::Timer;
    int64_t ms = 0;
    if (!need(1)) return false;
    // Accepts 1 to 86400000 ms (one day). Anything unparsable or outside that range is rejected.
    if (!ParseInt(w[2].text, &ms) || ms <= 0 || ms > 86400000) {
      *error = "bad timer interval '" + w[2].text + "'";
      return false;
    }
    h->number = static_cast<int>(ms < kMinTimerMs ? kMinTimerMs : ms);
    return true;
  }
  if (ev == "key" || ev == "keyup") {
    h->kind = ev == "key" ? EventKind::Key : EventKind::KeyUp;
    // With no key word, number is left as constructed. Dispatch treats a number of -1 as matching
    // any key.
    if (params > 1) return need(1);
    if (params == 1) {
      // KeyCode returns -1 for a name it does not know.
      h->number = KeyCode(w[2].text);
      if (h->number < 0) {
        *error = "unknown key '" + w[2].text + "'";
        return false;
      }
    }
    return true;
  }
  if (ev == "mouse") {
    if (!need(1)) return false;
    const std::string& what = w[2].text;
    if (what == "down") h->kind = EventKind::MouseDown;
    else if (what == "up") h->kind = EventKind::MouseUp;
    else if (what == "move") h->kind = EventKind::MouseMove;
    else {
      *error = "mouse takes down, up or move";
      return false;
    }
    return true;
  }
  // For click the word is an object id, for call a function name, and for got a variable name.
  if (ev == "click" || ev == "call" || ev == "got") {
    h->kind = ev == "click" ? EventKind::Click : ev == "call" ? EventKind::Call : EventKind::Got;
    if (!need(1)) return false;
    h->name = w[2].text;
    // Only a quoted "" can produce an empty word here.
    if (h->name.empty()) {
      *error = "empty name";
      return false;
    }
    return true;
  }
  *error = "unknown event '" + ev + "'";
  return false;
}

}  // namespace

// Case-insensitive. Named keys come from the table, a single letter or digit maps to its uppercase
// character code ("a" and "A" both give 65), "f1" to "f24" map to 112 to 135, and a number of two
// or more characters from 1 to 255 is taken as is.
int KeyCode(const std::string& name) {
  static const struct {
    const char* name;
    int vk;
  } kNames[] = {{"left", 37},  {"up", 38},     {"right", 39},  {"down", 40},     {"space", 32},
                {"enter", 13}, {"escape", 27}, {"tab", 9},     {"backspace", 8}, {"shift", 16},
                {"ctrl", 17},  {"alt", 18},    {"delete", 46}, {"home", 36},     {"end", 35}};
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& k : kNames)
    if (lower == k.name) return k.vk;
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0])))
    return std::toupper(static_cast<unsigned char>(lower[0]));
  int64_t n = 0;
  // A lone "f" never reaches this line: it is a single letter and has already returned 70.
  if (lower.size() >= 2 && lower[0] == 'f' && ParseInt(lower.substr(1), &n) && n >= 1 && n <= 24)
    return static_cast<int>(111 + n);
  if (lower.size() >= 2 && ParseInt(lower, &n) && n > 0 && n < 256) return static_cast<int>(n);
  return -1;
}

// Accepts exactly "#RRGGBB" with hex digits in either case: "#ff8000" becomes 0xFF8000.
bool ParseColor(const std::string& text, uint32_t* color) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t v = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = text[i];
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                        : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *color = v;
  return true;
}

Program ParseMovie(const std::string& text, std::vector<ParseError>* errors) {
  Program program;
  Lines src;
  // Skips a UTF-8 byte order mark so it does not become part of the first word.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // The loop runs while pos <= size, so text ending in a newline gets a final empty line, and
  // empty text gives one empty line.
  for (size_t pos = start; pos <= text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    // Strips the carriage return of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    src.lines.push_back(line);
    pos = nl + 1;
  }
  while (src.next < src.lines.size()) {
    int line = 0;
    std::vector<Token> words;
    if (!NextStatement(src, &words, &line, errors)) continue;
    std::string error;
    // A quoted first word becomes an empty head, so it matches no statement keyword and is
    // reported as unknown.
    const std::string& head = words[0].quoted ? std::string() : words[0].text;
    if (head == "stage") {
      int64_t w = 0, h = 0;
      uint32_t color = 0;
      // Width and height must be 1 to 8192. The color is optional and stays 0 when omitted.
      if ((words.size() != 3 && words.size() != 4) || !ParseInt(words[1].text, &w) || !ParseInt(words[2].text, &h) ||
          w <= 0 || h <= 0 || w > 8192 || h > 8192 || (words.size() == 4 && !ParseColor(words[3].text, &color))) {
        errors->push_back({line, "stage takes: stage WIDTH HEIGHT [#RRGGBB]"});
        continue;
      }
      // A later stage line overrides an earlier one.
      program.hasStage = true;
      program.width = static_cast<int>(w);
      program.height = static_cast<int>(h);
      program.background = color;
    } else if (head == "on") {
      Handler h;
      h.line = line;
      bool braced = IsBrace(words.back(), "{");
      if (braced) words.pop_back();
      // No body is consumed here, so the lines that follow are read as top-level statements.
      if (!braced) {
        errors->push_back({line, "a handler line ends with {"});
        continue;
      }
      bool ok = ParseHandlerHead(words, &h, &error);
      if (!ok) errors->push_back({line, error});
      BlockEnd end;
      ParseBlock(src, &h.body, errors, &end);  // also skips the body of a bad head
      if (end == BlockEnd::Eof) errors->push_back({line, "missing }"});
      if (end == BlockEnd::Else) errors->push_back({line, "else without if"});
      // A bad head drops the handler. A good head is kept with whichever of its body actions
      // parsed.
      if (ok) program.handlers.push_back(std::move(h));
    } else if (head == "var" || head == "text" || head == "box") {
      Action a;
      if (!ParseAction(line, words, &a, &error)) {
        errors->push_back({line, error});
        continue;
      }
      program.setup.push_back(std::move(a));
    } else if (head == "}") {
      errors->push_back({line, "unexpected }"});
    } else {
      errors->push_back({line, "unknown statement '" + words[0].text + "'"});
    }
  }
  return program;
}

// ---- runtime -------------------------------------------------------------------------------------

namespace {

// "set NAME A OP B"; wraps around on overflow instead of invoking undefined behaviour. The caller
// has ruled out dividing by 0.
int64_t Arithmetic(int64_t x, const std::string& op, int64_t y) {
  // Unsigned arithmetic wraps modulo 2^64: INT64_MAX + 1 gives INT64_MIN.
  uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  if (op == "+") return static_cast<int64_t>(ux + uy);
  if (op == "-") return static_cast<int64_t>(ux - uy);
  if (op == "*") return static_cast<int64_t>(ux * uy);
  // x / -1 is computed as an unsigned negation, and any x % -1 is 0.
  if (y == -1) return op == "/" ? static_cast<int64_t>(0 - ux) : 0;  // INT64_MIN / -1 overflows
  // C++ division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
  return op == "/" ? x / y : x % y;
}

// "if A CMP B": numbers compare as numbers when both sides are integers, otherwise as text.
bool Compare(const std::string& l, const std::string& cmp, const std::string& r) {
  int64_t x = 0, y = 0;
  int order;
  // "10" > "9" holds numerically, but "10" < "9x" holds as text, because only one side of the
  // second pair is an integer.
  if (ParseInt(l, &x) && ParseInt(r, &y)) order = x < y ? -1 : x > y ? 1 : 0;
  else order = l < r ? -1 : l > r ? 1 : 0;
  // Any other operator falls through to >=. The parser only lets the six known comparisons
  // through.
  return cmp == "=="   ? order == 0
         : cmp == "!=" ? order != 0
         : cmp == "<"  ? order < 0
         : cmp == ">"  ? order > 0
         : cmp == "<=" ? order <= 0
                       : order >= 0;
}

}  // namespace

// The state of one handler run. result points at the caller's string for return, and returned
// stops Exec for this frame only.
struct MovieRuntime::Frame {
  int layer = 0;
  std::shared_ptr<const Program> program;  // keeps the actions alive while they run
  std::map<std::string, std::string> locals;
  std::string* result = nullptr;
  bool returned = false;
};

// A handler chosen by Dispatch. The shared_ptr keeps the handler pointer valid even if its layer
// is replaced before it runs.
struct MovieRuntime::Pending {
  int layer;
  std::shared_ptr<const Program> program;
  const Handler* handler;
};

MovieRuntime::MovieRuntime(MovieHost& host) : host_(host) {}

MovieRuntime::~MovieRuntime() = default;

// Non-positive sizes are ignored, so the previous default stays.
void MovieRuntime::SetDefaultStage(int width, int height) {
  if (width > 0 && height > 0) defaultWidth_ = width, defaultHeight_ = height;
}

// The stage size comes from layer 0's program when it declared a stage line. Otherwise the
// defaults apply.
int MovieRuntime::StageWidth() const {
  auto it = layers_.find(0);
  return it != layers_.end() && it->second.program->hasStage ? it->second.program->width : defaultWidth_;
}

int MovieRuntime::StageHeight() const {
  auto it = layers_.find(0);
  return it != layers_.end() && it->second.program->hasStage ? it->second.program->height : defaultHeight_;
}

uint32_t MovieRuntime::StageColor() const {
  auto it = layers_.find(0);
  // Without a stage line on layer 0, the background is 0.
  return it != layers_.end() && it->second.program->hasStage ? it->second.program->background : 0;
}

// Errors are reported only as escaped trace lines, and execution goes on.
void MovieRuntime::Error(int layer, int line, const std::string& message) {
  host_.Trace("error layer=" + std::to_string(layer) + " line=" + std::to_string(line) + " " + TraceEscape(message));
}

// Each timer is removed from timers_ and stopped in the host, so a late tick finds no entry and is
// ignored.
void MovieRuntime::StopLayerTimers(Layer& layer) {
  for (int id : layer.timers) {
    timers_.erase(id);
    host_.StopTimer(id);
  }
  layer.timers.clear();
}

// An unknown layer falls back to layer 0's URL, and then to an empty string.
std::string MovieRuntime::LayerUrl(int layer) const {
  auto it = layers_.find(layer);
  if (it != layers_.end()) return it->second.url;
  it = layers_.find(0);
  return it != layers_.end() ? it->second.url : std::string();
}

void MovieRuntime::LoadLayer(int layer, const std::string& url, const std::string& text) {
  if (halted_) return;
  std::vector<ParseError> errors;
  // Parse errors do not stop the load: whatever parsed still runs, and the errors are traced
  // afterwards.
  auto program = std::make_shared<const Program>(ParseMovie(text, &errors));
  auto old = layers_.find(layer);
  // The old layer, with its objects and timers, is removed before the new slot is made, so the new
  // program starts with no objects.
  if (old != layers_.end()) {
    StopLayerTimers(old->second);
    layers_.erase(old);
  }
  Layer& slot = layers_[layer];
  slot.url = url;
  slot.program = program;
  host_.Trace("load layer=" + std::to_string(layer) + " url=" + TraceEscape(url) +
              " handlers=" + std::to_string(program->handlers.size()) + " errors=" + std::to_string(errors.size()));
  for (const ParseError& e : errors) Error(layer, e.line, e.message);

  // Setup runs through Exec directly, not Run, so depth_ is unchanged and the step counter is not
  // reset.
  Frame setup;
  setup.layer = layer;
  setup.program = program;
  Exec(setup, program->setup);

  auto here = layers_.find(layer);
  // Setup may have unloaded or replaced this layer, for example with unloadmovie. Its timers and
  // load handlers are then skipped.
  if (here == layers_.end() || here->second.program != program) return;
  for (size_t i = 0; i < program->handlers.size(); ++i) {
    const Handler& h = program->handlers[i];
    if (h.kind != EventKind::Timer) continue;
    // timers_ maps each id to the pair (layer, handler index), which Timer uses to find the
    // handler on each tick.
    int id = nextTimer_++;
    timers_[id] = {layer, static_cast<int>(i)};
    here->second.timers.push_back(id);
    host_.StartTimer(id, h.number);
  }
  for (const Handler& h : program->handlers) {
    auto now = layers_.find(layer);
    if (halted_ || now == layers_.end() || now->second.program != program) break;  // replaced meanwhile
    // Load handlers run in program order with no locals. The check above is repeated before each
    // one because a handler may replace the layer.
    if (h.kind == EventKind::Load) Run(layer, program, h, {}, nullptr);
  }
  host_.Invalidate();
}

// Unloading a layer that does not exist is a no-op.
void MovieRuntime::UnloadLayer(int layer) {
  auto it = layers_.find(layer);
  if (it == layers_.end()) return;
  StopLayerTimers(it->second);
  layers_.erase(it);
  host_.Invalidate();
}

bool MovieRuntime::HasLayer(int layer) const { return layers_.count(layer) != 0; }

void MovieRuntime::RequestLayer(int layer, const std::string& url) {
  if (halted_) return;
  uint32_t id = nextRequest_++;
  Request& r = requests_[id];
  r.layer = layer;
  // The URL is resolved against layer 0's URL. The request's variable stays empty, which is how
  // RequestDone knows to load a layer.
  r.url = ResolveUrl(LayerUrl(0), url);
  host_.RequestUrl(r.url, id);
}

bool MovieRuntime::IsRequest(uint32_t requestId) const { return requests_.count(requestId) != 0; }

void MovieRuntime::RequestDone(uint32_t requestId, const std::string& streamUrl, const std::string& bytes) {
  auto it = requests_.find(requestId);
  if (it == requests_.end() || halted_) return;
  // The request is copied before it is erased, because erase invalidates the iterator it was read
  // through.
  Request r = it->second;
  requests_.erase(it);
  if (!r.variable.empty()) {
    vars_[r.variable] = bytes;
    // The bytes are stored first, so "on got NAME" handlers see the new value, with the resolved
    // URL in the local "url".
    Dispatch(EventKind::Got, r.variable, -1, {{"url", r.url}});
  } else if (r.layer >= 0) {
    // The stream URL given by the host is preferred over the requested one, and becomes the
    // layer's base for later relative URLs.
    LoadLayer(r.layer, streamUrl.empty() ? r.url : streamUrl, bytes);
  }
}

bool MovieRuntime::InvokeXml(const std::string& xml, std::string* resultXml) {
  std::string name;
  std::vector<InvokeArg> args;
  // Returns false both for unparsable XML and, through CallFunction, when no handler matches.
  if (!ParseInvokeXml(xml, &name, &args)) {
    host_.Trace("call ? bad invoke xml=" + TraceEscape(xml));
    return false;
  }
  host_.Trace("call " + TraceEscape(name) + " args=" + FormatArgs(args));
  return CallFunction(name, args, resultXml);
}

// Runs only the first "on call NAME" handler found, searching layers in ascending number and then
// in handler order. Arguments become the locals "1", "2" and so on, plus "argc".
bool MovieRuntime::CallFunction(const std::string& name, const std::vector<InvokeArg>& args, std::string* resultXml) {
  if (halted_) return false;
  for (const auto& entry : layers_) {
    // The copied shared_ptr keeps the program alive if the handler unloads its own layer. The
    // function returns right after Run, so it never keeps iterating layers_ after the handler
    // changed it.
    std::shared_ptr<const Program> program = entry.second.program;
    for (const Handler& h : program->handlers) {
      if (h.kind != EventKind::Call || h.name != name) continue;
      std::map<std::string, std::string> locals;
      for (size_t i = 0; i < args.size(); ++i) locals[std::to_string(i + 1)] = args[i].text;
      locals["argc"] = std::to_string(args.size());
      std::string result;
      bool returned = Run(entry.first, program, h, std::move(locals), &result);
      // "<string>" wraps the returned text when a return ran. Otherwise the result is
      // "<undefined/>", even when Run refused because of depth.
      if (resultXml) *resultXml = returned ? "<string>" + EncodeXmlEntities(result) + "</string>" : "<undefined/>";
      return true;
    }
  }
  return false;
}

// Collects every matching handler first and runs them afterwards. A collected handler still runs
// even if an earlier one unloaded or replaced its layer.
void MovieRuntime::Dispatch(EventKind kind, const std::string& name, int number,
                            std::map<std::string, std::string> locals) {
  if (halted_) return;
  std::vector<Pending> todo;
  for (const auto& entry : layers_) {
    for (const Handler& h : entry.second.program->handlers) {
      if (h.kind != kind) continue;
      // A key handler with number -1 matches every key. Others match only their own code.
      if ((kind == EventKind::Key || kind == EventKind::KeyUp) && h.number != -1 && h.number != number) continue;
      if ((kind == EventKind::Got || kind == EventKind::Click) && h.name != name) continue;
      if (kind == EventKind::Click) {
        auto obj = entry.second.objects.find(name);
        if (obj == entry.second.objects.end()) continue;  // clicks belong to the object's own layer
      }
      todo.push_back({entry.first, entry.second.program, &h});
    }
  }
  for (const Pending& p : todo) {
    if (halted_) break;
    // Run takes locals by value, so each handler gets its own copy.
    Run(p.layer, p.program, *p.handler, locals, nullptr);
  }
}

void MovieRuntime::KeyDown(int vk) { Dispatch(EventKind::Key, "", vk, {{"key", std::to_string(vk)}}); }

void MovieRuntime::KeyUp(int vk) { Dispatch(EventKind::KeyUp, "", vk, {{"key", std::to_string(vk)}}); }

// Move and up dispatch at once. A press hit-tests first, then dispatches the mouse-down handlers,
// then one click per box that was hit.
void MovieRuntime::Mouse(MouseKind kind, int x, int y) {
  std::map<std::string, std::string> locals{{"x", std::to_string(x)}, {"y", std::to_string(y)}};
  if (kind == MouseKind::Move) return Dispatch(EventKind::MouseMove, "", -1, locals);
  if (kind == MouseKind::Up) return Dispatch(EventKind::MouseUp, "", -1, locals);
  // Which boxes are under the point, decided before any handler moves them.
  std::vector<std::string> hits;
  for (const auto& entry : layers_)
    for (const std::string& id : entry.second.order) {
      const Object& o = entry.second.objects.at(id);
      // Hit test is half-open: a box at x=10 with w=5 covers x from 10 to 14.
      if (o.visible && o.kind == DrawItem::Box && x >= o.x && y >= o.y && x < o.x + o.w && y < o.y + o.h)
        hits.push_back(id);
    }
  Dispatch(EventKind::MouseDown, "", -1, locals);
  for (const std::string& id : hits) Dispatch(EventKind::Click, id, -1, locals);
}

// An id that is stale or belongs to a halted runtime is ignored.
void MovieRuntime::Timer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || halted_) return;
  int layer = it->second.first;
  size_t index = static_cast<size_t>(it->second.second);
  auto l = layers_.find(layer);
  // The index is checked against the current program because the layer may have been reloaded.
  if (l == layers_.end() || index >= l->second.program->handlers.size()) return;
  std::shared_ptr<const Program> program = l->second.program;
  Run(layer, program, program->handlers[index], {}, nullptr);
}

// Strips one leading "_root.", "_level0." or "/:" from names the host uses, so "_root.score"
// reaches the script variable "score".
static std::string VariableKey(const std::string& name) {
  static const char* kPrefixes[] = {"_root.", "_level0.", "/:"};
  for (const char* p : kPrefixes) {
    size_t n = std::char_traits<char>::length(p);
    if (name.compare(0, n, p) == 0) return name.substr(n);
  }
  return name;
}

bool MovieRuntime::GetVariable(const std::string& name, std::string* value) const {
  auto it = vars_.find(VariableKey(name));
  if (it == vars_.end()) return false;
  *value = it->second;
  return true;
}

// Writes even after Halt, and asks the host to repaint.
void MovieRuntime::SetVariable(const std::string& name, const std::string& value) {
  vars_[VariableKey(name)] = value;
  host_.Invalidate();
}

// Items come in ascending layer order, then definition order. Text is interpolated with global
// variables only, because no frame is passed.
std::vector<DrawItem> MovieRuntime::DisplayList() const {
  std::vector<DrawItem> items;
  for (const auto& entry : layers_)
    for (const std::string& id : entry.second.order) {
      const Object& o = entry.second.objects.at(id);
      if (!o.visible) continue;
      DrawItem d;
      d.kind = o.kind;
      d.x = o.x, d.y = o.y, d.w = o.w, d.h = o.h;
      d.color = o.color;
      d.size = o.size;
      if (o.kind == DrawItem::Text) d.text = Interpolate(nullptr, o.text);
      items.push_back(d);
    }
  return items;
}

// Layers stay in place, so DisplayList still works after a halt.
void MovieRuntime::Halt() {
  if (halted_) return;
  halted_ = true;
  for (auto& entry : layers_) StopLayerTimers(entry.second);
  timers_.clear();
  requests_.clear();
}

bool MovieRuntime::Run(int layer, const std::shared_ptr<const Program>& program, const Handler& handler,
                       std::map<std::string, std::string> locals, std::string* result) {
  if (halted_) return false;
  if (depth_ >= kMaxDepth) {
    Error(layer, handler.line, "handlers nested too deeply");
    return false;
  }
  // The step budget is reset only for an outermost run, so nested handlers all draw on the same
  // event's budget.
  if (depth_ == 0) {
    steps_ = 0;
    exhausted_ = false;
  }
  Frame frame;
  frame.layer = layer;
  frame.program = program;
  frame.locals = std::move(locals);
  frame.result = result;
  {
    // Kept right when an exception (out of memory) leaves the handler: later events still run.
    struct Nesting {
      // Restores depth_ in its destructor, so an exception leaving Exec cannot leave the depth too
      // high.
      explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
      ~Nesting() { --depth_; }
      Nesting(const Nesting&) = delete;
      Nesting& operator=(const Nesting&) = delete;
      int& depth_;
    } nesting(depth_);
    Exec(frame, handler.body);
  }
  // Only the outermost run asks for a repaint, once per event.
  if (depth_ == 0 && !halted_) host_.Invalidate();
  return frame.returned;
}

void MovieRuntime::Exec(Frame& frame, const std::vector<Action>& actions) {
  for (const Action& a : actions) {
    if (frame.returned || halted_ || exhausted_) return;
    // Each action costs one step before it runs, and an if also pays for its branch actions.
    // exhausted_ stays set until the next outermost Run, so every outer frame stops too.
    if (++steps_ > kMaxSteps) {
      exhausted_ = true;
      Error(frame.layer, a.line, "too much work for one event: the event's handlers stop here");
      return;
    }
    ExecOne(frame, a);
  }
}

// Replaces "$$" with "$", and "$name" or "${name}" with the local value, falling back to the
// global value or to nothing. With x=5, "a$x$$" becomes "a5$".
std::string MovieRuntime::Interpolate(const Frame* frame, const std::string& text) const {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    std::string name;
    size_t j = i + 1;
    if (j < text.size() && text[j] == '{') {
      size_t close = text.find('}', j);
      if (close == std::string::npos) {
        // A "${" with no closing brace is copied literally, with the rest of the text.
        out += text.substr(i);
        break;
      }
      name = text.substr(j + 1, close - j - 1);
      j = close + 1;
    } else {
      while (j < text.size() && IsNameChar(text[j])) name += text[j++];
    }
    // A "$" not followed by a name character is kept as is.
    if (name.empty()) {
      out += text[i++];
      continue;
    }
    if (frame) {
      auto l = frame->locals.find(name);
      if (l != frame->locals.end()) {
        out += l->second;
        i = j;
        continue;
      }
    }
    auto g = vars_.find(name);
    if (g != vars_.end()) out += g->second;
    i = j;
    // Stops early once the result is over the limit, instead of building it in full.
    if (out.size() > kMaxText) break;
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  steps_ += static_cast<int64_t>(out.size() / kTextPerStep);
  return out;
}

std::string MovieRuntime::Arg(Frame& frame, const Action& action, size_t index) const {
  // A missing word reads as an empty string.
  return index < action.args.size() ? Interpolate(&frame, action.args[index].text) : std::string();
}

bool MovieRuntime::IntArg(Frame& frame, const Action& action, size_t index, int64_t* value) {
  std::string text = Arg(frame, action, index);
  if (ParseInt(text, value)) return true;
  Error(frame.layer, action.line, "not a number: '" + text + "'");
  return false;
}

// An object in the calling layer wins. Otherwise the first layer, in ascending number, holding
// that id is used.
MovieRuntime::Object* MovieRuntime::FindObject(int layer, const std::string& id) {
  auto own = layers_.find(layer);
  if (own != layers_.end()) {
    auto o = own->second.objects.find(id);
    if (o != own->second.objects.end()) return &o->second;
  }
  for (auto& entry : layers_) {
    auto o = entry.second.objects.find(id);
    if (o != entry.second.objects.end()) return &o->second;
  }
  return nullptr;
}

// Handles "box ID X Y W H [COLOR]" and "text ID X Y TEXT [COLOR [SIZE]]". Any bad number or color
// returns before the object is stored, so an existing object stays unchanged.
void MovieRuntime::DefineObject(Frame& frame, const Action& a) {
  auto layer = layers_.find(frame.layer);
  if (layer == layers_.end()) return;
  Object o;
  int64_t x = 0, y = 0, w = 0, h = 0;
  std::string id = Arg(frame, a, 0);
  if (!IntArg(frame, a, 1, &x) || !IntArg(frame, a, 2, &y)) return;
  size_t next;
  if (a.kind == ActionKind::Box) {
    if (!IntArg(frame, a, 3, &w) || !IntArg(frame, a, 4, &h)) return;
    o.kind = DrawItem::Box;
    next = 5;
  } else {
    o.kind = DrawItem::Text;
    o.text = a.args[3].text;  // kept raw: interpolated whenever it is painted
    next = 4;
  }
  o.x = static_cast<int>(x), o.y = static_cast<int>(y), o.w = static_cast<int>(w), o.h = static_cast<int>(h);
  if (next < a.args.size()) {
    std::string c = Arg(frame, a, next);
    if (!ParseColor(c, &o.color)) return Error(frame.layer, a.line, "bad color '" + c + "'");
  }
  // A size word is read only for text, and only after a color word.
  if (o.kind == DrawItem::Text && next + 1 < a.args.size()) {
    int64_t size = 0;
    if (!IntArg(frame, a, next + 1, &size)) return;
    // Clamped to 4 to 400: a size of 1000 becomes 400.
    o.size = size < 4 ? 4 : size > 400 ? 400 : static_cast<int>(size);
  }
  Layer& l = layer->second;
  // Redefining an id keeps its drawing position but replaces every field with a fresh Object, so
  // earlier show, move and color changes are lost.
  if (!l.objects.count(id)) l.order.push_back(id);
  l.objects[id] = o;
}

void MovieRuntime::ExecOne(Frame& frame, const Action& a) {
  switch (a.kind) {
    case ActionKind::Set:
    case ActionKind::Var: return ExecSet(frame, a);
    case ActionKind::Random: return ExecRandom(frame, a);
    case ActionKind::If: return ExecIf(frame, a);
    case ActionKind::Box:
    case ActionKind::Text: return DefineObject(frame, a);
    case ActionKind::Show: return ExecShow(frame, a, true);
    case ActionKind::Hide: return ExecShow(frame, a, false);
    case ActionKind::Move: return ExecMove(frame, a);
    case ActionKind::Color: return ExecColor(frame, a);
    case ActionKind::Ext: return ExecExt(frame, a);
    case ActionKind::FsCommand:
    case ActionKind::DoFsCommand: return ExecFsCommand(frame, a);
    case ActionKind::Get: return ExecGet(frame, a);
    case ActionKind::Open: return ExecOpen(frame, a);
    case ActionKind::LoadMovie: return ExecLoadMovie(frame, a);
    case ActionKind::UnloadMovie: return ExecUnloadMovie(frame, a);
    case ActionKind::Trace: return host_.Trace("trace " + TraceEscape(Arg(frame, a, 0)));
    case ActionKind::Return: return ExecReturn(frame, a);
    case ActionKind::Call: return ExecCall(frame, a);
  }
}

void MovieRuntime::ExecSet(Frame& frame, const Action& a) {
  const std::string& name = a.args[0].text;
  // With one or two words, the value is the interpolated second word, or empty for "var x".
  if (a.args.size() <= 2) {
    vars_[name] = Arg(frame, a, 1);
    return;
  }
  int64_t x = 0, y = 0;
  if (!IntArg(frame, a, 1, &x) || !IntArg(frame, a, 3, &y)) return;
  const std::string& op = a.args[2].text;
  // Division by zero is reported, and the variable keeps its old value.
  if ((op == "/" || op == "%") && y == 0) return Error(frame.layer, a.line, "division by zero");
  vars_[name] = std::to_string(Arithmetic(x, op, y));
}

// A xorshift step with shifts 13, 17 and 5. A state of zero would stay zero.
uint32_t MovieRuntime::NextRandom() {
  randomState_ ^= randomState_ << 13;
  randomState_ ^= randomState_ >> 17;
  randomState_ ^= randomState_ << 5;
  return randomState_;
}

void MovieRuntime::ExecRandom(Frame& frame, const Action& a) {
  int64_t lo = 0, hi = 0;
  if (!IntArg(frame, a, 1, &lo) || !IntArg(frame, a, 2, &hi)) return;
  // Reversed bounds are swapped: "random r 10 1" behaves like "random r 1 10".
  if (hi < lo) std::swap(lo, hi);
  uint32_t random = NextRandom();
  // For lo=1 and hi=6, span is 6, pick is 0 to 5, and the result is 1 to 6. The span wraps to 0
  // only for the full int64 range.
  uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;  // 0: the whole range
  uint64_t pick = span ? random % span : random;
  vars_[a.args[0].text] = std::to_string(static_cast<int64_t>(static_cast<uint64_t>(lo) + pick));
}

void MovieRuntime::ExecIf(Frame& frame, const Action& a) {
  // Both sides are interpolated, but the operator word is used raw.
  std::string l = Arg(frame, a, 0), r = Arg(frame, a, 2);
  Exec(frame, Compare(l, a.args[1].text, r) ? a.body : a.elseBody);
}

void MovieRuntime::ExecShow(Frame& frame, const Action& a, bool visible) {
  // A missing object is ignored silently.
  if (Object* o = FindObject(frame.layer, Arg(frame, a, 0))) o->visible = visible;
}

void MovieRuntime::ExecMove(Frame& frame, const Action& a) {
  int64_t x = 0, y = 0;
  if (!IntArg(frame, a, 1, &x) || !IntArg(frame, a, 2, &y)) return;
  if (Object* o = FindObject(frame.layer, Arg(frame, a, 0))) o->x = static_cast<int>(x), o->y = static_cast<int>(y);
}

void MovieRuntime::ExecColor(Frame& frame, const Action& a) {
  uint32_t c = 0;
  std::string text = Arg(frame, a, 1);
  // The color is checked before the object is looked up, so a bad color is reported even for an
  // unknown id.
  if (!ParseColor(text, &c)) return Error(frame.layer, a.line, "bad color '" + text + "'");
  if (Object* o = FindObject(frame.layer, Arg(frame, a, 0))) o->color = c;
}

void MovieRuntime::ExecExt(Frame& frame, const Action& a) {
  std::string name = Arg(frame, a, 0), arg = Arg(frame, a, 1);
  host_.Trace("ext " + TraceEscape(name) + " arg=" + TraceEscape(arg));
  host_.CallExternal(name, arg);
}

void MovieRuntime::ExecFsCommand(Frame& frame, const Action& a) {
  bool viaPage = a.kind == ActionKind::DoFsCommand;
  std::string command = Arg(frame, a, 0), arg = Arg(frame, a, 1);
  host_.Trace((viaPage ? "dofscommand " : "fscommand ") + TraceEscape(command) + " arg=" + TraceEscape(arg));
  if (viaPage) host_.DoFsCommand(command, arg);
  else host_.FsCommand(command, arg);
}

void MovieRuntime::ExecGet(Frame& frame, const Action& a) {
  uint32_t id = nextRequest_++;
  Request& r = requests_[id];
  r.variable = a.args[2].text;
  // The URL is resolved against the running layer's URL. When the request completes, RequestDone
  // stores the bytes and fires "on got NAME".
  r.url = ResolveUrl(LayerUrl(frame.layer), Arg(frame, a, 0));
  std::string url = r.url;
  host_.Trace("get url=" + TraceEscape(url) + " var=" + r.variable);
  host_.RequestUrl(url, id);
}

void MovieRuntime::ExecOpen(Frame& frame, const Action& a) {
  // The target defaults to "_blank" when it is not given.
  std::string url = Arg(frame, a, 0), target = a.args.size() > 1 ? Arg(frame, a, 1) : "_blank";
  if (target.empty()) target = "_blank";  // an empty target would make the host fetch a stream
  host_.Trace("open url=" + TraceEscape(url) + " target=" + TraceEscape(target));
  host_.OpenUrl(url, target);
}

void MovieRuntime::ExecLoadMovie(Frame& frame, const Action& a) {
  int64_t layer = 0;
  if (!IntArg(frame, a, 0, &layer)) return;
  uint32_t id = nextRequest_++;
  Request& r = requests_[id];
  r.layer = static_cast<int>(layer);
  // The layer loads only when RequestDone later receives the bytes.
  r.url = ResolveUrl(LayerUrl(frame.layer), Arg(frame, a, 1));
  std::string url = r.url;
  host_.Trace("loadmovie layer=" + std::to_string(layer) + " url=" + TraceEscape(url));
  host_.RequestUrl(url, id);
}

void MovieRuntime::ExecUnloadMovie(Frame& frame, const Action& a) {
  int64_t layer = 0;
  // A layer may unload itself. The running frame keeps its program alive through its shared_ptr.
  if (IntArg(frame, a, 0, &layer)) UnloadLayer(static_cast<int>(layer));
}

void MovieRuntime::ExecReturn(Frame& frame, const Action& a) {
  // Return stores the first word, or an empty string, only when a caller asked for a result, then
  // stops the rest of this frame.
  if (frame.result) *frame.result = Arg(frame, a, 0);
  frame.returned = true;
}

void MovieRuntime::ExecCall(Frame& frame, const Action& a) {
  std::vector<InvokeArg> args;
  // Every argument is passed as a string. The called handler nests, so it counts toward the depth
  // limit and the event's step budget.
  for (size_t i = 1; i < a.args.size(); ++i) args.push_back({InvokeArg::String, Arg(frame, a, i)});
  std::string ignored;
  if (!CallFunction(Arg(frame, a, 0), args, &ignored))
    Error(frame.layer, a.line, "no handler 'on call " + Arg(frame, a, 0) + "'");
}

}  // namespace movie
