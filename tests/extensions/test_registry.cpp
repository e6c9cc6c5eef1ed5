// The registry with real libraries in a game folder of their own: which load, which class wins,
// what happens to objects that do not fit, and the order of teardown. The libraries are built from
// test_library.cpp; see there for what each variant does and logs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extension_rig.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> Names(const CExtensionRegistry& r) {
  std::vector<std::string> out;
  for (const CSmallStr& n : r.LibraryNames()) out.push_back(n.Text());
  return out;
}

bool IsLoaded(const GameFolder& folder, const std::string& name) {
  return GetModuleHandleA((folder.Path() + name).c_str()) != nullptr;
}

TEST(ExtensionRegistry, NoLibraryKnowsNoClass) {
  ExtensionRig rig;
  rig.Load();
  EXPECT_TRUE(rig.registry.LibraryNames().empty());
  IExtensionObject* object = reinterpret_cast<IExtensionObject*>(1);
  EXPECT_EQ(rig.registry.CreateExtensionObject("Shared", &object), E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(rig.Run(L"PLUGIN_CREATE|obj", L"Shared"), "W:obj=NULL");
}

TEST(ExtensionRegistry, LibrariesWithoutAFactoryAreLoadedAndFreed) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_noexport.dll", "noexport.dll");    // no "GetClassObject"
  rig.folder.AddLibrary("ext_nofactory.dll", "nofactory.dll");  // "GetClassObject" fails
  rig.folder.AddLibrary("ext_alpha.dll", "zz_alpha.dll");
  rig.folder.Write("notalibrary.dll", "MZ but not really");
  rig.Load();
  EXPECT_EQ(Names(rig.registry), (Lines{"zz_alpha.dll"}));
  EXPECT_FALSE(IsLoaded(rig.folder, "noexport.dll"));
  EXPECT_FALSE(IsLoaded(rig.folder, "nofactory.dll"));
  EXPECT_TRUE(IsLoaded(rig.folder, "zz_alpha.dll"));
  EXPECT_EQ(rig.folder.Log(), (Lines{"noexport attach", "noexport detach", "nofactory attach", "nofactory refused",
                                     "nofactory detach", "alpha attach", "alpha factory+"}));
}

// A library switched off by renaming ("alpha.dll_off") never loads, though a "*.dll" pattern
// matches its short (8.3) name.
TEST(ExtensionRegistry, OnlyLongNamesEndingInDllLoad) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll_off");
  rig.folder.AddLibrary("ext_beta.dll", "beta.dll.bak");
  rig.Load();
  EXPECT_TRUE(rig.registry.LibraryNames().empty());
  EXPECT_FALSE(IsLoaded(rig.folder, "alpha.dll_off"));
}

TEST(ExtensionRegistry, FirstLibraryInLoadOrderWins) {
  // Plain byte order would load "Beta.dll" first; the load order ignores ASCII case.
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_beta.dll", "Beta.dll");
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll");
  rig.Load();
  EXPECT_EQ(Names(rig.registry), (Lines{"alpha.dll", "Beta.dll"}));
  rig.Create(L"shared", L"Shared");
  rig.Create(L"own", L"BetaOnly");
  EXPECT_EQ(rig.Run(L"PLUGIN_PROPGET|shared|who", L"Who"), "W:who=alpha");
  EXPECT_EQ(rig.Run(L"PLUGIN_PROPGET|own|who", L"Who"), "W:who=beta");
}

TEST(ExtensionRegistry, ObjectWithoutTheObjectInterfaceIsReleasedAndTheNextLibraryAsked) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_refuser.dll", "a_refuser.dll");
  rig.folder.AddLibrary("ext_beta.dll", "b_beta.dll");
  rig.Load();
  rig.Create(L"obj", L"Shared");
  EXPECT_EQ(rig.Run(L"PLUGIN_PROPGET|obj|who", L"Who"), "W:who=beta");
  using LiveFunc = LONG(__cdecl*)();
  auto live = reinterpret_cast<LiveFunc>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA((rig.folder.Path() + "a_refuser.dll").c_str()), "LiveObjects")));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(rig.folder.Log(), (Lines{"refuser attach", "refuser factory+", "beta attach", "beta factory+",
                                     "refuser object+ Shared", "refuser object- Shared", "beta object+ Shared"}));
  // A class nobody makes an object of that fits: the refuser's own class.
  EXPECT_EQ(rig.Run(L"PLUGIN_CREATE|x", L"RefuserOnly"), "W:x=NULL");
  EXPECT_EQ(live(), 0);
}

TEST(ExtensionRegistry, ParametersArriveLastFirst) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll");
  rig.Load();
  rig.Create(L"obj", L"Shared");
  struct Case {
    const wchar_t* argument;
    const char* answer;
  } cases[] = {
      {L"Args|a|b|c", "W:out=c|b|a"},
      {L"Args|1|", "W:out=|1"},  // an empty last parameter comes first
      {L"Args", "W:out="},
      {L"Nope|1", "W:out=NULL"},  // the object's failure
  };
  for (const Case& c : cases) EXPECT_EQ(rig.Run(L"PLUGIN_METHOD|obj|out", c.argument), c.answer) << Narrow(c.argument);
}

TEST(ExtensionRegistry, ObjectsGoBeforeLibrariesAndLibrariesGoInLoadOrder) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll");
  rig.folder.AddLibrary("ext_beta.dll", "beta.dll");
  rig.Load();
  rig.Create(L"a", L"AlphaOnly");
  rig.Create(L"b", L"BetaOnly");
  // The player's WM_DESTROY: the movie's objects first, then the libraries.
  rig.processor.ReleaseExtensionObjects();
  rig.registry.UnloadExtensions();
  EXPECT_TRUE(rig.registry.LibraryNames().empty());
  EXPECT_FALSE(IsLoaded(rig.folder, "alpha.dll"));
  EXPECT_FALSE(IsLoaded(rig.folder, "beta.dll"));
  Lines log = rig.folder.Log();
  ASSERT_EQ(log.size(), 12u);
  // Among the objects the processor picks the order; every object goes before any library.
  std::sort(log.begin() + 6, log.begin() + 8);
  EXPECT_EQ(log, (Lines{"alpha attach", "alpha factory+", "beta attach", "beta factory+", "alpha object+ AlphaOnly",
                        "beta object+ BetaOnly", "alpha object- AlphaOnly", "beta object- BetaOnly", "alpha factory-",
                        "alpha detach", "beta factory-", "beta detach"}));
  // Nothing left to create from; a second unload finds nothing to do.
  EXPECT_EQ(rig.Run(L"PLUGIN_CREATE|c", L"AlphaOnly"), "W:c=NULL");
  rig.registry.UnloadExtensions();
}

// The player's teardown run from inside a call into an extension, as when the extension's own
// message loop (a dialog) dispatches the game's close: answers whether the libraries were loaded
// right after it.
struct TeardownInsideACall {
  ExtensionRig& rig;
  std::string trigger;  // the result line the extension queues during its call
  bool alphaLoaded = false, betaLoaded = true, ran = false;

  TeardownInsideACall(ExtensionRig& r, const std::string& line) : rig(r), trigger(line) {
    rig.results.onAdd = [this](const std::string& added) {
      if (added != trigger) return;
      ran = true;
      rig.processor.ReleaseExtensionObjects();
      rig.registry.UnloadExtensions();
      alphaLoaded = IsLoaded(rig.folder, "alpha.dll");
      betaLoaded = IsLoaded(rig.folder, "beta.dll");
    };
  }
  ~TeardownInsideACall() { rig.results.onAdd = nullptr; }
};

// Regression: a close handled inside an extension's call freed its library under that call.
TEST(ExtensionRegistry, TeardownInsideACallFreesThatLibraryWhenTheCallReturns) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll");
  rig.folder.AddLibrary("ext_beta.dll", "beta.dll");
  rig.Load();
  rig.Create(L"a", L"AlphaOnly");
  rig.Create(L"b", L"BetaOnly");
  TeardownInsideACall teardown(rig, "A:=close");
  EXPECT_EQ(rig.Run(L"PLUGIN_METHOD|a|r", L"Queue|close"), "A:=close;W:r=queued");
  EXPECT_TRUE(teardown.ran);
  EXPECT_TRUE(teardown.alphaLoaded) << "the library whose call is in progress stays";
  EXPECT_FALSE(teardown.betaLoaded) << "the others go at once";
  EXPECT_FALSE(IsLoaded(rig.folder, "alpha.dll")) << "and it goes when the call has returned";
  EXPECT_TRUE(rig.registry.LibraryNames().empty());
  EXPECT_EQ(rig.processor.ExtensionObjectCount(), 0u);
  EXPECT_EQ(rig.folder.Log(),
            (Lines{"alpha attach", "alpha factory+", "beta attach", "beta factory+", "alpha object+ AlphaOnly",
                   "beta object+ BetaOnly", "alpha call Queue", "beta object- BetaOnly", "beta factory-", "beta detach",
                   "alpha return Queue", "alpha object- AlphaOnly", "alpha factory-", "alpha detach"}));
}

// Regression: a close handled inside a factory's CreateObject freed the library list being
// walked and the library under the call.
TEST(ExtensionRegistry, TeardownInsideCreateEndsTheWalkWithoutAnObject) {
  ExtensionRig rig;
  rig.folder.AddLibrary("ext_alpha.dll", "alpha.dll");
  rig.folder.AddLibrary("ext_beta.dll", "beta.dll");
  rig.Load();
  TeardownInsideACall teardown(rig, "A:=teardown");
  EXPECT_EQ(rig.Run(L"PLUGIN_CREATE|c", L"Reenter"), "A:=teardown;W:c=NULL");
  EXPECT_TRUE(teardown.ran);
  EXPECT_TRUE(teardown.alphaLoaded);
  EXPECT_FALSE(teardown.betaLoaded);
  EXPECT_FALSE(IsLoaded(rig.folder, "alpha.dll"));
  EXPECT_EQ(rig.processor.ExtensionObjectCount(), 0u) << "nothing is made after the close";
  // The object made under the close is released before its library goes; beta is never asked.
  EXPECT_EQ(rig.folder.Log(),
            (Lines{"alpha attach", "alpha factory+", "beta attach", "beta factory+", "alpha create Reenter",
                   "beta factory-", "beta detach", "alpha created Reenter", "alpha object+ Reenter",
                   "alpha object- Reenter", "alpha factory-", "alpha detach"}));
}

TEST(ExtensionRegistry, CreateRejectsNulls) {
  ExtensionRig rig;
  rig.Load();
  IExtensionObject* object = nullptr;
  EXPECT_EQ(rig.registry.CreateExtensionObject(nullptr, &object), E_INVALIDARG);
  EXPECT_EQ(rig.registry.CreateExtensionObject("Shared", nullptr), E_INVALIDARG);
}

}  // namespace
