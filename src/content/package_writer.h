// Writes the package container (the package tool's side of the format).
#pragma once

#include <string>
#include <vector>

struct PackageSource {
  std::string name;                  // as stored: '/' or '\\' separators
  std::vector<unsigned char> bytes;  // the entry's content
};

// Builds a package of entries, in the order given. compressed: zlib level 9, scrambled with key
// when it is non-empty; otherwise stored. Returns false with a one-line reason in error when an
// entry cannot be represented (name over 255 bytes, over 65,535 entries, directory over 65,535
// stored bytes, package over 2 GB).
bool BuildPackage(const std::vector<PackageSource>& entries, bool compressed, const char* key,
                  std::vector<unsigned char>* out, std::string* error);
