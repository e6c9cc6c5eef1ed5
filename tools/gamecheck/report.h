// What a dry run of a game folder found, as plain data, and its two printed forms: text for people
// and JSON for tools. Portable.
#pragma once

#include <ostream>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace gamecheck {

enum class Severity { kError, kWarning };

// Where a finding comes from; a later source (a player log) adds its own.
enum class Origin {
  kPackages,  // the packages and add-ons of the folder
  kScript,    // the prepared script, read without running it
  kRun,       // running the script against the recording player
  kLog,       // a diagnostics player's log merged with --log
};

struct Finding {
  Severity severity = Severity::kWarning;
  Origin origin = Origin::kScript;
  std::string code;     // stable name of the check, e.g. "unknown-statement"
  std::string file;     // e.g. "data.pak: init.xml"; empty when the finding has no file
  int line = 0;         // 0 when unknown
  std::string element;  // the element's name as written; empty when none
  std::string subject;  // what the finding is about (an attribute, a name, a file)
  std::string message;
};

struct PackageInfo {
  std::string name;  // relative to the game folder: "data.pak", "Addons/bonus.ulm"
  bool addOn = false;
  bool opened = false;  // false: the player skips it
  int entries = 0;
  std::vector<std::string> damaged;  // entries that do not extract with the content key
};

struct ConfigSetting {
  std::string key;
  std::string value;  // the final value, as text
  int times = 0;      // how often it was set
};

struct Geometry {
  int windowWidth = 0;  // client size that goes with the outer window size
  int windowHeight = 0;
  int posX = 0;
  int posY = 0;
  bool center = true;
  bool captionShown = true;
  int gameWidth = 0;
  int gameHeight = 0;
  int safeWidth = 0;
  int safeHeight = 0;
  int requestedWidth = 0;
  int requestedHeight = 0;
  int stageWidth = 0;
  int stageHeight = 0;
  bool wide = false;
  bool explicitRes = false;
  int explicitWidth = 0;
  int explicitHeight = 0;
  int explicitRate = 0;
  int fsModes = 0;  // FSMODES entries
  // Who gives the window its size: "full screen" (SF), "OSFC" or "nothing" (it stays 0 x 0).
  std::string sizedBy;
};

struct MovieInfo {
  bool started = false;
  std::string url;
  std::string served;  // "package", "disk" or "missing"
  bool resize = false;
  int posX = 0;
  int posY = 0;
  bool center = true;
  int starts = 0;  // movie statements that started it
};

struct FunctionInfo {
  std::string name;
  std::string type;
  std::string file;
  int line = 0;
};

struct TimerInfo {
  bool repeat = false;
  int delay = 0;
  std::string text;
  std::string file;
  int line = 0;
};

struct CommandInfo {
  std::string command;
  std::string argument;
  std::string code;     // the table code it matched; empty when none
  std::string outcome;  // "run", "unknown", "ignored", "not run in a dry run"
  std::string file;
  int line = 0;
};

struct FileUse {
  std::string name;    // as the player asks for it (resolved)
  std::string usedBy;  // "movie", "load", "ref", "include", "element", "ICON"
  std::string served;  // "package", "disk" or "missing"
};

struct LogTime {
  std::string name;
  double ms = 0;
};

struct LogCount {
  std::string name;
  uint64_t count = 0;
};

// What a merged diagnostics log showed of a real run.
struct LogInfo {
  bool read = false;
  std::string file;
  std::string executable;
  std::string version, buildId;  // of the player that wrote the log; empty in logs of earlier versions
  bool ended = false;  // an orderly exit wrote the end line
  bool full = false;   // the log reached its size limit
  uint64_t requests = 0, missingRequests = 0, commands = 0, unknownCommands = 0, answers = 0;
  uint64_t skippedLines = 0;
  std::vector<LogTime> stages;
  std::vector<LogTime> slowest;
  std::vector<LogCount> missing;  // names asked for that nothing held
  std::vector<LogCount> unknown;  // command codes the player does not know
  uint64_t otherMissing = 0, otherUnknown = 0;
  std::vector<std::string> boxes;
};

struct Report {
  std::string folder;
  std::vector<PackageInfo> packages;
  bool scriptLoaded = false;
  std::vector<Finding> findings;
  std::vector<ConfigSetting> config;
  Geometry geometry;
  MovieInfo movie;
  std::vector<FunctionInfo> functions;
  std::vector<TimerInfo> timers;
  std::vector<CommandInfo> commands;
  std::vector<FileUse> files;
  LogInfo log;

  int Errors() const;
  int Warnings() const;
  // Adds a finding unless one with the same code, file, line and subject is there already, so a
  // statement that runs twice (a function called twice) is reported once.
  void Add(Finding f);

 private:
  std::set<std::tuple<std::string, std::string, int, std::string>> seen_;
};

void WriteText(const Report& report, std::ostream& out);
void WriteJson(const Report& report, std::ostream& out);

const char* SeverityName(Severity s);
const char* OriginName(Origin o);

}  // namespace gamecheck
