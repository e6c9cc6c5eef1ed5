/*
 * Tests CScriptEngine::Select, which reads a path with a context step and then child steps, each
 * with an optional predicate. It copies the matches from a parsed document under a target element.
 * Each run clones the document's top element without children as the target, so DumpXml of the
 * target shows only what Select added. ScriptedRandom replaces the engine's generator so that
 * random(N) picks can be traced exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_player.h"
#include "script/script_engine.h"
#include "xml_dump.h"

namespace {

// Plays back a fixed list of draws (then repeats the last one).
class ScriptedRandom : public IScriptRandom {
 public:
  explicit ScriptedRandom(std::vector<int> draws) : draws_(std::move(draws)) {}
  // Counts seedings so a test can check how often the engine seeds per selection.
  void Seed(unsigned) override { ++seeds; }
  int Draw() override {
    // Past the end of the list the last draw repeats, so {0} returns 0 forever.
    int v = draws_[next_ < draws_.size() ? next_ : draws_.size() - 1];
    ++next_;
    return v;
  }
  int seeds = 0;

 private:
  std::vector<int> draws_;
  size_t next_ = 0;
};

// Only item elements count for position(): other sits between items 1 and 2, yet item n=2 is at
// position 2. Item 1 alone has text, and items have zero to three subs.
const char kData[] =
    "<data v='1'>"
    "<item n='1'>one<sub s='1a'/><sub s='1b'/></item>"
    "<other/>"
    "<item n='2'><sub s='2a'/><sub s='2b'/><sub s='2c'/></item>"
    "<item n='3'/>"
    "<item n='4'><sub s='4a'/></item>"
    "</data>";

struct SelectCase {
  const char* name;
  const char* path;
  HRESULT status;
  // Field comment: the target's DumpXml after the selection.
  const char* target;  // DumpXml of the target after the selection
};

class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, doc.Parse(kData)); }

  std::string Run(const char* path, HRESULT* status) {
    // The clone has no children, so the target dumps as data[v=1] until Select adds to it.
    std::unique_ptr<CXMLElement> target = doc.Top()->Clone(false);
    *status = engine.Select(doc.Top(), path, &engine, target.get());
    return DumpXml(target.get());
  }

  CXMLParser doc;
  CScriptEngine engine;
};

// A step without a predicate takes its first match only, and a predicate takes every match. A
// failing path adds nothing at all, even when an earlier step matched. A deeper step that matches
// nothing still keeps the copies made before it, as with item 3 without subs.
TEST_F(SelectTest, Table) {
  const SelectCase cases[] = {
      {"first match only", "data/item", S_OK, "data[v=1]{item[n=1]}"},
      {"predicate takes every match", "data/item[position()&lt;3]", S_OK, "data[v=1]{item[n=1],item[n=2]}"},
      {"predicate with >", "data/item[position()&gt;2]", S_OK, "data[v=1]{item[n=3],item[n=4]}"},
      {"spaces in predicate removed", "data/item[position() = 2]", S_OK, "data[v=1]{item[n=2]}"},
      {"empty context step", "/item/sub", S_OK, "data[v=1]{item[n=1]{sub[s=1a]}}"},
      {"deeper predicate", "data/item[position()=2]/sub[position()&gt;1]", S_OK,
       "data[v=1]{item[n=2]{sub[s=2b],sub[s=2c]}}"},
      {"deeper first without match keeps the copy", "data/item[position()=3]/sub", S_OK, "data[v=1]{item[n=3]}"},
      {"random(N) alone takes the first N", "data/item[random(2)]", S_OK, "data[v=1]{item[n=1],item[n=2]}"},
      {"random wanted above count takes all", "data/item[position()=random(5)]", S_OK,
       "data[v=1]{item[n=1],item[n=2],item[n=3],item[n=4]}"},
      {"random(0) selects nothing", "data/item[position()=random(0)]", S_OK, "data[v=1]"},
      {"no matching children", "data/missing", S_OK, "data[v=1]"},
      {"names are case-sensitive", "data/Item", S_OK, "data[v=1]"},
      {"empty child step", "data/", S_OK, "data[v=1]"},
      {"predicate never true", "data/item[0]", S_OK, "data[v=1]"},
      {"no slash", "item", E_FAIL, "data[v=1]"},
      {"wrong context name", "other/item", E_FAIL, "data[v=1]"},
      {"context name is case-sensitive", "Data/item", E_FAIL, "data[v=1]"},
      {"unclosed bracket", "data/item[position()=1", E_FAIL, "data[v=1]"},
      {"random without )", "data/item[position()=random(2]", E_FAIL, "data[v=1]"},
      {"failing predicate", "data/item[nothing=1]", E_FAIL, "data[v=1]"},
      {"deeper step without match", "data/item/sub/x", S_OK, "data[v=1]{item[n=1]{sub[s=1a]}}"},
      {"malformed deeper step", "data/item/sub[1", E_FAIL, "data[v=1]"},
  };
  for (const SelectCase& c : cases) {
    HRESULT status;
    std::string target = Run(c.path, &status);
    EXPECT_EQ(c.status, status) << c.name;
    EXPECT_EQ(c.target, target) << c.name;
  }
}

TEST_F(SelectTest, CopiesCarryNoTextAndNoOtherDescendants) {
  HRESULT status;
  // The copy of item 1 has neither its text "one" nor its subs.
  EXPECT_EQ("data[v=1]{item[n=1]}", Run("data/item", &status));
  EXPECT_EQ("item[n=1]\"one\"{sub[s=1a],sub[s=1b]}", DumpXml(doc.Top()->Child(0))) << "the document is unchanged";
}

TEST_F(SelectTest, PredicateSeesVariables) {
  Value two;
  two.SetInt(2);
  engine.DeclareVariable("limit", two);
  HRESULT status;
  // limit, declared on the engine, is read by the predicate, so position()<=2 keeps items 1 and 2.
  EXPECT_EQ("data[v=1]{item[n=1],item[n=2]}", Run("data/item[position()&lt;=limit]", &status));
  EXPECT_EQ(S_OK, status);
}

TEST_F(SelectTest, RandomPicksAreDistinctAndInDocumentOrder) {
  // Draw pairs: 1*2 -> position 3, 1*2 again -> 3 (drawn again), 3*1 -> 4.
  ScriptedRandom random({1, 2, 1, 2, 3, 1});
  engine.SetRandom(&random);
  HRESULT status;
  // Picks come back in document order, 3 then 4, and the repeated position is drawn again rather
  // than added twice.
  EXPECT_EQ("data[v=1]{item[n=3],item[n=4]}", Run("data/item[position()=random(2)]", &status));
  EXPECT_EQ(S_OK, status);
  EXPECT_EQ(1, random.seeds) << "seeded once per random selection";
}

TEST_F(SelectTest, RandomPositionFromLargeDraws) {
  // |32767 * 32767| mod 4 + 1 = 2
  ScriptedRandom random({32767, 32767});
  engine.SetRandom(&random);
  HRESULT status;
  // random(1) makes a single pick, taking the first two draws.
  EXPECT_EQ("data[v=1]{item[n=2]}", Run("data/item[position()=random(1)]", &status));
}

// Guards against an endless loop when the generator keeps drawing the same position.
TEST_F(SelectTest, StuckGeneratorStillFinishes) {
  ScriptedRandom random({0});
  engine.SetRandom(&random);
  HRESULT status;
  // Every draw is 0 and so names the same position, yet three distinct items come back, here the
  // first three in document order.
  EXPECT_EQ("data[v=1]{item[n=1],item[n=2],item[n=3]}", Run("data/item[position()=random(3)]", &status));
  EXPECT_EQ(S_OK, status);
}

TEST_F(SelectTest, RuntimeGeneratorPicksDistinctItems) {
  // Without SetRandom the engine's own generator is used; each of 20 rounds must still yield three
  // items, counted by their "item[" occurrences in the dump.
  for (int round = 0; round < 20; ++round) {
    HRESULT status;
    std::string t = Run("data/item[position()=random(3)]", &status);
    ASSERT_EQ(S_OK, status);
    int items = 0;
    for (size_t at = t.find("item["); at != std::string::npos; at = t.find("item[", at + 1)) ++items;
    EXPECT_EQ(3, items) << t;
  }
}

}  // namespace
