// Timing harness for a command's round trip (runs under Wine): the movie calls the host through
// ExternalInterface, the command runs, and the host calls the movie's result callback — beside the
// cheapest call a plug-in makes into the host (asking for the page's window object). The plug-in
// is the test plug-in; the command processor, the holder's answers and the holder are the player's.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/holder_adapters.h"
#include "commands/fscommand_processor.h"
#include "fake_plugin.h"
#include "pluginhost/plugin_host.h"

const unsigned char* FakePluginImageData();
size_t FakePluginImageSize();

namespace {

using Clock = std::chrono::steady_clock;

// The mouse position the player reports for GMP.
class MouseInput : public CNullInputCommands {
 public:
  HRESULT GetMousePos(int* x, int* y) override {
    *x = 120;
    *y = 80;
    return S_OK;
  }
};

template <class F>
double MicrosPerCall(int calls, F f) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
  }
  return best;
}

}  // namespace

int main() {
  CFlashHolder holder;
  CAttachedHolder attached;
  attached.Attach(&holder);
  CScriptEngine engine;
  CHolderResults results(attached, engine);
  MouseInput input;
  CommandRoles roles;
  roles.input = &input;
  roles.results = &results;
  CFSCommandProcessor processor(roles);
  CCommandSink sink(&processor);

  FillBrowserFunctions();
  holder.Library().SetImage(FakePluginImageData(), FakePluginImageSize());
  holder.SetPeer();
  holder.SetNotifySink(&sink);
  if (FAILED(LoadPlugin(holder))) return 1;
  auto control = reinterpret_cast<FakeControlFunc>(
      reinterpret_cast<void*>(GetProcAddress(holder.Library().Module(), "FakeControl")));
  FakePluginControl* fake = control();
  fake->callFunctionAnswer = true;
  holder.CreateInstance();
  holder.SetCallbackName(L"onResult");
  NPNetscapeFuncs* browser = fake->browser;
  NPP instance = holder.Instance();

  auto evaluate = [&](const std::string& script) {
    NPString text{script.c_str(), static_cast<uint32_t>(script.size())};
    NPVariant result{};
    browser->evaluate(instance, nullptr, &text, &result);
    fake->logLength = 0;  // the test plug-in's log would fill up
  };
  const std::string gmp = "try { __flash__toXML(GMP|(\"p\")) ; } catch (e) { \"<undefined/>\"; }";
  const std::string echo = "try { __flash__toXML(CVURL|" + std::string(1024, 'k') + "(\"r\")) ; } catch (e) { }";
  double empty = MicrosPerCall(20000, [&] {
    NPObject* window = nullptr;
    browser->getvalue(instance, NPNVWindowNPObject, &window);
    browser->releaseobject(window);
  });
  double gmpCall = MicrosPerCall(5000, [&] { evaluate(gmp); });
  double echoCall = MicrosPerCall(2000, [&] { evaluate(echo); });
  // Eight times the argument: the cost per byte should stay the same.
  const std::string echo8 = "try { __flash__toXML(CVURL|" + std::string(8192, 'k') + "(\"r\")) ; } catch (e) { }";
  double echo8Call = MicrosPerCall(250, [&] { evaluate(echo8); });
  // Reading and unescaping the call alone: no command runs and nothing is answered.
  const std::string unknown8 = "try { __flash__toXML(NOSUCH|" + std::string(8192, 'k') + "(\"r\")) ; } catch (e) { }";
  double unknown8Call = MicrosPerCall(250, [&] { evaluate(unknown8); });

  std::printf("empty plug-in -> host call: %.2f us\n", empty);
  std::printf("GMP round trip (command + result callback): %.2f us (%.1fx the empty call, %.0f calls/s)\n", gmpCall,
              gmpCall / empty, 1e6 / gmpCall);
  std::printf("ExternalInterface with a 1 KB command (CVURL): %.2f us (%.1fx, %.0f calls/s)\n", echoCall,
              echoCall / empty, 1e6 / echoCall);
  std::printf(
      "the same with 8 KB: %.2f us (%.1fx the 1 KB call); an unknown command with 8 KB, so no answer: %.2f us\n",
      echo8Call, echo8Call / echoCall, unknown8Call);
  UnloadPlugin(holder);
  RemoveExtractedPlugin();
  return 0;
}
