#include "pluginhost/streams.h"

#include <utility>

#include "content/inflate_reader.h"
#include "pluginhost/script_text.h"

const char kFlashMimeType[] = "application/x-shockwave-flash";

void CFileStorage::Obtain(const char* requestedUrl, StreamBytes* bytes) {
  bytes->Reset();
  if (!loader_) return;
  CSmallStr name = DecodeSpaces(requestedUrl);
  LoadedContent found = loader_->LoadForStream(name.Text());  // a failure has no bytes: an empty stream
  if (!found.Found()) return;
  bytes->bytes = std::move(found.bytes);
  bytes->packed = std::move(found.packed);
}

namespace {

// Offers the plug-in size bytes at data, which start at offset *at of the stream, until it has
// taken them all; *at advances by what it took. False when the plug-in wants no more of the stream
// (a negative answer, or too many writes that took nothing).
bool WritePiece(const NPPluginFuncs* funcs, NPP instance, NPStream* record, int32_t* at, const unsigned char* data,
                int32_t size) {
  // write takes a pointer it may not write through (the view of a stored entry is read-only).
  unsigned char* bytes = const_cast<unsigned char*>(data);
  int32_t done = 0;
  int zeros = 0;
  while (done < size) {
    if (funcs->writeready) funcs->writeready(instance, record);
    int32_t remaining = size - done;
    int32_t took = funcs->write(instance, record, *at, remaining, bytes + done);
    if (took < 0) return false;
    if (took == 0) {
      if (++zeros >= kMaxZeroWrites) return false;
      continue;
    }
    zeros = 0;
    // A plug-in that claims more than it was given has taken everything.
    if (took > remaining) took = remaining;
    done += took;
    *at += took;
  }
  return true;
}

// The stream's length as the plug-in is told it: a packed entry's is what its directory says.
int32_t StreamLength(const StreamBytes* bytes) {
  if (!bytes) return 0;
  if (bytes->packed.Present())
    return bytes->packed.unpackedSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes->packed.unpackedSize);
  return bytes->bytes.Data() && bytes->bytes.Size() > 0 ? bytes->bytes.Size() : 0;
}

}  // namespace

NPError RunStream(const NPPluginFuncs* funcs, NPP instance, char* mime, NPStream* record, NPBool seekable,
                  uint16_t* streamType, NPReason reason, StreamBytes* (*obtain)(void* context), void* context) {
  if (!funcs) return 0;
  // Neither newstream's result nor a changed stream type is looked at: the bytes always arrive
  // through write.
  if (funcs->newstream) funcs->newstream(instance, mime, record, seekable, streamType);
  if (funcs->writeready) funcs->writeready(instance, record);

  StreamBytes* bytes = obtain(context);
  record->end = static_cast<uint32_t>(StreamLength(bytes));
  int32_t at = 0;
  if (funcs->write && bytes && bytes->packed.Present()) {
    // Each piece is written before the next is inflated into the same block. An entry that turns
    // out damaged ends its stream where the damage starts.
    CInflateReader reader;
    if (reader.Start(bytes->packed)) {
      const unsigned char* piece = nullptr;
      for (int32_t n = reader.Next(&piece); n > 0; n = reader.Next(&piece))
        if (!WritePiece(funcs, instance, record, &at, piece, n)) break;
    }
  } else if (funcs->write && record->end > 0) {
    WritePiece(funcs, instance, record, &at, bytes->bytes.Data(), static_cast<int32_t>(record->end));
  }

  NPError result = 0;
  if (funcs->destroystream) result = funcs->destroystream(instance, record, reason);
  *record = NPStream{};
  return result;
}
