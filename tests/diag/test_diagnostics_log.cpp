/*
 * Tests the diagnostics log: escaping of a single field, that an encoded line splits back into its
 * fields, the tab-separated event lines and the summary that Finish appends, the start line, the
 * caps on size and tallies, and a log with no file. The clock is injected as Now, which returns
 * g_now; the fixture sets it to 1000, and times in lines are seconds since the log was made, so
 * 1012.5 prints as 12.50. Each fixture test writes a file named after itself and removes it in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "diag/diagnostics_log.h"

namespace {

// Current time for the log's clock; tests move it to control the stamp printed on each line.
double g_now = 0;
double Now() { return g_now; }

// Each test writes its own log file in the working folder and reads it back once finished.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    // The name comes from the running test, so no two tests share a log file.
    path_ = std::string("diag_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::FILE* Open() { return std::fopen(path_.c_str(), "wb"); }
  // Reads the finished file back line by line; getline drops each newline.
  std::vector<std::string> Read() {
    std::ifstream f(path_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  std::string path_;
};

TEST(DiagnosticsField, EscapesWhatWouldBreakALineAndCutsLongText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},          {"a\tb\nc\rd", "a%09b%0Ac%0Dd"}, {"50%", "50%25"},
      {std::string("nul\0x", 5), "nul%00x"}, {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 stays as it is
  };
  // Tab, newline, CR, NUL and percent become a percent sign and two hex digits, so a field never
  // breaks the tab-separated line or reads as an escape; all other bytes, UTF-8 included, pass
  // through.
  for (const Case& c : cases) EXPECT_EQ(c.out, DiagnosticsField(c.in)) << c.in;
  std::string longText(CDiagnosticsLog::kMaxField + 10, 'x');
  // A field over kMaxField keeps its first kMaxField bytes and appends the full length: kMaxField
  // + 10 = 1034 here, so kMaxField is 1024.
  EXPECT_EQ(std::string(CDiagnosticsLog::kMaxField, 'x') + "...(1034 bytes)", DiagnosticsField(longText));
}

// Guards the format's two halves against drifting apart: whatever a field holds, the line the
// writer makes splits back into the same fields.
TEST(LogFormat, FieldsSurviveALineWhateverTheyHold) {
  // The texts cover every escaped character plus stray and partial percent sequences, which must
  // come back exactly as written.
  const std::vector<std::string> texts = {
      "", "plain", "a\tb", "line\nbreak\r", "50% %41", std::string("nul\0x", 5), "caf\xC3\xA9", "%", "%4", "end%",
  };
  std::vector<std::string> written;
  for (const std::string& t : texts) written.push_back(diaglog::EncodeField(t));
  const std::string line = diaglog::FormatLine(12.5, diaglog::kAnswer, written);
  // The formatted line holds exactly one newline, at its end, whatever the fields contained.
  ASSERT_EQ(line.size() - 1, line.find('\n')) << "one line";
  const std::vector<std::string> fields = diaglog::SplitLine(line.substr(0, line.size() - 1));
  // Splitting gives the time, the kind, then one entry per field.
  ASSERT_EQ(texts.size() + 2, fields.size());
  EXPECT_EQ("12.50", fields[diaglog::kTimeAt]);
  EXPECT_EQ(diaglog::kAnswer, fields[diaglog::kKindAt]);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], fields[i + 2]) << i;
}

TEST_F(LogTest, EventsThenASummaryOfMissingFilesUnknownCommandsAndTheSlowest) {
  CDiagnosticsLog log(Open(), Now);
  // 12.5 seconds after the log was made, so every line is stamped 12.50.
  g_now = 1012.5;
  log.OnStage("plug-in load", 4.25);
  log.OnContentRequest("a.mov", "package data.pak entry a.mov", 300, 0.5);
  log.OnContentRequest("gone.png", nullptr, 0, 0.1);
  log.OnContentRequest("gone.png", nullptr, 0, 0.1);
  log.OnAnswer(L"r", L"line\none");
  log.OnCommand(L"SS|slot", L"text", true, 0.02);
  log.OnCommand(L"FOO", L"", false, 0);
  log.OnStatementFailed("init.xml:7", "call", "no function 'go'");
  log.OnMessageBox("The game cannot start.");
  // Eight requests, f0 to f7, with durations 0 to 7 seconds feed the list of slowest requests.
  for (int i = 0; i < 8; ++i) log.OnContentRequest(("f" + std::to_string(i)).c_str(), "disk x", 1, i);
  log.Finish();
  log.OnStage("after the end", 1);  // dropped
  const std::vector<std::string> expected = {
      "12.50\tstage\tplug-in load\t4.25",
      "12.50\trequest\ta.mov\tpackage data.pak entry a.mov\t300\t0.50",
      "12.50\trequest\tgone.png\tmissing\t0\t0.10",
      "12.50\trequest\tgone.png\tmissing\t0\t0.10",
      "12.50\tanswer\tr\tline%0Aone",
      "12.50\tcommand\tSS|slot\ttext\tknown\t0.02",
      "12.50\tcommand\tFOO\t\tunknown\t0.00",
      "12.50\tstatement-failed\tinit.xml:7\tcall\tno function 'go'",
      "12.50\tbox\tThe game cannot start.",
  };
  std::vector<std::string> lines = Read();
  // The eight f lines follow the expected ones; their text is not checked, and everything after
  // them is the summary.
  ASSERT_GE(lines.size(), expected.size() + 8);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], lines[i]);
  std::vector<std::string> summary(lines.begin() + static_cast<long>(expected.size() + 8), lines.end());
  // The summary counts each missing name and each unknown command, lists the five slowest requests
  // from the slowest down (f7 to f3, all above a.mov's 0.5) and closes with an end line.
  EXPECT_EQ((std::vector<std::string>{
                "12.50\tsummary\tmissing\tgone.png\t2",
                "12.50\tsummary\tunknown-command\tFOO\t1",
                "12.50\tsummary\tslowest\tf7\t7.00",
                "12.50\tsummary\tslowest\tf6\t6.00",
                "12.50\tsummary\tslowest\tf5\t5.00",
                "12.50\tsummary\tslowest\tf4\t4.00",
                "12.50\tsummary\tslowest\tf3\t3.00",
                "12.50\tend",
            }),
            summary);
}

// The first line names the executable, the product version and the build id that finds its symbols.
TEST_F(LogTest, StartsWithTheExecutableItsVersionAndBuildId) {
  CDiagnosticsLog log(Open(), Now);
  // The tab inside the path is escaped as %09, and with the clock unmoved the time prints as 0.00.
  log.Start("C:\\Games\\Odd\tname\\player-diag.exe", "4bbf5686fa10e6b88c63b1ec0530fb38");
  log.Finish();
  std::vector<std::string> lines = Read();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::string("0.00\tstart\tC:\\Games\\Odd%09name\\player-diag.exe\t") + PRODUCT_VERSION +
                "\t4bbf5686fa10e6b88c63b1ec0530fb38",
            lines[0]);
}

TEST_F(LogTest, SizeAndTalliesAreBoundedAndTheSummaryStillComes) {
  CDiagnosticsLog log(Open(), Now);
  // Far more distinct missing names than are tallied, and far more bytes than the log takes.
  const std::string pad(CDiagnosticsLog::kMaxField, 'p');
  // Each request line costs about the padded name plus 40 bytes for its other fields, so kMaxBytes
  // / perLine + 100 lines overrun the cap by roughly 100 lines.
  const uint64_t perLine = pad.size() + 40;
  const uint64_t lines = CDiagnosticsLog::kMaxBytes / perLine + 100;
  // The index prefix makes every name distinct, so each one needs its own tally slot.
  for (uint64_t i = 0; i < lines; ++i) log.OnContentRequest((std::to_string(i) + pad).c_str(), nullptr, 0, 0);
  log.Finish();
  std::ifstream f(path_, std::ios::binary | std::ios::ate);
  const uint64_t size = static_cast<uint64_t>(f.tellg());
  // The events stop at the cap; the summary adds at most its bounded share.
  EXPECT_LE(size, CDiagnosticsLog::kMaxBytes + (CDiagnosticsLog::kMaxTallied + 16) * (perLine + 64));
  std::vector<std::string> all = Read();
  size_t full = 0, tallied = 0;
  std::string others;
  for (const std::string& l : all) {
    if (l.rfind("log full", 0) == 0) ++full;
    if (l.find("\tsummary\tmissing\t") != std::string::npos) ++tallied;
    if (l.find("\tsummary\tmissing-others\t") != std::string::npos) others = l;
  }
  // The cap is announced once, by a single line that starts with log full.
  EXPECT_EQ(1u, full);
  EXPECT_EQ(CDiagnosticsLog::kMaxTallied, tallied);
  // Names past the first kMaxTallied are not listed but summed into one missing-others count.
  EXPECT_EQ("0.00\tsummary\tmissing-others\t" + std::to_string(lines - CDiagnosticsLog::kMaxTallied), others);
  EXPECT_EQ("0.00\tend", all.back());
}

TEST(DiagnosticsLogWithoutFile, TakesEventsAndWritesNothing) {
  // A null file is accepted, and events and Finish still run.
  CDiagnosticsLog log(nullptr, Now);
  log.OnContentRequest("x", nullptr, 0, 0);
  log.OnCommand(L"X", L"", false, 0);
  log.Finish();
}

}  // namespace
