/*
 * Runs the plug-in's per-instance calls through the function table it filled. Create passes the
 * embed parameters to newp, then asks getvalue for the scriptable object. Destroy and SetWindow
 * call the plug-in only when it supplied those entries. Each call that reaches the plug-in stores
 * its answer in lastError_. ReleaseScriptable gives back the host's reference.
 */
#include "pluginhost/plugin_instance.h"

#include <cstdio>

#include "pluginhost/plugin_host.h"
#include "pluginhost/streams.h"

NPError CPluginInstance::Create(const NPPluginFuncs& funcs, int width, int height) {
  // Sixteen characters hold any int in decimal, for example "-2147483648" (eleven) plus its NUL.
  char widthText[16], heightText[16];
  std::snprintf(widthText, sizeof(widthText), "%d", width);
  std::snprintf(heightText, sizeof(heightText), "%d", height);
  // newp takes non-const arrays; the plug-in does not write to them.
  char* names[9] = {const_cast<char*>("quality"),
                    const_cast<char*>("width"),
                    const_cast<char*>("height"),
                    const_cast<char*>("name"),
                    const_cast<char*>("type"),
                    const_cast<char*>("src"),
                    const_cast<char*>("FlashVars"),
                    nullptr,
                    nullptr};
  char* values[9] = {const_cast<char*>("high"),
                     widthText,
                     heightText,
                     const_cast<char*>("FlashPlayer"),
                     const_cast<char*>(kFlashMimeType),
                     const_cast<char*>(""),
                     const_cast<char*>("player=ulmapl"),
                     nullptr,
                     nullptr};
  // Counted before newp, so work queued for an earlier instance stops matching even when newp
  // fails.
  ++generation_;
  NPError result = funcs.newp(const_cast<char*>(kFlashMimeType), Record(), NP_EMBED, 9, names, values, nullptr);
  created_ = true;
  lastError_ = result;
  // Reset first: if getvalue is missing or leaves it alone, the instance has no scriptable object
  // instead of the previous one.
  scriptable_ = nullptr;
  if (funcs.getvalue) funcs.getvalue(Record(), NPPVpluginScriptableNPObject, &scriptable_);
  return result;
}

NPError CPluginInstance::Destroy(const NPPluginFuncs& funcs) {
  // Without a destroy entry, lastError_ keeps the answer of the call before.
  if (!funcs.destroy) return 0;
  lastError_ = funcs.destroy(Record(), nullptr);
  return lastError_;
}

NPError CPluginInstance::SetWindow(const NPPluginFuncs& funcs, NPWindow* window) {
  lastError_ = funcs.setwindow ? funcs.setwindow(Record(), window) : 0;
  return lastError_;
}

void CPluginInstance::ReleaseScriptable() {
  NPObject* object = scriptable_;
  // Cleared before the release, so the field never points at an object whose reference is already
  // given back.
  scriptable_ = nullptr;
  ReleasePluginObject(object);
}
