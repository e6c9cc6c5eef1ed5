// Inflates a compressed package entry a piece at a time into one block of its own, reused for every
// piece: a reader of the entry (a stream for the plug-in) never needs the whole entry in memory,
// and the block's pages stay warm. The output is bounded as DecompressBuffer bounds it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "content/content_bytes.h"

struct z_stream_s;

class CInflateReader {
 public:
  static constexpr int32_t kPieceBytes = 256 * 1024;

  CInflateReader();
  ~CInflateReader();
  CInflateReader(const CInflateReader&) = delete;
  CInflateReader& operator=(const CInflateReader&) = delete;

  // Starts on entry (held until the reader ends); false when memory runs out.
  bool Start(const PackedContent& entry);
  // The next piece: its size (> 0) with *bytes at it, valid until the next call; 0 when the entry
  // has ended; -1 when it turns out damaged, inflates beyond its bound, or memory runs out (every
  // later call answers -1 too).
  int32_t Next(const unsigned char** bytes);

 private:
  void End();

  PackedContent entry_;
  std::unique_ptr<z_stream_s> z_;
  bool running_ = false;
  bool ended_ = false;
  bool failed_ = false;
  int32_t fed_ = 0;
  uint64_t produced_ = 0;
  uint32_t limit_ = 0;
  size_t keyLength_ = 0;
  int32_t feedBytes_ = 0;
  std::vector<unsigned char> plain_;  // one piece of input with the key undone
  std::vector<unsigned char> out_;
};
