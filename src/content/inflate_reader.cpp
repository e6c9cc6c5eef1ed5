#include "content/inflate_reader.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "content/package.h"

CInflateReader::CInflateReader() = default;

CInflateReader::~CInflateReader() { End(); }

void CInflateReader::End() {
  if (running_) inflateEnd(z_.get());
  running_ = false;
}

bool CInflateReader::Start(const PackedContent& entry) {
  End();
  entry_ = entry;
  ended_ = failed_ = false;
  fed_ = 0;
  produced_ = 0;
  const int32_t n = entry_.stored.Size();
  limit_ = PlanInflate(n, entry_.unpackedSize).limit;
  keyLength_ = std::strlen(entry_.key.Text());
  // A piece of input is a whole number of keys long, so each starts at the key's first byte.
  feedBytes_ = keyLength_ ? static_cast<int32_t>(65536 - 65536 % keyLength_) : 65536;
  try {
    if (!z_) z_ = std::make_unique<z_stream_s>();
    if (keyLength_) plain_.resize(static_cast<size_t>(feedBytes_));
    out_.resize(kPieceBytes);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
  *z_ = z_stream_s{};
  if (inflateInit(z_.get()) != Z_OK) {
    failed_ = true;
    return false;
  }
  running_ = true;
  return true;
}

int32_t CInflateReader::Next(const unsigned char** bytes) {
  *bytes = nullptr;
  if (failed_ || !running_) return failed_ || !ended_ ? -1 : 0;
  const int32_t n = entry_.stored.Size();
  // An entry of no bytes at all is no deflate data: damaged, as DecompressBuffer has it.
  if (n <= 0 || !entry_.stored.Data()) failed_ = true;
  z_stream_s& z = *z_;
  z.next_out = out_.data();
  z.avail_out = static_cast<uInt>(out_.size());
  while (!failed_ && z.avail_out > 0) {
    if (z.avail_in == 0 && fed_ < n) {
      const int32_t take = n - fed_ < feedBytes_ ? n - fed_ : feedBytes_;
      const unsigned char* from = entry_.stored.Data() + fed_;
      if (keyLength_) {
        // The view is read-only: the key is undone on a copy of one piece.
        XorInto(plain_.data(), from, take, entry_.key.Text());
        z.next_in = plain_.data();
      } else {
        z.next_in = const_cast<unsigned char*>(from);
      }
      z.avail_in = static_cast<uInt>(take);
      fed_ += take;
    }
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    // Input that ended inside the deflate data (no progress with nothing left to feed), or any
    // other error: damaged.
    if (r != Z_OK) failed_ = true;
  }
  const int32_t piece = static_cast<int32_t>(out_.size() - z.avail_out);
  produced_ += static_cast<uint64_t>(piece);
  if (produced_ > limit_) failed_ = true;
  if (failed_ || ended_) End();
  if (failed_) return -1;
  *bytes = out_.data();
  return piece;
}
