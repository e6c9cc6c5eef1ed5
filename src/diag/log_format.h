// The diagnostics log's line format, written by CDiagnosticsLog and read by gamecheck --log. One
// record per line:
//
//   <ms since start> TAB <kind> [TAB <field>]...
//
//   0.00   start    D:\game\player-diag.exe  1.0.0  4bbf5686fa10e6b88c63b1ec0530fb38
//   12.40  stage    plug-in load  3.20
//   15.00  request  catch.mov  package D:\game\data.pak entry catch.mov  20480  0.41
//   15.20  request  nothere.png  missing  0  0.12
//   20.10  answer   r  1
//   20.10  command  SS  slot1,hello  known  0.03
//   31.00  summary  missing  nothere.png  3
//
// Fields are UTF-8; a tab, line break, other control character or '%' inside one is written as
// %XX, so every record stays one line, and a long field is cut (kMaxField). Times are in ms with
// two decimals. Each kind's fields, in order, are named below by their positions in the line.
// Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace diaglog {

constexpr char kSeparator = '\t';
constexpr char kEscape = '%';
// A field longer than this is cut and marked with how long it was.
constexpr size_t kMaxField = 1024;
// Written once when the log reaches its size bound: only the summary follows.
constexpr char kFullLine[] = "log full: later events are left out";

// Every record starts with the time and the kind.
enum : size_t { kTimeAt = 0, kKindAt = 1 };

// The first record: the executable's path, the product version and the executable's build id
// (which names its symbols file). Logs of earlier versions end after the path.
constexpr char kStart[] = "start";
enum : size_t { kStartExecutableAt = 2, kStartVersionAt, kStartBuildIdAt, kStartFields };
// A start-up stage and how long it took.
constexpr char kStage[] = "stage";
enum : size_t { kStageNameAt = 2, kStageMsAt, kStageFields };
// A content request: the name asked for, what served it (kMissing when nothing did), its size.
constexpr char kRequest[] = "request";
enum : size_t { kRequestNameAt = 2, kRequestSourceAt, kRequestSizeAt, kRequestMsAt, kRequestFields };
constexpr char kMissing[] = "missing";
// An answer for the movie.
constexpr char kAnswer[] = "answer";
enum : size_t { kAnswerNameAt = 2, kAnswerTextAt, kAnswerFields };
// A host command: its code, argument, whether the player knows it (kKnown or kUnknown).
constexpr char kCommand[] = "command";
enum : size_t { kCommandCodeAt = 2, kCommandArgumentAt, kCommandKnownAt, kCommandMsAt, kCommandFields };
constexpr char kKnown[] = "known";
constexpr char kUnknown[] = "unknown";
// A start-script statement that failed: where, which, why.
constexpr char kStatementFailed[] = "statement-failed";
enum : size_t { kStatementWhereAt = 2, kStatementTextAt, kStatementWhyAt, kStatementFields };
// An error box the player showed.
constexpr char kBox[] = "box";
enum : size_t { kBoxTextAt = 2, kBoxFields };
// The exit summary, one record per line of it (names in their written form):
//   summary  missing|unknown-command  name  count
//   summary  missing-others|unknown-command-others  count   (the names beyond the tally's bound)
//   summary  slowest  name  ms
constexpr char kSummary[] = "summary";
enum : size_t { kSummaryWhatAt = 2, kSummaryNameAt, kSummaryCountAt, kSummaryFields };
enum : size_t { kSummaryOthersCountAt = 3, kSummaryOthersFields };
enum : size_t { kSummarySlowestMsAt = 4 };
constexpr char kSummaryMissing[] = "missing";
constexpr char kSummaryUnknownCommand[] = "unknown-command";
constexpr char kSummaryMissingOthers[] = "missing-others";
constexpr char kSummaryUnknownCommandOthers[] = "unknown-command-others";
constexpr char kSummarySlowest[] = "slowest";
// The last record of a log that was finished.
constexpr char kEnd[] = "end";

// A field in its written form: escaped, and cut past kMaxField.
std::string EncodeField(const std::string& text);
// A written field with its escapes undone; a '%' without two hex digits after it stays as it is.
std::string DecodeField(const std::string& field);
// The time as written: ms with two decimals.
std::string FormatTime(double ms);
// One record, line break included; writtenFields are already in their written form.
std::string FormatLine(double ms, const char* kind, const std::vector<std::string>& writtenFields);
// The fields of one line (without its line break), time and kind first, decoded.
std::vector<std::string> SplitLine(const std::string& line);

}  // namespace diaglog
