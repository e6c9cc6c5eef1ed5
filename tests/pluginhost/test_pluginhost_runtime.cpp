// The embedded movie runtime meets what the host relies on (exports, table entries, instance).
#include <gtest/gtest.h>

#include <windows.h>

#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_image.h"

namespace {

// The image must be longer than 16 bytes so that the header reads at offsets 0 to 15 stay inside
// it; the first 32-bit word must equal the constant and bytes 4, 8 and 12 must be zero.
TEST(EmbeddedRuntime, LoadsAndOffersWhatTheHostReliesOn) {
  const unsigned char* image = PluginImageData();
  ASSERT_GT(PluginImageSize(), 16u);
  EXPECT_EQ(0x12345678u, *reinterpret_cast<const uint32_t*>(image));
  EXPECT_EQ(0, image[4] | image[8] | image[12]);

  FillBrowserFunctions();
  CFlashHolder h;
  h.SetPeer();
  h.Library().SetImage(image, PluginImageSize());
  ASSERT_EQ(S_OK, LoadPlugin(h));
  const PluginEntryPoints& e = h.Library().Entries();
  EXPECT_NE(nullptr, e.loadMovie);
  EXPECT_NE(nullptr, e.getVariable);
  const NPPluginFuncs& f = h.Library().Funcs();
  // Each function pointer is paired with its name so that a failing check says which table entry
  // is null.
  struct Entry {
    const char* name;
    const void* p;
  } entries[] = {{"newp", (const void*)f.newp},
                 {"destroy", (const void*)f.destroy},
                 {"setwindow", (const void*)f.setwindow},
                 {"newstream", (const void*)f.newstream},
                 {"destroystream", (const void*)f.destroystream},
                 {"writeready", (const void*)f.writeready},
                 {"write", (const void*)f.write},
                 {"urlnotify", (const void*)f.urlnotify},
                 {"getvalue", (const void*)f.getvalue}};
  for (const Entry& en : entries) EXPECT_NE(nullptr, en.p) << en.name;

  ASSERT_EQ(S_OK, h.CreateInstance());
  EXPECT_EQ(0, h.PluginInstance().LastError());
  EXPECT_NE(nullptr, h.PluginInstance().Scriptable());
  // The extracted path is copied before unloading so it can still be checked after the file is
  // removed.
  CSmallStr path = h.Library().ExtractedPath();
  UnloadPlugin(h);
  EXPECT_EQ(nullptr, h.Library().Module());
  RemoveExtractedPlugin();
  // GetFileAttributesA returns INVALID_FILE_ATTRIBUTES when the file is gone, so this confirms
  // that removal deleted the extracted copy.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.Text()));
}

}  // namespace
