// The plug-in instance: its record (the owner as browser data), whether it exists, which one it is
// (instances are counted, so work queued for an earlier one is dropped), its scriptable object, on
// which the host holds a reference, and its queue of work for the loop (URL requests with their
// streams, fscommands).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "pluginhost/notify_message.h"
#include "pluginhost/npapi.h"

class CPluginInstance {
 public:
  explicit CPluginInstance(void* owner) : owner_(owner) {}
  CPluginInstance(const CPluginInstance&) = delete;
  CPluginInstance& operator=(const CPluginInstance&) = delete;

  // The record, with the owner as browser data (the plug-in may have changed it).
  NPP Record() {
    record_.ndata = owner_;
    return &record_;
  }
  bool Created() const { return created_; }
  unsigned Generation() const { return generation_; }
  NPObject* Scriptable() const { return scriptable_; }
  // What the plug-in answered last to newp, destroy or setwindow.
  NPError LastError() const { return lastError_; }

  // newp with the nine parameters, then getvalue for the scriptable object; newp's result. The
  // instance counts as created whatever newp answers. funcs must have newp.
  NPError Create(const NPPluginFuncs& funcs, int width, int height);
  // The plug-in's destroy (no saved data); destroy's result, 0 without one.
  NPError Destroy(const NPPluginFuncs& funcs);
  // The plug-in's setwindow with window; its result, 0 without one.
  NPError SetWindow(const NPPluginFuncs& funcs, NPWindow* window);
  // Drops the host's reference on the scriptable object (after the instance is gone, before the
  // library is).
  void ReleaseScriptable();
  // The instance is gone with its library.
  void Forget() { created_ = false; }

  // The queue, first in first out; it owns what is queued. Queue answers how many wait now.
  size_t Queue(std::unique_ptr<CNotifyMessage> message) {
    queue_.push_back(std::move(message));
    return queue_.size();
  }
  std::unique_ptr<CNotifyMessage> TakeNext() {
    if (queue_.empty()) return nullptr;
    std::unique_ptr<CNotifyMessage> next = std::move(queue_.front());
    queue_.pop_front();
    return next;
  }
  size_t Queued() const { return queue_.size(); }
  void DropQueued() {
    // Taken out first: a message's destructor must not meet a half-cleared queue.
    std::deque<std::unique_ptr<CNotifyMessage>> dropped;
    dropped.swap(queue_);
  }

 private:
  void* owner_;
  NPP_t record_{};
  bool created_ = false;
  unsigned generation_ = 0;
  NPObject* scriptable_ = nullptr;
  NPError lastError_ = 0;
  std::deque<std::unique_ptr<CNotifyMessage>> queue_;
};
