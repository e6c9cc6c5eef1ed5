// libFuzzer target: arbitrary bytes as a movie (loaded, then driven by a few events) and as the
// invoke XML of a host call.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "movie_core.h"

namespace {
class NullHost : public movie::MovieHost {
 public:
  std::map<int, int> timers;
  void Trace(const std::string&) override {}
  void CallExternal(const std::string&, const std::string&) override {}
  void FsCommand(const std::string&, const std::string&) override {}
  void DoFsCommand(const std::string&, const std::string&) override {}
  void RequestUrl(const std::string&, uint32_t) override {}
  void OpenUrl(const std::string&, const std::string&) override {}
  void StartTimer(int id, int ms) override { timers[id] = ms; }
  void StopTimer(int id) override { timers.erase(id); }
  void Invalidate() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  NullHost host;
  movie::MovieRuntime rt(host);
  rt.LoadLayer(0, "http://h/p/end_of_story/m.mov", text);
  rt.KeyDown(32);
  rt.Mouse(movie::MouseKind::Down, 10, 10);
  for (const auto& t : std::map<int, int>(host.timers)) rt.Timer(t.first);
  rt.DisplayList();
  std::string result;
  rt.InvokeXml(text, &result);
  return 0;
}
