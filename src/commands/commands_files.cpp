// Text files, the game's base folder, URL conversion and the desktop wallpaper.
#include <cstdio>

#include "base/text.h"
#include "commands/fscommand_processor.h"
#include "commands/wallpaper_win.h"
#include "content/file_loader.h"
#include "content/paths.h"
#include "framework/shell.h"

using namespace cmdfields;

// Parses the write fields from a narrowed copy of the command text, so the file name and flags are
// narrow while the argument, the text to write, stays wide until it is converted here.
void CFSCommandProcessor::SaveExternalFile(const Command& c) {
  FileFields f;
  if (!ParseWriteFile(CSmallStr(c.text), c.layout, &f)) return;
  // The folders on the file's path are made first, since fopen creates no folders and would fail
  // on a missing one.
  files_->CreateFolders(f.fileName, 1);
  // "wb" empties an existing file, so a write of empty text still leaves an empty file, while "ab"
  // adds to the end of it.
  FILE* file = std::fopen(f.fileName, f.append ? "ab" : "wb");
  if (!file) return;  // failures stay silent
  // Unless the raw flag is set, quotes escaped in the argument are unescaped before they are
  // written.
  CSmallStr text = f.raw ? CSmallStr(c.argument) : UnescapeQuotes(CSmallStr(c.argument));
  if (text.GetLength()) std::fwrite(text.Text(), 1, static_cast<size_t>(text.GetLength()), file);
  std::fclose(file);
}

void CFSCommandProcessor::GetBaseDirectory(const Command& c) {
  if (c.argument.IsEmpty()) return;
  CSmallStr module;
  CSmallStr folder;
  // When the executable's path cannot be read, folder stays empty and the empty text is answered.
  if (shell_->GetModulePath(&module)) folder = ResolvePath("..\\", module);
  AddResultA(c.argument, folder);
}

void CFSCommandProcessor::ConvertUrl(const Command& c) {
  if (c.argument.IsEmpty()) return;
  AddResultA(c.argument, CSmallStr(ConvertUrlResult(c.text, c.layout)));
}

void CFSCommandProcessor::SetWallpaper(const Command& c) {
  // The argument serves twice: it is the name of the content to load and, further down, the name
  // the answer goes under.
  CSmallStr name = WideToAnsi(c.argument);
  LoadedContent loaded = loader_->Load(name, nullptr);
  if (!loaded.Found()) return;
  CJpegImage image;
  if (!image.Decode(loaded.bytes.Data(), loaded.bytes.Size())) return;  // not a JPEG: the wallpaper stays
  CSmallStr path;
  if (!shell_->GetDocumentsFolder(&path)) return;
  path.Append('\\');
  path.Append(BitmapNameFor(name));
  if (!image.SaveAsBitmap(path)) return;
  shell_->SetWallpaper(path);
  if (!c.argument.IsEmpty()) AddResultA(c.argument, path);
}
