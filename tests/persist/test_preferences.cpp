/*
 * Tests that CSaveSetPreferences maps each named preference onto slot 0 of its own save set in an
 * ISavedGames store, under a fixed title, and passes the store's status back unchanged.
 * RecordingSaves logs each LoadSave and StoreSave request as one line of text, so a test can
 * compare the exact set, slot, title and data asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "persist/preferences.h"

namespace {

// A saved-game store that records what the preferences ask of it.
struct RecordingSaves : ISavedGames {
  // One entry per LoadSave or StoreSave call, in call order, formatted as "load set slot" or
  // "store set slot title data".
  std::vector<std::string> calls;
  // Returned by both LoadSave and StoreSave; LoadSave fills out with "stored" only when this
  // succeeds, so a failing answer leaves the caller's text untouched.
  HRESULT answer = S_OK;
  HRESULT GetSaveList(const char*, CSmallStr*) override { return E_NOTIMPL; }
  HRESULT LoadSave(const char* set, int slot, CSmallStr* out) override {
    calls.push_back("load " + std::string(set) + " " + std::to_string(slot));
    if (SUCCEEDED(answer)) *out = "stored";
    return answer;
  }
  HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) override {
    calls.push_back("store " + std::string(set) + " " + std::to_string(slot) + " " + title + " " + data);
    return answer;
  }
  HRESULT RemoveSave(const char*, int) override { return E_NOTIMPL; }
};

// Each preference stays in the save set and under the title earlier players wrote and read.
TEST(SaveSetPreferences, EachPreferenceIsSlotZeroOfItsSetUnderItsTitle) {
  struct Case {
    const char* name;
    const char* load;
    const char* store;
  } cases[] = {
      {prefs::kDisplayDevice, "load monitorinfo 0", "store monitorinfo 0 DEVICE v"},
      {prefs::kRatio, "load ratioinfo 0", "store ratioinfo 0 ratio v"},
      {prefs::kFavor, "load favratio 0", "store favratio 0 favor v"},
      {prefs::kScale, "load fsscale 0", "store fsscale 0 scale v"},
  };
  // A fresh store and preferences object per case, so calls holds exactly that case's one read
  // followed by its one write.
  for (const Case& c : cases) {
    RecordingSaves saves;
    CSaveSetPreferences p(saves);
    CSmallStr text;
    EXPECT_EQ(p.ReadPreference(c.name, &text), S_OK) << c.name;
    EXPECT_STREQ(text.Text(), "stored") << c.name;
    EXPECT_EQ(p.WritePreference(c.name, "v"), S_OK) << c.name;
    ASSERT_EQ(saves.calls.size(), 2u) << c.name;
    EXPECT_EQ(saves.calls[0], c.load);
    EXPECT_EQ(saves.calls[1], c.store);
  }
}

TEST(SaveSetPreferences, TheStoresAnswerComesBackUnchanged) {
  // Each failing status must reach the caller as it is, and the failed read must leave the text
  // empty because the fake writes nothing into it on failure.
  for (HRESULT answer : {kStoreNotFound, kStoreUnreadable, E_FAIL}) {
    RecordingSaves saves;
    saves.answer = answer;
    CSaveSetPreferences p(saves);
    CSmallStr text;
    EXPECT_EQ(p.ReadPreference(prefs::kRatio, &text), answer);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(p.WritePreference(prefs::kRatio, "ON"), answer);
  }
}

}  // namespace
