#include "pluginhost/streams.h"

#include "pluginhost/script_text.h"

const char kFlashMimeType[] = "application/x-shockwave-flash";

void CFileStorage::Obtain(const char* requestedUrl, CContentBytes* bytes) {
  bytes->Reset();
  if (!loader_) return;
  CSmallStr name = DecodeSpaces(requestedUrl);
  *bytes = loader_->Load(name.Text(), nullptr).bytes;  // a failure has no bytes: an empty stream
}

NPError RunStream(const NPPluginFuncs* funcs, NPP instance, char* mime, NPStream* record, NPBool seekable,
                  uint16_t* streamType, NPReason reason, const CContentBytes* (*obtain)(void* context),
                  void* context) {
  if (!funcs) return 0;
  // Neither newstream's result nor a changed stream type is looked at: the bytes always arrive
  // through write.
  if (funcs->newstream) funcs->newstream(instance, mime, record, seekable, streamType);
  if (funcs->writeready) funcs->writeready(instance, record);

  const CContentBytes* bytes = obtain(context);
  int32_t total = bytes && bytes->Data() ? bytes->Size() : 0;
  if (total < 0) total = 0;
  record->end = static_cast<uint32_t>(total);
  // write takes a pointer it may not write through (the view of a stored entry is read-only).
  unsigned char* data = total ? const_cast<unsigned char*>(bytes->Data()) : nullptr;

  int32_t done = 0;
  int zeros = 0;
  while (done < total && funcs->write) {
    if (funcs->writeready) funcs->writeready(instance, record);
    int32_t remaining = total - done;
    int32_t took = funcs->write(instance, record, done, remaining, data + done);
    if (took < 0) break;
    if (took == 0) {
      if (++zeros >= kMaxZeroWrites) break;
      continue;
    }
    zeros = 0;
    // A plug-in that claims more than it was given has taken everything.
    done += took > remaining ? remaining : took;
  }

  NPError result = 0;
  if (funcs->destroystream) result = funcs->destroystream(instance, record, reason);
  *record = NPStream{};
  return result;
}
