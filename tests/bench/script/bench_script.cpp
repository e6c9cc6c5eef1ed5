// Timing harness for the script engine: loading and running a large start script, and selections
// over a large data document. Prints one line per measurement; run with a scale factor (default 1)
// to see how the times grow with the input.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_game.h"
#include "fake_file_loader.h"
#include "script/addons.h"
#include "script/script_engine.h"

namespace {

// Accepts every call; counts them so the work cannot be optimised away.
class NullPlayer : public IScriptPlayer, public IScriptTimers {
 public:
  // Every override increments calls; main prints the total at the end.
  long calls = 0;
  HRESULT LoadLayer(CXMLElement*) override { return ++calls, S_OK; }
  HRESULT LoadReference(CXMLElement*) override { return ++calls, S_OK; }
  HRESULT StartMovie(CXMLElement*) override { return ++calls, S_OK; }
  HRESULT SetConfigValue(const char* key, const Value&, const char*) override {
    ++calls;
    // rfind with position 0 is a prefix test: only keys beginning with "CFG" are accepted, any
    // other key gets E_FAIL.
    return std::string(key).rfind("CFG", 0) == 0 ? S_OK : E_FAIL;
  }
  HRESULT AddResult(const char*, const Value&) override { return ++calls, S_OK; }
  HRESULT SetTimeout(int, const char*) override { return ++calls, S_OK; }
  HRESULT SetInterval(int, const char*) override { return ++calls, S_OK; }
  HRESULT SendCommand(const char*, const char*) override { return ++calls, S_OK; }
};

// Statement i of the generated script: a mix of the statement kinds a start script uses.
std::string Statement(int i, int defines) {
  std::string n = std::to_string(i);
  // d is a define reference, for example "#D3#" for i = 23 with 20 defines.
  std::string d = "#D" + std::to_string(i % defines) + "#";
  // i % 8 picks the kind, so each kind is an eighth of the statements; for example i = 9 gives
  // case 1, an assign to CFG9 of the text '#D9#'.
  switch (i % 8) {
    case 0: return "<var name='v" + n + "' expr='" + d + "+" + n + "*2'/>";
    case 1: return "<assign name='CFG" + n + "' expr=\"'" + d + "'\"/>";
    case 2: return "<assign name='g" + std::to_string(i % 50) + "' expr='" + n + "'/>";
    case 3: return "<fscommand name=\"'C" + n + "'\" args=\"'" + d + "'+" + n + "\"/>";
    // The operator is written as the entity &gt;= because it sits inside an XML attribute.
    case 4: return "<if expr1='" + n + "' op='&gt;=' expr2='0'><var name='t' expr='1'/></if>";
    case 5: return "<trace expr='(1+2)*3-" + n + "'/>";
    // Calls one of f0 to f9, the ten functions MakeScript defines.
    case 6: return "<call name='f" + std::to_string(i % 10) + "'/>";
    default: return "<load url='movies/m" + n + ".swf' layer='" + d + "'/>";
  }
}

// init.xml with `statements` statements in total, `includes` of them spread over included files
// (one file each, in a subfolder), `defines` defines and ten functions.
void MakeScript(FakeFileLoader* loader, int statements, int includes, int defines) {
  std::string init = "<game>";
  for (int k = 0; k < defines; ++k)
    init += "<define name='D" + std::to_string(k) + "' value='" + std::to_string(k * 7) + "'/>";
  for (int k = 0; k < 10; ++k)
    init += "<function name='f" + std::to_string(k) + "'><var name='x' expr='" + std::to_string(k) + "'/></function>";
  // Statements are split evenly over the included files and init.xml itself: with 1000 statements
  // and 50 includes, perFile is 1000 / 51 = 19, the 50 files hold 950, and the while loop puts the
  // remaining 50 inline in init.xml.
  int perFile = statements / (includes + 1);
  int i = 0;
  for (int f = 0; f < includes; ++f) {
    std::string file = "<part>";
    for (int k = 0; k < perFile; ++k) file += Statement(i++, defines);
    file += "</part>";
    std::string name = "scripts/part" + std::to_string(f) + ".xml";
    loader->Add(name, file);
    init += "<include url='" + name + "'/>";
    // f % defines needs defines to be at least 1.
    init +=
        "<ifdef name='D" + std::to_string(f % defines) + "'><var name='on" + std::to_string(f) + "' expr='1'/></ifdef>";
  }
  while (i < statements) init += Statement(i++, defines);
  init += "</game>";
  loader->Add("init.xml", init);
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Same median rule as elsewhere: with 9 runs it is element 4 of the sorted times.
template <class F>
double Median(int runs, F f) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(Millis(std::chrono::steady_clock::now() - start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Scale is at least 1; an argument that is not a number makes atoi return 0, which becomes 1.
  int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  // Everything but the defines grows with scale: at scale 2 that is 2000 statements, 100 includes
  // and 20000 items.
  const int statements = 1000 * scale, includes = 50 * scale, defines = 20, items = 10000 * scale;

  FakeFileLoader loader;
  MakeScript(&loader, statements, includes, defines);
  NullPlayer player;

  // Only construction and LoadStartScript are timed; a failed load aborts so it cannot show up as
  // a fast time.
  double load = Median(9, [&] {
    CScriptEngine engine{ScriptRoles{&loader, &player, &player}};
    if (FAILED(engine.LoadStartScript())) std::abort();
  });
  // The load is repeated here, so run minus load approximates the execution alone.
  double run = Median(9, [&] {
    CScriptEngine engine{ScriptRoles{&loader, &player, &player}};
    engine.LoadStartScript();
    engine.Execute(engine.Script(), &engine);
  });
  // Running statements alone: the prepared script once more (one unit of work, in place), and a
  // function of 200 statements (copied for every call) called 100 times.
  double rerun, calls;
  {
    CScriptEngine engine{ScriptRoles{&loader, &player, &player}};
    engine.LoadStartScript();
    // The first Execute is untimed, so rerun measures a script that has already been loaded and
    // run once.
    engine.Execute(engine.Script(), &engine);
    rerun = Median(9, [&] { engine.Execute(engine.Script(), &engine); });
  }
  {
    FakeFileLoader one;
    // The note element is mixed in as an element that is not a statement; the five entries cycle,
    // each 40 times over the 200.
    static const char* const kBody[] = {"<var name='x' expr='1+2'/>", "<assign name='g' expr='x*3'/>",
                                        "<trace expr='(1+2)*3-x'/>", "<note text='no statement'/>",
                                        "<if expr1='x' op='&gt;=' expr2='0'><var name='t' expr='1'/></if>"};
    std::string init = "<game><function name='body'>";
    for (int k = 0; k < 200; ++k) init += kBody[k % 5];
    init += "</function></game>";
    one.Add("init.xml", init);
    CScriptEngine engine{ScriptRoles{&one, &player, &player}};
    if (FAILED(engine.LoadStartScript())) std::abort();
    // The start script runs once untimed; only the 100 CallFunction calls are inside the median.
    engine.Execute(engine.Script(), &engine);
    calls = Median(9, [&] {
      for (int k = 0; k < 100; ++k) engine.CallFunction("body");
    });
  }
  std::printf("start script: %d statements, %d includes, %d defines\n", statements, includes, defines);
  std::printf("  load + prepare        %8.2f ms\n", load);
  std::printf("  load + prepare + run  %8.2f ms\n", run);
  std::printf("  run again             %8.2f ms\n", rerun);
  std::printf("function of 200 statements\n");
  std::printf("  100 calls             %8.2f ms\n", calls);

  // The demo game's start-up as the player runs it: load and prepare, the add-on, the run.
  FakeFileLoader demo;
  demo.Add("init.xml", kDemoInit);
  demo.Add("addon.xml", kDemoAddOn);
  // Each sample runs 1000 start-ups, so the printed figure is milliseconds times 1000 divided by
  // 1000, that is microseconds per start-up.
  const int demoRepeats = 1000;
  double demoStart = Median(9, [&] {
    for (int k = 0; k < demoRepeats; ++k) {
      CScriptEngine engine{ScriptRoles{&demo, &player, &player}};
      if (FAILED(engine.LoadStartScript())) std::abort();
      LoadAddOns(engine, {CSmallStr("Addons\\bonus.ulm")});
      engine.Execute(engine.Script(), &engine);
    }
  });
  std::printf("demo game (samples/demo, one add-on)\n");
  std::printf("  start-up              %8.2f us\n", demoStart * 1000.0 / demoRepeats);

  std::string data = "<data>";
  for (int k = 1; k <= items; ++k)
    data += "<item n='" + std::to_string(k) + "'><sub s='" + std::to_string(k) + "'/></item>";
  data += "</data>";
  loader.Add("db/data.xml", data);
  CScriptEngine engine{ScriptRoles{&loader}};
  // The raw text is parsed by a separate parser, so this time is independent of the engine's
  // handling of the document.
  double parse = Median(5, [&] {
    CXMLParser p;
    if (!p.Parse(data.c_str())) std::abort();
  });
  // The engine gets the document through the loader entry added above; a null result ends the
  // program with code 1.
  CXMLParser* doc = engine.GetDocument("db/data.xml");
  if (!doc) return 1;
  auto select = [&](const char* path) {
    return Median(5, [&] {
      // A new target is made inside each run, so every selection writes into its own clone of the
      // top element.
      std::unique_ptr<CXMLElement> target = doc->Top()->Clone(false);
      if (FAILED(engine.Select(doc->Top(), path, &engine, target.get()))) std::abort();
    });
  };
  std::printf("data document: %d elements\n", items);
  std::printf("  parse                           %8.2f ms\n", parse);
  std::printf("  data/item                       %8.2f ms\n", select("data/item"));
  // The path is passed with &gt; in entity form, exactly as written.
  std::printf("  data/item[position()&gt;0]/sub  %8.2f ms\n", select("data/item[position()&gt;0]/sub"));
  std::printf("  data/item[position()=random(100)] %6.2f ms\n", select("data/item[position()=random(100)]"));
  // Printing the call count keeps the player's work observable.
  std::printf("(player calls: %ld)\n", player.calls);
  return 0;
}
