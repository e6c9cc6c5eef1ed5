// The linker's build id of a Windows image: the signature of the CodeView record in its debug
// directory, as 32 lower-case hex digits in the order the binutils print it. A binary and its
// separated symbols carry the same id, so a crash report that names a module's id finds the
// symbols file written for exactly that build (build/symbols/<module>-<id>.debug).
#pragma once

#include <cstddef>
#include <string>

// image: the module as loaded (sections at their relative addresses, as a module handle points
// to it); size: the bytes readable from image. Every offset the headers give is checked against
// size. Returns "" when the image has no such record.
std::string ImageBuildId(const unsigned char* image, size_t size);

// The same for a module of this process: its size is taken from its own header.
std::string LoadedImageBuildId(const void* module);

// The same two without allocating (a crash handler reads them): the id and a terminating zero
// into out, or "" and false when there is none.
constexpr size_t kBuildIdChars = 33;
bool ImageBuildIdInto(const unsigned char* image, size_t size, char (&out)[kBuildIdChars]);
bool LoadedImageBuildIdInto(const void* module, char (&out)[kBuildIdChars]);
