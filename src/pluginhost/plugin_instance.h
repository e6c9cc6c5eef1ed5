// The plug-in instance: its record (the owner as browser data), whether it exists, which one it is
// (instances are counted, so work queued for an earlier one is dropped) and its scriptable object,
// on which the host holds a reference.
#pragma once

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

  // newp with the nine parameters, then getvalue for the scriptable object; newp's result. The
  // instance counts as created whatever newp answers. funcs must have newp.
  NPError Create(const NPPluginFuncs& funcs, int width, int height);
  // The plug-in's destroy (no saved data); destroy's result, 0 without one.
  NPError Destroy(const NPPluginFuncs& funcs);
  // Drops the host's reference on the scriptable object (after the instance is gone, before the
  // library is).
  void ReleaseScriptable();
  // The instance is gone with its library.
  void Forget() { created_ = false; }

 private:
  void* owner_;
  NPP_t record_{};
  bool created_ = false;
  unsigned generation_ = 0;
  NPObject* scriptable_ = nullptr;
};
