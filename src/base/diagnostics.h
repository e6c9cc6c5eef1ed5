// What the player reports of its work to a diagnostics log. The shipped player installs no
// receiver: every report point is one pointer test, and the log's code is not linked into it.
#pragma once

#include <cstdint>

class IDiagnostics {
 public:
  virtual ~IDiagnostics() = default;
  // A content request by the name asked for. source says where it was served from ("package
  // data.pak entry movies\intro.swf", "disk C:\...") and is null when nothing held it.
  virtual void OnContentRequest(const char* name, const char* source, int32_t size, double ms) = 0;
  // An answer a command gives the movie; it is reported before its command.
  virtual void OnAnswer(const wchar_t* name, const wchar_t* text) = 0;
  // A host command is about to run: its code as the command table has it, or null for a code the
  // player does not handle. OnCommand follows once it has run.
  virtual void OnCommandStarting(const wchar_t* code) { (void)code; }
  // A host command as the movie sent it; known is false for codes the player does not handle.
  virtual void OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) = 0;
  // A start-script statement that did not do its work: where (file:line or the function), the
  // statement's element name and why.
  virtual void OnStatementFailed(const char* where, const char* statement, const char* why) = 0;
  virtual void OnStage(const char* stage, double ms) = 0;
  virtual void OnMessageBox(const char* text) = 0;
  // Whether answers and failed statements are wanted: making their texts costs a copy of every
  // answer (megabytes for a large save) and a formatted line per failure, which only a log uses.
  virtual bool WantsDetail() const { return true; }
};

// The installed receiver, or null (always null in the shipped player).
IDiagnostics* Diagnostics();
void SetDiagnostics(IDiagnostics* receiver);

// Milliseconds since an arbitrary fixed moment, for timing what is reported.
double DiagnosticsClockMs();
