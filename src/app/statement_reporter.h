// Tells the diagnostics receiver about start-script statements that fail (the engine lets them do
// nothing, silently). Installed on the engine only when a receiver is.
#pragma once

#include <cstdio>
#include <string>

#include "base/diagnostics.h"
#include "script/script_engine.h"

class CStatementReporter : public IStatementObserver {
 public:
  void BeforeStatement(CXMLElement*, CExecContext*) override {}
  void AfterStatement(CXMLElement* statement, CExecContext*, HRESULT status) override {
    IDiagnostics* diagnostics = Diagnostics();
    if (!diagnostics || !statement || SUCCEEDED(status)) return;
    std::string where = statement->Source().IsEmpty() ? "(made by the script)" : statement->Source().Text();
    if (statement->Line() > 0) where += ":" + std::to_string(statement->Line());
    // The attributes as written, which is what the maker will look for.
    std::string why;
    for (const auto& a : statement->Attributes()) {
      if (a.second.hidden) continue;
      if (!why.empty()) why += ' ';
      why += std::string(a.first.Text()) + "=\"" + a.second.value.Text() + "\"";
    }
    char code[24];
    std::snprintf(code, sizeof code, "%s(0x%08lX)", why.empty() ? "" : " ", static_cast<unsigned long>(status));
    diagnostics->OnStatementFailed(where.c_str(), statement->Name().Text(), (why + code).c_str());
  }
};
