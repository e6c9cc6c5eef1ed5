// Streams the host fabricates for the plug-in: the bytes come from the file loader or from
// memory, never from a network. Each stream runs whole: newstream, writes, destroystream. A
// stream holds its bytes while it runs: a stored entry's are the package's own mapped bytes,
// handed to the plug-in without a copy and kept mapped by the stream itself (the loader's cache or
// a reset may let go of the package meanwhile); a compressed entry is inflated a piece at a time.
#pragma once

#include <memory>
#include <utility>

#include "content/content_bytes.h"
#include "content/file_loader.h"
#include "pluginhost/notify_message.h"
#include "pluginhost/npapi.h"
#include "base/smallstr.h"

class INetscapeStream {
 public:
  // Runs the whole stream against the plug-in.
  virtual void Deliver() = 0;
  virtual ~INetscapeStream() = default;
};

// Every stream claims this modification time (seconds after 1970).
constexpr uint32_t kStreamLastModified = 0xAE1BC2A7u;
// A plug-in whose write accepts nothing this many times in a row gets no more writes.
constexpr int kMaxZeroWrites = 64;
extern const char kFlashMimeType[];  // "application/x-shockwave-flash"

// Where a stream goes and what it is called.
struct StreamTarget {
  const NPPluginFuncs* funcs = nullptr;  // the plug-in's table; a null entry is not called
  NPP instance = nullptr;
  const char* requestedUrl = nullptr;  // what the loader is asked for
  const char* streamUrl = nullptr;     // what the plug-in is told
  void* notifyData = nullptr;
};

// What a stream hands the plug-in: bytes (a stored entry's are a view into its package), or a
// compressed entry, inflated a piece at a time as the plug-in takes it. The stream holds them, and
// with them the package's bytes, until it ends.
struct StreamBytes {
  CContentBytes bytes;
  PackedContent packed;
  void Reset() { *this = StreamBytes(); }
};

// Bytes read through the file loader.
class CFileStorage {
 public:
  explicit CFileStorage(IFileLoader* loader) : loader_(loader) {}
  static constexpr NPBool kSeekable = 1;

 protected:
  // The requested URL with "%20" decoded; no bytes when the loader fails.
  void Obtain(const char* requestedUrl, StreamBytes* bytes);
  IFileLoader* loader_;
};

// Bytes held in memory.
class CMemoryStorage {
 public:
  CMemoryStorage(const unsigned char* bytes, int size) : bytes_(CContentBytes::Copy(bytes, size)) {}
  static constexpr NPBool kSeekable = 0;

 protected:
  void Obtain(const char*, StreamBytes* bytes) {
    bytes->Reset();
    bytes->bytes = bytes_;
  }
  CContentBytes bytes_;
};

// Runs the stream protocol over bytes: newstream, writeready, the bytes obtained, the write loop,
// destroystream. Returns destroystream's result (0 when the plug-in has none).
NPError RunStream(const NPPluginFuncs* funcs, NPP instance, char* mime, NPStream* record, NPBool seekable,
                  uint16_t* streamType, NPReason reason, StreamBytes* (*obtain)(void* context), void* context);

template <class Storage>
class CNetscapeStream : public Storage, public INetscapeStream {
 public:
  // mime: null for the file type.
  template <class... StorageArgs>
  CNetscapeStream(const StreamTarget& target, const char* mime, StorageArgs&&... storageArgs)
      : Storage(std::forward<StorageArgs>(storageArgs)...),
        funcs_(target.funcs),
        instance_(target.instance),
        mime_(mime ? mime : kFlashMimeType),
        requestedUrl_(target.requestedUrl),
        streamUrl_(target.streamUrl) {
    record_ = NPStream{};
    record_.url = streamUrl_.Text();
    record_.lastmodified = kStreamLastModified;
    record_.notifyData = target.notifyData;
  }

  void Deliver() override {
    lastResult_ = RunStream(funcs_, instance_, const_cast<char*>(mime_.Text()), &record_, seekable_, &type_, reason_,
                            &CNetscapeStream::ObtainBytes, this);
  }

  const CSmallStr& MimeType() const { return mime_; }
  const CSmallStr& RequestedUrl() const { return requestedUrl_; }
  const CSmallStr& StreamUrl() const { return streamUrl_; }
  NPBool Seekable() const { return seekable_; }
  NPError LastResult() const { return lastResult_; }

 private:
  static StreamBytes* ObtainBytes(void* context) {
    CNetscapeStream* self = static_cast<CNetscapeStream*>(context);
    self->Storage::Obtain(self->requestedUrl_.Text(), &self->bytes_);
    return &self->bytes_;
  }

  NPStream record_;
  const NPPluginFuncs* funcs_;
  NPP instance_;
  CSmallStr mime_;
  CSmallStr requestedUrl_;
  CSmallStr streamUrl_;
  NPBool seekable_ = Storage::kSeekable;
  uint16_t type_ = NP_NORMAL;
  NPReason reason_ = NPRES_DONE;  // streams always end as done
  NPError lastResult_ = 0;
  StreamBytes bytes_;  // the bytes while the stream runs
};

using CFileStream = CNetscapeStream<CFileStorage>;
using CMemoryStream = CNetscapeStream<CMemoryStorage>;

// A queued URL request: the stream, then urlnotify with NPRES_DONE.
class CURLNotifyMessage : public CNotifyMessage {
 public:
  // generation: the instance's, as the holder numbers them; a later instance drops the message.
  CURLNotifyMessage(NPP instance, const char* url, void* notifyData, unsigned generation = 0)
      : instance_(instance), url_(url), notifyData_(notifyData), generation_(generation) {}
  void SetStream(std::unique_ptr<INetscapeStream> stream) { stream_ = std::move(stream); }
  INetscapeStream* Stream() const { return stream_.get(); }
  void Execute(CFlashHolder* holder) override;

 private:
  std::unique_ptr<INetscapeStream> stream_;
  NPReason reason_ = NPRES_DONE;
  NPP instance_;
  CSmallStr url_;
  void* notifyData_;
  unsigned generation_;
};
