// The RAII wrappers: each frees what it holds exactly once, hands it over on a move, and frees
// nothing it gave up or never held.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/handles.h"

namespace {

// Handles are small numbers; every Free is recorded.
std::vector<int> g_freed;
struct CountedTraits {
  static int Invalid() { return 0; }
  static void Free(int h) { g_freed.push_back(h); }
};
using CCounted = CUniqueHandle<int, CountedTraits>;

// Traces the frees in order. Reset(2) frees 1. Moving a into b frees nothing. Move-assigning b
// into c frees c's 3. The self-move keeps 2. Release hands 4 to the caller. At scope end only c
// still holds something (2), so the log is {1, 3, 2}.
TEST(UniqueHandle, FreesOnceAndOnlyWhatItStillHolds) {
  g_freed.clear();
  {
    CCounted none;
    EXPECT_FALSE(none);
    CCounted a(1);
    EXPECT_TRUE(a);
    a.Reset(2);  // 1 goes now
    EXPECT_EQ(std::vector<int>{1}, g_freed);
    CCounted b(std::move(a));  // 2 changes hands, nothing freed
    EXPECT_FALSE(a);
    EXPECT_EQ(2, b.Get());
    CCounted c(3);
    c = std::move(b);  // 3 goes, 2 changes hands
    EXPECT_EQ((std::vector<int>{1, 3}), g_freed);
    CCounted& self = c;
    // The move goes through a reference, so c is moved into itself; it must neither free 2 nor end
    // up empty.
    c = std::move(self);  // keeps what it holds
    EXPECT_EQ(2, c.Get());
    CCounted d(4);
    EXPECT_EQ(4, d.Release());  // the caller's now
    EXPECT_FALSE(d);
  }
  EXPECT_EQ((std::vector<int>{1, 3, 2}), g_freed) << "2 once at the end; 4 never; the empty ones never";
}

// A real handle of each kind: open while the wrapper holds it, closed once it is gone.
template <class Handle, class Raw, class IsOpen>
void ExpectClosedAtScopeEnd(const char* what, Raw raw, IsOpen isOpen) {
  // Handle().Get() is each wrapper's own empty value, so a failed create is caught whatever value
  // that kind uses for "none".
  ASSERT_TRUE(raw != Handle().Get()) << what << ": could not be made";
  ASSERT_TRUE(isOpen(raw)) << what;
  {
    Handle h(raw);
    EXPECT_TRUE(isOpen(h.Get())) << what;
  }
  // raw still holds the old value, so the check asks the system whether that value is still open
  // after the wrapper has gone.
  EXPECT_FALSE(isOpen(raw)) << what;
}

TEST(Handles, EachKindClosesItsHandle) {
  ExpectClosedAtScopeEnd<CKernelHandle>("event", CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
  });
  ExpectClosedAtScopeEnd<CGdiObject>("brush", static_cast<HGDIOBJ>(CreateSolidBrush(RGB(1, 2, 3))),
                                     [](HGDIOBJ h) { return GetObjectType(h) != 0; });
  ExpectClosedAtScopeEnd<CMemoryDc>("memory DC", CreateCompatibleDC(nullptr),
                                    [](HDC h) { return GetObjectType(h) != 0; });
  HKEY software = nullptr;
  // The result is not checked. If the open fails, software stays null and the helper's first
  // assertion stops the test.
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software);
  ExpectClosedAtScopeEnd<CRegKeyHandle>("registry key", software, [](HKEY h) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
  });
}

TEST(Handles, AFileHandleLetsOthersOpenTheFileOnceItIsGone) {
  char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
  // With 0 as the unique number, GetTempFileNameA also creates the empty file, so OPEN_EXISTING
  // below finds it.
  ASSERT_NE(0u, GetTempFileNameA(folder, "hdl", 0, path));
  auto open = [&] {
    // Share mode 0 means a second open fails while any handle to the file is still open.
    return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  {
    CFileHandle held(open());
    ASSERT_TRUE(held);
    EXPECT_EQ(INVALID_HANDLE_VALUE, open()) << "held without sharing";
  }
  CFileHandle again(open());
  EXPECT_TRUE(again) << "closed with its wrapper";
  // The handle must be closed first. The file was opened without delete sharing, so DeleteFileA
  // would fail while it is open.
  again.Reset();
  EXPECT_TRUE(DeleteFileA(path));
}

TEST(Handles, AFindHandleIsEmptyWhenNothingMatches) {
  WIN32_FIND_DATAA found;
  // A missing path makes FindFirstFileA return INVALID_HANDLE_VALUE, not null.
  CFindHandle none(FindFirstFileA("Z:\\no\\such\\folder\\*.none", &found));
  EXPECT_FALSE(none) << "INVALID_HANDLE_VALUE is the empty find handle, not null";
  char folder[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
  CFindHandle some(FindFirstFileA((std::string(folder) + "*").c_str(), &found));
  EXPECT_TRUE(some);
}

// Reference counts, and a Release that looks back at its owner.
struct Counted {
  int refs = 1;
  CComPtr<Counted>* owner = nullptr;
  bool ownerWasEmpty = false;
  void AddRef() { ++refs; }
  // Notes whether the owner already reads empty at the moment Release runs; owner is set only
  // around the Reset being checked.
  void Release() {
    if (owner) ownerWasEmpty = !owner->Get();
    --refs;
  }
};

// refs starts at 1, the caller's reference, which a adopts. Copying to b makes it 2. Moving b to c
// leaves it at 2. a.Reset() brings it to 1. c.Receive() brings it to 0, so nothing is left to
// release at scope end.
TEST(ComPtr, CopiesAddAReferenceMovesAndResetsDoNot) {
  Counted object;
  {
    CComPtr<Counted> a(&object);  // takes the caller's reference
    EXPECT_EQ(1, object.refs);
    CComPtr<Counted> b(a);
    EXPECT_EQ(2, object.refs);
    CComPtr<Counted> c(std::move(b));
    EXPECT_EQ(2, object.refs);
    EXPECT_FALSE(b);
    object.owner = &a;
    a.Reset();
    EXPECT_TRUE(object.ownerWasEmpty) << "cleared before the Release, which may call back into the owner";
    EXPECT_EQ(1, object.refs);
    object.owner = nullptr;
    // Receive drops c's reference before returning the slot's address, and leaves the slot null
    // for the callee to fill.
    Counted** slot = c.Receive();
    EXPECT_EQ(0, object.refs) << "an out-parameter slot releases what it held";
    EXPECT_EQ(nullptr, *slot);
  }
  EXPECT_EQ(0, object.refs);
}

TEST(Bstr, CopiesTheTextAndHandsItOver) {
  // Only the first 2 units are copied, so the string is "ab" with length 2.
  CBstr text(L"abc", 2);
  ASSERT_NE(nullptr, text.Get());
  EXPECT_EQ(2u, SysStringLen(text.Get()));
  CBstr moved(std::move(text));
  EXPECT_EQ(nullptr, text.Get());
  // Detach hands ownership to the caller, which frees the string with SysFreeString below.
  BSTR owned = moved.Detach();
  EXPECT_EQ(nullptr, moved.Get());
  EXPECT_EQ(std::wstring(L"ab"), std::wstring(owned));
  SysFreeString(owned);
}

}  // namespace
