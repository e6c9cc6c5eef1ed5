// The host object every library gets, called as a library calls it, over a real file loader on the
// rig's game folder and recording results.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "content/package_writer.h"
#include "content/paths.h"
#include "extension_rig.h"

namespace {

// The rig with its host object created and connected.
struct HostRig : ExtensionRig {
  // Taken from the registry after Load with no AddRef of its own, so tests release the host only
  // to balance a reference they added themselves.
  IULMAHostControl* host = nullptr;
  HostRig() {
    Load();
    host = registry.Host();
  }
};

// Gathers a stream's whole content by repeated reads: a 9-byte file takes three full 3-byte reads
// and ends when a fourth returns zero bytes or a Read fails.
std::string ReadAll(IStream* stream) {
  std::string bytes;
  char chunk[3];  // smaller than the files: the stream is read in pieces
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof(chunk), &got)) && got > 0) bytes.append(chunk, got);
  return bytes;
}

// Copies by SysStringLen so embedded NULs survive, then frees the BSTR, whose ownership passed to
// the caller.
std::wstring TakeBstr(BSTR b) {
  std::wstring s(b, SysStringLen(b));
  SysFreeString(b);
  return s;
}

// Each successful query hands back a reference that is released at once; the object interface is
// refused with the out pointer set to nullptr.
TEST(HostControl, AnswersItsIdentifierAndIUnknownOnly) {
  HostRig rig;
  ASSERT_NE(rig.host, nullptr);
  IUnknown* p = nullptr;
  ASSERT_EQ(rig.host->QueryInterface(IID_IULMAHostControl, reinterpret_cast<void**>(&p)), S_OK);
  EXPECT_EQ(p, rig.host);
  p->Release();
  ASSERT_EQ(rig.host->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&p)), S_OK);
  p->Release();
  EXPECT_EQ(rig.host->QueryInterface(IID_IExtensionObject, reinterpret_cast<void**>(&p)), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST(HostControl, OpenContentStream) {
  HostRig rig;
  std::vector<unsigned char> pak;
  std::string error;
  const std::string packaged = "packaged\r\n\0bytes";
  ASSERT_TRUE(BuildPackage({{"texts/inside.txt", std::vector<unsigned char>(packaged.begin(), packaged.end())}}, true,
                           kDefaultContentKey, &pak, &error))
      << error;
  // The package, an empty file and a loose file sit side by side, so one loader serves both
  // packaged and on-disk names.
  rig.folder.Write("data.pak", std::string(pak.begin(), pak.end()));
  rig.folder.Write("empty.txt", "");
  // The length 9 is given explicitly because a plain literal would stop at the embedded NUL and
  // drop the 0xFF byte.
  rig.folder.Write("disk.txt", std::string("on disk\0\xff", 9));
  struct Case {
    const wchar_t* name;
    HRESULT status;
    std::string bytes;
  } cases[] = {
      {L"texts/inside.txt", S_OK, packaged},
      {L"inside.txt", S_OK, packaged},  // the loader's suffix match
      {L"disk.txt", S_OK, std::string("on disk\0\xff", 9)},
      {L"missing.txt", E_ACCESSDENIED, ""},
      {L"empty.txt", E_ACCESSDENIED, ""},  // nothing to read is the same as no file
  };
  for (const Case& c : cases) {
    // Seeded with a non-null value so the failing cases prove the host clears the out pointer.
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(rig.host->OpenContentStream(c.name, &stream), c.status) << Narrow(c.name);
    if (FAILED(c.status)) {
      EXPECT_EQ(stream, nullptr) << Narrow(c.name);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), c.bytes) << Narrow(c.name);
    stream->Release();
  }
}

// Null arguments give E_INVALIDARG, and the reserved slots give E_FAIL and E_NOTIMPL; HostQuery
// still zeroes a given out value, and none of these calls reaches the results.
TEST(HostControl, NullArgumentsAndReservedSlots) {
  HostRig rig;
  IStream* stream = nullptr;
  BSTR text = nullptr;
  EXPECT_EQ(rig.host->OpenContentStream(nullptr, &stream), E_INVALIDARG);
  EXPECT_EQ(rig.host->OpenContentStream(L"disk.txt", nullptr), E_INVALIDARG);
  EXPECT_EQ(rig.host->GetBaseFolder(nullptr), E_INVALIDARG);
  EXPECT_EQ(rig.host->ReadMovieVariable(nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(rig.host->ReadMovieVariable(L"v", nullptr), E_INVALIDARG);
  EXPECT_EQ(rig.host->PlayerRequest(1, 2, 3), E_FAIL);
  int out = 5;
  EXPECT_EQ(rig.host->HostQuery(1, 2, &out), E_NOTIMPL);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(rig.host->HostQuery(1, 2, nullptr), E_NOTIMPL);
  EXPECT_TRUE(rig.results.lines.empty());
}

TEST(HostControl, GetBaseFolderIsTheGameFolderWithForwardSlashes) {
  HostRig rig;
  BSTR folder = nullptr;
  ASSERT_EQ(rig.host->GetBaseFolder(&folder), S_OK);
  const std::wstring text = TakeBstr(folder);
  // Matching ForwardPath means no backslash and a trailing '/', checked again character by
  // character below.
  EXPECT_EQ(Narrow(text.c_str()), rig.folder.ForwardPath());
  EXPECT_EQ(text.find(L'\\'), std::wstring::npos);
  EXPECT_EQ(text.back(), L'/');
}

TEST(HostControl, ReadMovieVariable) {
  HostRig rig;
  rig.results.variables[L"score"] = L"1200";
  rig.results.missingStatus = E_ACCESSDENIED;  // whatever the movie side answers comes back
  BSTR value = nullptr;
  ASSERT_EQ(rig.host->ReadMovieVariable(L"score", &value), S_OK);
  EXPECT_EQ(TakeBstr(value), L"1200");
  // A non-null sentinel shows that a failed read leaves the caller's BSTR untouched.
  BSTR untouched = reinterpret_cast<BSTR>(0x1234);
  EXPECT_EQ(rig.host->ReadMovieVariable(L"missing", &untouched), E_ACCESSDENIED);
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1234));
}

TEST(HostControl, QueueResultReachesTheResultsAsNarrowText) {
  HostRig rig;
  // Each queued result is recorded as a narrow "A:" line; a null name or text becomes empty,
  // giving "A:name=" and "A:=x".
  EXPECT_EQ(rig.host->QueueResult(L"name", L"queued text"), S_OK);
  EXPECT_EQ(rig.host->QueueResult(L"name", nullptr), S_OK);  // an empty text, never a null one
  EXPECT_EQ(rig.host->QueueResult(nullptr, L"x"), S_OK);
  EXPECT_EQ(rig.results.Joined(), "A:name=queued text;A:name=;A:=x");
}

TEST(HostControl, ResultsSetLaterAreUsed) {
  ExtensionRig rig;
  // With the results removed before Load, queuing answers E_UNEXPECTED until SetCommandResults
  // supplies them again, so only "kept" is recorded.
  rig.registry.SetCommandResults(nullptr);
  rig.Load();
  IULMAHostControl* host = rig.registry.Host();
  EXPECT_EQ(host->QueueResult(L"n", L"lost"), E_UNEXPECTED);  // nowhere to put it yet
  rig.registry.SetCommandResults(&rig.results);
  EXPECT_EQ(host->QueueResult(L"n", L"kept"), S_OK);
  EXPECT_EQ(rig.results.Joined(), "A:n=kept");
}

TEST(HostControl, AfterUnloadTheHostNoLongerReachesThePlayer) {
  // Guards against a reference a library forgot to give back reaching a player that is gone.
  HostRig rig;
  // The extra reference keeps the host object alive past UnloadExtensions, standing for one a
  // library kept; every call then answers E_UNEXPECTED, and the Release at the end gives that
  // reference back.
  rig.host->AddRef();
  rig.registry.UnloadExtensions();
  IStream* stream = nullptr;
  BSTR text = nullptr;
  EXPECT_EQ(rig.host->OpenContentStream(L"disk.txt", &stream), E_UNEXPECTED);
  EXPECT_EQ(rig.host->ReadMovieVariable(L"v", &text), E_UNEXPECTED);
  EXPECT_EQ(rig.host->QueueResult(L"n", L"v"), E_UNEXPECTED);
  EXPECT_EQ(rig.host->GetBaseFolder(&text), E_UNEXPECTED);
  rig.host->Release();
}

}  // namespace
