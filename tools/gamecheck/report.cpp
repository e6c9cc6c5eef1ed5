/*
 * Gives the report's enums their printed names, counts and deduplicates findings, and prints a
 * Report in two forms. WriteText prints the packages, then the script sections only when
 * scriptLoaded is set and the log section only when log.read is set, and always ends with the
 * findings and their totals. WriteJson writes every field whatever was filled, quotes every string
 * through J so that any bytes give valid JSON, and lays out top-level arrays through Array. Both
 * writers compute the error and warning totals by scanning findings at the time of writing.
 */
#include "report.h"

#include <cstdio>

namespace gamecheck {

// Any severity other than kError prints as warning.
const char* SeverityName(Severity s) { return s == Severity::kError ? "error" : "warning"; }

const char* OriginName(Origin o) {
  switch (o) {
    case Origin::kPackages: return "packages";
    case Origin::kScript: return "script";
    case Origin::kRun: return "run";
    case Origin::kLog: return "log";
  }
  // The switch covers every enumerator, so this fallback answers only a value outside them.
  return "";
}

int Report::Errors() const {
  int n = 0;
  // The comparison adds 1 for each match and 0 otherwise.
  for (const Finding& f : findings) n += f.severity == Severity::kError;
  return n;
}

int Report::Warnings() const {
  int n = 0;
  for (const Finding& f : findings) n += f.severity == Severity::kWarning;
  return n;
}

void Report::Add(Finding f) {
  // The key leaves out severity, origin, element and message. A later finding that differs from an
  // earlier one only in those is dropped, and the first one stays.
  if (!seen_.insert(std::make_tuple(f.code, f.file, f.line, f.subject)).second) return;
  findings.push_back(std::move(f));
}

namespace {

std::string Where(const std::string& file, int line) {
  if (file.empty()) return std::string();
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// Only widens: a text longer than width is kept whole and pushes the following column to the
// right.
std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

void WriteText(const Report& r, std::ostream& out) {
  out << "Game folder: " << r.folder << "\n";

  out << "\nPackages\n";
  if (r.packages.empty()) out << "  none\n";
  for (const PackageInfo& p : r.packages) {
    out << "  " << Pad(p.name, 24);
    // An unopened package prints no entry count, only the skip note.
    if (!p.opened) {
      out << "not a package: the player skips it";
    } else {
      out << p.entries << (p.entries == 1 ? " entry" : " entries");
      if (!p.damaged.empty()) out << ", " << p.damaged.size() << " damaged";
    }
    if (p.addOn) out << " (add-on)";
    out << "\n";
    for (const std::string& d : p.damaged) out << "    damaged: " << d << "\n";
  }

  // Everything from configuration to files depends on the prepared script, so all of it is left
  // out when the script did not load.
  if (r.scriptLoaded) {
    out << "\nConfiguration (final values)\n";
    if (r.config.empty()) out << "  none set\n";
    for (const ConfigSetting& c : r.config) {
      out << "  " << Pad(c.key, 22) << "= " << c.value;
      if (c.times > 1) out << "   (set " << c.times << " times)";
      out << "\n";
    }

    const Geometry& g = r.geometry;
    out << "\nWindow and stage\n";
    out << "  window client " << Size(g.windowWidth, g.windowHeight) << ", sized by " << g.sizedBy << "\n";
    // A centred window prints no position; otherwise posX and posY are shown.
    out << "  " << (g.center ? "centred" : "placed at " + std::to_string(g.posX) + "," + std::to_string(g.posY))
        << ", caption " << (g.captionShown ? "shown" : "hidden") << "\n";
    out << "  game size " << Size(g.gameWidth, g.gameHeight) << ", safe area " << Size(g.safeWidth, g.safeHeight)
        << "\n";
    out << "  requested movie size " << Size(g.requestedWidth, g.requestedHeight) << " (before the monitor's choice)"
        << ", stage " << Size(g.stageWidth, g.stageHeight) << ", wide " << YesNo(g.wide) << "\n";
    out << "  explicit resolution ";
    if (g.explicitRes) out << Size(g.explicitWidth, g.explicitHeight) << " at " << g.explicitRate;
    else out << "none";
    out << ", FSMODES entries " << g.fsModes << "\n";

    out << "\nMovie\n";
    if (!r.movie.started) {
      out << "  none started\n";
    } else {
      out << "  " << r.movie.url << " (" << r.movie.served << ")\n";
      // resize is tested first, so a movie with both resize and center set prints as filling the
      // window.
      out << "  "
          << (r.movie.resize   ? "fills the window"
              : r.movie.center ? "centred in the window"
                               : "placed at " + std::to_string(r.movie.posX) + "," + std::to_string(r.movie.posY))
          << "\n";
    }

    out << "\nFunctions\n";
    if (r.functions.empty()) out << "  none\n";
    for (const FunctionInfo& f : r.functions) {
      // A function without a type prints its name alone.
      std::string name = f.name + (f.type.empty() ? "" : " (type " + f.type + ")");
      out << "  " << Pad(name, 30) << Where(f.file, f.line) << "\n";
    }

    out << "\nTimers (listed, not run)\n";
    if (r.timers.empty()) out << "  none\n";
    for (const TimerInfo& t : r.timers) {
      // A repeating timer with delay 500 prints "every 500 ms: " followed by its text, and a
      // one-shot timer prints "once after 500 ms: ".
      std::string what = std::string(t.repeat ? "every " : "once after ") + std::to_string(t.delay) + " ms: " + t.text;
      out << "  " << Pad(what, 40) << Where(t.file, t.line) << "\n";
    }

    out << "\nHost commands sent\n";
    if (r.commands.empty()) out << "  none\n";
    for (const CommandInfo& c : r.commands) {
      std::string what = c.command + (c.argument.empty() ? "" : " " + c.argument);
      out << "  " << Pad(what, 24) << Pad(c.outcome, 22) << Where(c.file, c.line) << "\n";
    }

    out << "\nFiles the script names\n";
    if (r.files.empty()) out << "  none\n";
    // usedBy is padded to 9 columns and name to 32, so the served column lines up while names stay
    // within that width.
    for (const FileUse& f : r.files) out << "  " << Pad(f.usedBy, 9) << Pad(f.name, 32) << f.served << "\n";
  }

  // The log section appears only after a log was merged, whatever the script sections showed.
  if (r.log.read) {
    const LogInfo& l = r.log;
    out << "\nThe player's log (" << l.file << (l.version.empty() ? "" : ", version " + l.version) << ")\n";
    out << "  " << l.requests << " content requests, " << l.missingRequests << " of them for missing files; "
        << l.commands << " host commands, " << l.unknownCommands << " of them unknown; " << l.answers << " answers\n";
    out << "  " << (l.ended ? "ended by an orderly exit" : "no end: the player crashed or was stopped") << "\n";
    for (const LogTime& s : l.stages) out << "  stage   " << Pad(s.name, 26) << s.ms << " ms\n";
    for (const LogTime& s : l.slowest) out << "  slowest " << Pad(s.name, 26) << s.ms << " ms\n";
    for (const std::string& b : l.boxes) out << "  box     " << b << "\n";
    // These counts come from summary lines for names the log did not list one by one; a count of
    // zero prints nothing.
    if (l.otherMissing) out << "  and " << l.otherMissing << " requests for further missing files, not named\n";
    if (l.otherUnknown) out << "  and " << l.otherUnknown << " further unknown commands, not named\n";
  }

  out << "\nFindings\n";
  if (r.findings.empty()) out << "  none\n";
  for (const Finding& f : r.findings) {
    out << "  " << SeverityName(f.severity) << ": ";
    std::string where = Where(f.file, f.line);
    if (!where.empty()) out << where << ": ";
    // The element goes in angle brackets before the message, and the check's code goes in square
    // brackets after it.
    if (!f.element.empty()) out << "<" << f.element << "> ";
    out << f.message << " [" << f.code << "]\n";
  }
  // Singular and plural are chosen separately for the error total and the warning total.
  out << "\n"
      << r.Errors() << (r.Errors() == 1 ? " error, " : " errors, ") << r.Warnings()
      << (r.Warnings() == 1 ? " warning\n" : " warnings\n");
}

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Run(const std::string& s, size_t i) {
  // The lead byte sets the length: C2 to DF means two bytes, F0 to F4 four, and other lead bytes
  // from E0 up three. Each following byte must have the form 10xxxxxx, and a sequence running past
  // the end of s gives 0.
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (!n || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// JSON string. Scripts may hold bytes of the ANSI code page that are no UTF-8: such a byte is
// written as the character of the same number, so the output is always valid JSON.
std::string J(const std::string& s) {
  std::string o = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8Run(s, i);
      if (n) {
        o.append(s, i, n);
        i += n - 1;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        o += buf;
      }
      continue;
    }
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          o += buf;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

const char* B(bool b) { return b ? "true" : "false"; }

// Writes one top-level array with each item on its own line, indented four spaces and separated by
// commas, and an empty array as []. It writes no comma after the array, so each caller adds the
// ",\n" before the next member.
template <class T, class F>
void Array(std::ostream& out, const char* name, const std::vector<T>& items, F each) {
  out << "  " << J(name) << ": [";
  for (size_t i = 0; i < items.size(); ++i) {
    out << (i ? ",\n    " : "\n    ");
    each(items[i]);
  }
  out << (items.empty() ? "]" : "\n  ]");
}

}  // namespace

void WriteJson(const Report& r, std::ostream& out) {
  out << "{\n  \"folder\": " << J(r.folder) << ",\n";
  // damaged is written inline on the package's own line rather than through Array.
  Array(out, "packages", r.packages, [&](const PackageInfo& p) {
    out << "{\"name\": " << J(p.name) << ", \"addOn\": " << B(p.addOn) << ", \"opened\": " << B(p.opened)
        << ", \"entries\": " << p.entries << ", \"damaged\": [";
    for (size_t i = 0; i < p.damaged.size(); ++i) out << (i ? ", " : "") << J(p.damaged[i]);
    out << "]}";
  });
  out << ",\n  \"scriptLoaded\": " << B(r.scriptLoaded) << ",\n";
  Array(out, "config", r.config, [&](const ConfigSetting& c) {
    out << "{\"key\": " << J(c.key) << ", \"value\": " << J(c.value) << ", \"times\": " << c.times << "}";
  });
  const Geometry& g = r.geometry;
  out << ",\n  \"geometry\": {\"windowWidth\": " << g.windowWidth << ", \"windowHeight\": " << g.windowHeight
      << ", \"posX\": " << g.posX << ", \"posY\": " << g.posY << ", \"center\": " << B(g.center)
      << ", \"captionShown\": " << B(g.captionShown) << ", \"gameWidth\": " << g.gameWidth
      << ", \"gameHeight\": " << g.gameHeight << ", \"safeWidth\": " << g.safeWidth
      << ", \"safeHeight\": " << g.safeHeight << ", \"requestedWidth\": " << g.requestedWidth
      << ", \"requestedHeight\": " << g.requestedHeight << ", \"stageWidth\": " << g.stageWidth
      << ", \"stageHeight\": " << g.stageHeight << ", \"wide\": " << B(g.wide)
      << ", \"explicitResolution\": " << B(g.explicitRes) << ", \"explicitWidth\": " << g.explicitWidth
      << ", \"explicitHeight\": " << g.explicitHeight << ", \"explicitRate\": " << g.explicitRate
      << ", \"fsModes\": " << g.fsModes << ", \"sizedBy\": " << J(g.sizedBy) << "},\n";
  const MovieInfo& m = r.movie;
  out << "  \"movie\": {\"started\": " << B(m.started) << ", \"url\": " << J(m.url) << ", \"served\": " << J(m.served)
      << ", \"resize\": " << B(m.resize) << ", \"posX\": " << m.posX << ", \"posY\": " << m.posY
      << ", \"center\": " << B(m.center) << ", \"starts\": " << m.starts << "},\n";
  Array(out, "functions", r.functions, [&](const FunctionInfo& f) {
    out << "{\"name\": " << J(f.name) << ", \"type\": " << J(f.type) << ", \"file\": " << J(f.file)
        << ", \"line\": " << f.line << "}";
  });
  out << ",\n";
  Array(out, "timers", r.timers, [&](const TimerInfo& t) {
    out << "{\"repeat\": " << B(t.repeat) << ", \"delay\": " << t.delay << ", \"text\": " << J(t.text)
        << ", \"file\": " << J(t.file) << ", \"line\": " << t.line << "}";
  });
  out << ",\n";
  Array(out, "commands", r.commands, [&](const CommandInfo& c) {
    out << "{\"command\": " << J(c.command) << ", \"argument\": " << J(c.argument) << ", \"code\": " << J(c.code)
        << ", \"outcome\": " << J(c.outcome) << ", \"file\": " << J(c.file) << ", \"line\": " << c.line << "}";
  });
  out << ",\n";
  Array(out, "files", r.files, [&](const FileUse& f) {
    out << "{\"name\": " << J(f.name) << ", \"usedBy\": " << J(f.usedBy) << ", \"served\": " << J(f.served) << "}";
  });
  out << ",\n";
  const LogInfo& l = r.log;
  out << "  \"log\": {\"read\": " << B(l.read) << ", \"file\": " << J(l.file) << ", \"version\": " << J(l.version)
      << ", \"buildId\": " << J(l.buildId) << ", \"ended\": " << B(l.ended) << ", \"full\": " << B(l.full)
      << ", \"requests\": " << l.requests << ", \"missingRequests\": " << l.missingRequests
      << ", \"commands\": " << l.commands << ", \"unknownCommands\": " << l.unknownCommands
      << ", \"answers\": " << l.answers << ", \"skippedLines\": " << l.skippedLines << ",\n";
  // Nested arrays inside the log object stay on one line, and ms is printed with the stream's
  // default number formatting.
  auto times = [&](const char* name, const std::vector<LogTime>& v) {
    out << "    " << J(name) << ": [";
    for (size_t i = 0; i < v.size(); ++i)
      out << (i ? ", " : "") << "{\"name\": " << J(v[i].name) << ", \"ms\": " << v[i].ms << "}";
    out << "]";
  };
  auto counts = [&](const char* name, const std::vector<LogCount>& v, uint64_t others) {
    out << "    " << J(name) << ": [";
    for (size_t i = 0; i < v.size(); ++i)
      out << (i ? ", " : "") << "{\"name\": " << J(v[i].name) << ", \"count\": " << v[i].count << "}";
    // The overflow count becomes a member of its own, named after the list, which gives
    // missingOthers and unknownOthers.
    out << "], " << J(std::string(name) + "Others") << ": " << others;
  };
  times("stages", l.stages);
  out << ",\n";
  times("slowest", l.slowest);
  out << ",\n";
  counts("missing", l.missing, l.otherMissing);
  out << ",\n";
  counts("unknown", l.unknown, l.otherUnknown);
  // boxes is the last member of the log object, so this closes the object and adds the comma
  // before findings.
  out << ",\n    \"boxes\": [";
  for (size_t i = 0; i < l.boxes.size(); ++i) out << (i ? ", " : "") << J(l.boxes[i]);
  out << "]},\n";
  Array(out, "findings", r.findings, [&](const Finding& f) {
    out << "{\"severity\": " << J(SeverityName(f.severity)) << ", \"origin\": " << J(OriginName(f.origin))
        << ", \"code\": " << J(f.code) << ", \"file\": " << J(f.file) << ", \"line\": " << f.line
        << ", \"element\": " << J(f.element) << ", \"subject\": " << J(f.subject) << ", \"message\": " << J(f.message)
        << "}";
  });
  // The totals follow the findings array, and the last one has no trailing comma so that the
  // object stays valid JSON.
  out << ",\n  \"errors\": " << r.Errors() << ",\n  \"warnings\": " << r.Warnings() << "\n}\n";
}

}  // namespace gamecheck
