// Objects of native extensions: created by class name, called by member name.
#include "base/status_guard.h"
#include "base/text.h"
#include "commands/fscommand_processor.h"
#include "script/value.h"

using namespace cmdfields;

namespace {
CSmallStr ObjectId(const CSmallStr& className, uint32_t number) {
  CSmallStr id(className);
  id.Append('_');
  id.AppendInt(static_cast<int32_t>(number));  // written signed, as the tick count always was
  return id;
}
}  // namespace

void CFSCommandProcessor::PluginCreate(const Command& c) {
  CSmallStrW resultName;
  if (!ParsePluginCreate(c.text, c.layout, &resultName)) return;
  CSmallStr className(c.argument);
  CComPtr<IExtensionObject> object;
  HRESULT hr = extensions_->CreateExtensionObject(className, object.Receive());
  if (FAILED(hr) || !object) {
    AddResultW(resultName, L"NULL");
    return;
  }
  // The class, '_' and the tick count; when that id is taken (two objects within one tick), the next
  // free number, so that every object keeps an id of its own. Each step passes one object of the
  // map, so the search ends.
  uint32_t number = static_cast<uint32_t>(ticks_());
  CSmallStr id = ObjectId(className, number);
  while (objects_.count(id)) id = ObjectId(className, ++number);
  objects_.emplace(id, object);
  AddResultW(resultName, CSmallStrW(id));
}

void CFSCommandProcessor::PluginMethod(const Command& c) {
  wchar_t sep;
  CSmallStrW objectVar, resultName, member;
  if (!ParsePluginTarget(c.text, c.layout, &sep, &objectVar, &resultName)) return;
  std::vector<CSmallStrW> params;
  SplitMethodCall(c.argument, sep, &member, &params);
  InvokeExtension(objectVar, resultName, member, kExtensionMethod, params);
}

void CFSCommandProcessor::PluginPropGet(const Command& c) {
  wchar_t sep;
  CSmallStrW objectVar, resultName;
  if (!ParsePluginTarget(c.text, c.layout, &sep, &objectVar, &resultName)) return;
  InvokeExtension(objectVar, resultName, c.argument, kExtensionPropertyGet, std::vector<CSmallStrW>());
}

void CFSCommandProcessor::InvokeExtension(const CSmallStrW& objectVar, const CSmallStrW& resultName,
                                          const CSmallStrW& member, WORD kind, const std::vector<CSmallStrW>& params) {
  CSmallStrW answer(L"NULL");
  CSmallStrW idText;
  auto found =
      SUCCEEDED(results_->ReadMovieVariable(objectVar, &idText)) ? objects_.find(CSmallStr(idText)) : objects_.end();
  if (found != objects_.end()) {
    // Arguments in reverse order, as IDispatch::Invoke takes them.
    size_t n = params.size();
    std::vector<Value> args(n);
    for (size_t i = 0; i < n; ++i) args[n - 1 - i].SetWide(params[i].Text(), params[i].GetLength());
    DISPPARAMS block = {n ? static_cast<VARIANT*>(args.data()) : nullptr, nullptr, static_cast<UINT>(n), 0};
    CBstr name(member.Text(), static_cast<UINT>(member.GetLength()));
    // Hold a reference across the call and until its result is cleared: the object might dispatch a
    // command that releases it, and the result may hold something of its library. The map entry
    // is not touched after the call, which may have emptied the map.
    CComPtr<IExtensionObject> object(found->second);
    Value result;
    // Like every call into an extension, this one lets no exception through: one that escaped it
    // from a script timer or the start script would end the game.
    const HRESULT hr =
        name.Get() ? StatusOf([&] { return object->Invoke(name.Get(), kind, &block, &result); }) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) answer = ValueToWide(result);
  }
  AddResultW(resultName, answer);
}
