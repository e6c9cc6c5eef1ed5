// Portable path helpers of the content subsystem: content URLs and relative paths.
#pragma once

#include <vector>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "content/buffer.h"

// Base of every content URL the player hands out. The host is never contacted.
extern const char kBaseUrl[];  // "http://game.zentrova.invalid/"
// Package name in URLs of files read from disk.
extern const char kDiskPackage[];  // "HDD_ABSOLUTE_PATH"
// Separates the package name from the path inside it in a content URL.
extern const char kEndOfStory[];  // "/end_of_story"
// The package searched by default.
extern const char kDefaultPackage[];  // "data.pak"
// The build's default key of content packages.
extern const char kDefaultContentKey[];

// Joins relative to base and folds "../" steps; '\\' become '/'. A relative path that already
// begins with the base URL is returned unchanged.
CSmallStr ResolvePath(const char* relative, const char* base);

// Splits a content URL into the package named in it and the path after "/end_of_story"; any
// other name is the path itself, in the default package ("data.pak" when null).
void SplitContentUrl(const char* name, const char* defaultPackage, CSmallStr* path, CSmallStr* package);

// The part of a full path up to and including its last '\\' or '/' (empty without one).
CSmallStr CutAtFileName(const char* fullPath);

// Every prefix of path that ends just before a '\\' or '/', shortest first. A last component
// without a separator after it is not among them.
std::vector<CSmallStr> FolderPrefixes(const char* path);

// Reads a whole file into out (emptied first); an empty file gives an empty buffer.
HRESULT ReadWholeFile(const char* path, CSmartBuffer* out);
