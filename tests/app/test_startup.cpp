/*
 * Checks the start-up sequence that RunCreateSequence runs, through a stub that records each stage
 * by name and fails the stage named in `fail`. The first test drives a table of failing stages and
 * instance-check answers. For each row it compares the returned code and the recorded order of
 * calls, message boxes included. The second test runs the sequence with and without a diagnostics
 * sink and checks that both record the same calls and that the timed stages are reported. The last
 * two tests check that the stage table has one row per Stage in declaration order, and how the
 * single-instance mutex name and the instance check are derived.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"

namespace {

// Records every stage by a short name; `fail` names the stage that fails.
struct RecordingStages : IStartupStages {
  std::vector<std::string> calls;
  std::string fail;
  InstanceCheck instance = InstanceCheck::kFirst;

  HRESULT Run(Stage stage) override {
    // The table is indexed by the Stage value, so the names must stay in the order in which the
    // stages are declared.
    static const char* const kNames[] = {"provider", "modes",        "clear-return",    "layout",   "plugin",
                                         "attach",   "ext-host",     "extensions",      "script",   "addons",
                                         "run",      "release-host", "restore-display", "instance", "register"};
    const char* name = kNames[static_cast<int>(stage)];
    calls.push_back(name);
    // The single-instance stage ignores `fail`. Its result comes from InstanceStageResult of the
    // scripted `instance` answer, which is how the cases reach the already-running and other-user
    // outcomes.
    if (stage == Stage::kSingleInstance) return InstanceStageResult(instance);
    // An empty `fail` matches no stage name, so every stage succeeds.
    return fail == name ? E_FAIL : S_OK;
  }
  // Message boxes go into the same list as "box:<id>", so the expected strings show where each box
  // comes in the order.
  void ShowErrorMessage(unsigned id) override { calls.push_back("box:" + std::to_string(id)); }
};

// Joins with single spaces and no trailing separator; an empty vector gives an empty string.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(StartupSequence, OrderAndFailures) {
  struct Case {
    const char* fail;
    InstanceCheck instance;
    int result;
    const char* calls;
  };
  const char* all =
      "provider modes clear-return layout plugin attach ext-host extensions script addons run release-host "
      "restore-display instance register";
  // From the rows: a failing plugin or attach stage is followed at once by box 132. A failing
  // ext-host stage stops with no box. A failing script still runs release-host before box 131. Any
  // instance answer other than kFirst stops before register, with box 135 only for kOtherUser.
  // Each failure returns -1 and success returns 0.
  const Case cases[] = {
      {"", InstanceCheck::kFirst, 0, all},
      {"plugin", InstanceCheck::kFirst, -1, "provider modes clear-return layout plugin box:132"},
      {"attach", InstanceCheck::kFirst, -1, "provider modes clear-return layout plugin attach box:132"},
      {"ext-host", InstanceCheck::kFirst, -1, "provider modes clear-return layout plugin attach ext-host"},
      {"script", InstanceCheck::kFirst, -1,
       "provider modes clear-return layout plugin attach ext-host extensions script release-host box:131"},
      {"", InstanceCheck::kAlreadyRunning, -1,
       "provider modes clear-return layout plugin attach ext-host extensions script addons run release-host "
       "restore-display instance"},
      {"", InstanceCheck::kOtherUser, -1,
       "provider modes clear-return layout plugin attach ext-host extensions script addons run release-host "
       "restore-display instance box:135"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, so calls do not carry over between rows.
    RecordingStages s;
    s.fail = c.fail;
    s.instance = c.instance;
    // The fail name and the instance value are streamed so that a failing row can be told apart.
    EXPECT_EQ(c.result, RunCreateSequence(s)) << c.fail << " " << static_cast<int>(c.instance);
    EXPECT_EQ(std::string(c.calls), Join(s.calls)) << c.fail << " " << static_cast<int>(c.instance);
  }
}

// Keeps only the stage names reported through OnStage and checks that each duration is not
// negative; the other diagnostics callbacks do nothing.
struct StageLog : IDiagnostics {
  std::vector<std::string> stages;
  void OnStage(const char* stage, double ms) override {
    stages.push_back(stage);
    EXPECT_GE(ms, 0.0);
  }
  void OnContentRequest(const char*, const char*, int32_t, double) override {}
  void OnAnswer(const wchar_t*, const wchar_t*) override {}
  void OnCommand(const wchar_t*, const wchar_t*, bool, double) override {}
  void OnStatementFailed(const char*, const char*, const char*) override {}
  void OnMessageBox(const char*) override {}
};

TEST(StartupSequence, ReportedStagesRunTheSameSequenceAndReportEachStage) {
  for (const char* fail : {"", "script"}) {
    RecordingStages plain, inner;
    plain.fail = inner.fail = fail;
    StageLog log;
    // Both calls must return the same code; `inner` goes through the overload that reports to
    // `log`.
    EXPECT_EQ(RunCreateSequence(plain), RunCreateSequence(inner, &log)) << fail;
    EXPECT_EQ(Join(plain.calls), Join(inner.calls)) << fail;
    // Every stage but the release of the start-up reference and the message box is timed.
    size_t timed = 0;
    for (const std::string& c : inner.calls)
      if (c != "release-host" && c.rfind("box:", 0) != 0) ++timed;
    EXPECT_EQ(timed, log.stages.size()) << fail;
  }
}

// Every stage has its row, once, in the order of the stages' declaration.
TEST(StartupSequence, EveryStageHasOneRowInOrder) {
  // The value of kNone is the count of real stages, so it must equal the table length.
  ASSERT_EQ(static_cast<size_t>(Stage::kNone), kCreateSequenceLength);
  // Row i must name the stage whose value is i, so the table can be indexed by stage.
  for (size_t i = 0; i < kCreateSequenceLength; ++i) EXPECT_EQ(static_cast<size_t>(kCreateSequence[i].stage), i);
}

TEST(StartupSequence, MutexNameAndErrors) {
  // The name is the game name followed by a fixed suffix.
  EXPECT_STREQ("GameBase_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5", InstanceMutexName("GameBase").Text());
  // An empty game name leaves only the suffix.
  EXPECT_STREQ("_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5", InstanceMutexName("").Text());
  // Regression: a backslash or a very long game name made the name invalid and the one-copy rule void.
  EXPECT_STREQ("Saves%5CSlot_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5", InstanceMutexName("Saves\\Slot").Text());
  // The two names share their first 299 characters and differ only in the last one, which lies
  // beyond what fits in the length limit.
  std::string longName(300, 'g'), otherLong = std::string(299, 'g') + "h";
  CSmallStr a = InstanceMutexName(longName.c_str()), b = InstanceMutexName(otherLong.c_str());
  // The whole name, suffix included, stays within 259 characters.
  EXPECT_LE(a.GetLength(), 259);
  EXPECT_STRNE(a.Text(), b.Text()) << "names that differ only past the cut still differ";
  EXPECT_EQ(a.Find('\\'), -1);
  EXPECT_TRUE(a.EndsWith("_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5"));
  // The suffix is 37 characters long, so 222 characters of game name make a name of exactly 259,
  // the longest one kept unchanged.
  std::string fits(259 - 37, 'f');
  EXPECT_EQ(fits + "_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5", InstanceMutexName(fits.c_str()).Text())
      << "a name that fits stays as it was";
  EXPECT_EQ(InstanceCheck::kOtherUser, InstanceCheckFromError(5));
  EXPECT_EQ(InstanceCheck::kAlreadyRunning, InstanceCheckFromError(183));
  EXPECT_EQ(InstanceCheck::kFirst, InstanceCheckFromError(0));
}

}  // namespace
