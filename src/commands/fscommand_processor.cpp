#include "commands/fscommand_processor.h"

#include <cstdio>
#include <vector>

#include "commands/command_fields.h"
#include "commands/wallpaper_win.h"
#include "content/file_loader.h"
#include "content/paths.h"
#include "pluginhost/flash_holder.h"
#include "script/value.h"

using namespace cmdfields;

namespace {

unsigned long SystemTicks() { return GetTickCount(); }

// Byte-for-unit narrow form, the processor's default conversion.
CSmallStr Narrow(const CSmallStrW& w) { return CSmallStr(w); }

CSmallStr Decimal(long long v) {
  CSmallStr s;
  s.AppendInt(v);
  return s;
}

CSmallStr Pair(int a, const char* between, int b) {
  CSmallStr s;
  s.AppendInt(a);
  s.Append(between);
  s.AppendInt(b);
  return s;
}

CSmallStr SeparatorText(wchar_t sep) {
  const wchar_t one[2] = {sep, 0};
  return CSmallStr(one);
}

BSTR AllocBstr(const CSmallStrW& text) {
  BSTR b = SysAllocStringLen(text.Text(), static_cast<UINT>(text.GetLength()));
  if (!b) throw ValueError{E_OUTOFMEMORY};
  return b;
}

}  // namespace

CFSCommandProcessor::CFSCommandProcessor() : shell_(Win32DesktopShell()), ticks_(SystemTicks) {
  struct Row {
    const wchar_t* code;
    Handler handler;
  };
  static const Row kRows[] = {
      {L"SPCR", &CFSCommandProcessor::SetRatioPreference},
      {L"GPCR", &CFSCommandProcessor::GetRatioPreference},
      {L"OSFC", &CFSCommandProcessor::SetFavorPreference},
      {L"OFSR", &CFSCommandProcessor::GetFavorPreference},
      {L"RLCR", &CFSCommandProcessor::ReapplyResolution},
      {L"CALL", &CFSCommandProcessor::CallFunction},
      {L"EF", &CFSCommandProcessor::EnumFunctions},
      {L"EXEC", &CFSCommandProcessor::ExecuteScript},
      {L"Q", &CFSCommandProcessor::Quit},
      {L"MIN", &CFSCommandProcessor::Minimize},
      {L"SF", &CFSCommandProcessor::SetFull},
      {L"LF", &CFSCommandProcessor::LeaveFull},
      {L"GF", &CFSCommandProcessor::GetFull},
      {L"SCR", &CFSCommandProcessor::ScreenSize},
      {L"FP", &CFSCommandProcessor::MoviePosition},
      {L"PLUGIN_CREATE", &CFSCommandProcessor::PluginCreate},
      {L"PLUGIN_METHOD", &CFSCommandProcessor::PluginMethod},
      {L"PLUGIN_PROPGET", &CFSCommandProcessor::PluginPropGet},
      {L"SK", &CFSCommandProcessor::SetKey},
      {L"LK", &CFSCommandProcessor::LoadKey},
      {L"SUK", &CFSCommandProcessor::SetUserKey},
      {L"LUK", &CFSCommandProcessor::LoadUserKey},
      {L"ES", &CFSCommandProcessor::EnumSaves},
      {L"GS", &CFSCommandProcessor::GetSave},
      {L"SS", &CFSCommandProcessor::SetSave},
      {L"RS", &CFSCommandProcessor::RemoveSave},
      {L"GHS", &CFSCommandProcessor::GetHighScores},
      {L"SHS", &CFSCommandProcessor::SetHighScore},
      {L"IHS", &CFSCommandProcessor::InsertHighScore},
      {L"SHIP", &CFSCommandProcessor::SetHighScoreInPlace},
      {L"SEF", &CFSCommandProcessor::SaveExternalFile},
      {L"GBD", &CFSCommandProcessor::GetBaseDirectory},
      {L"CVURL", &CFSCommandProcessor::ConvertUrl},
      {L"SINPUT", &CFSCommandProcessor::SetInput},
      {L"SARKEYS", &CFSCommandProcessor::SetAutoRepeatKeys},
      {L"SMP", &CFSCommandProcessor::SetMousePos},
      {L"GMP", &CFSCommandProcessor::GetMousePos},
      {L"GWS", &CFSCommandProcessor::GetWindowSize},
      {L"VCSC", &CFSCommandProcessor::VolumeSetCallback},
      {L"VCGV", &CFSCommandProcessor::VolumeGet},
      {L"VCSV", &CFSCommandProcessor::VolumeSet},
      {L"VCGM", &CFSCommandProcessor::VolumeGetMute},
      {L"VCSM", &CFSCommandProcessor::VolumeSetMute},
      {L"HNR", &CFSCommandProcessor::HaveNativeResolution},
      {L"RBR", &CFSCommandProcessor::ReportResize},
      {L"SW", &CFSCommandProcessor::SetWallpaper},
  };
  for (const Row& row : kRows) table_.Add(row.code, row.handler);
}

CFSCommandProcessor::~CFSCommandProcessor() { ReleaseExtensionObjects(); }

HRESULT CFSCommandProcessor::OnFSCommand(const wchar_t* command, const wchar_t* argument) {
  if (!command) return E_INVALIDARG;
  CSmallStrW sent(command);
  CSmallStrW upper(sent);
  upper.MakeUpper();
  CSmallStrW arg(argument ? argument : L"");
  auto entry = table_.Match(upper.Text());
  if (entry == table_.End()) return S_OK;
  Handler handler = entry->handler;
  (this->*handler)(upper, sent, arg);
  table_.MoveToFront(entry);
  return S_OK;
}

HRESULT CFSCommandProcessor::Notify(int, int, int, int) { return E_NOTIMPL; }

void CFSCommandProcessor::ReleaseExtensionObjects() {
  // Empty the map first: a Release may re-enter the processor.
  std::map<CSmallStr, IExtensionObject*> objects;
  objects.swap(objects_);
  for (auto& item : objects) item.second->Release();
}

void CFSCommandProcessor::AddResultA(const CSmallStrW& name, const char* text) {
  if (holder_) holder_->AddResultA(Narrow(name), text);
}

void CFSCommandProcessor::AddResultW(const CSmallStrW& name, const wchar_t* text) {
  if (holder_) holder_->AddResultW(name, text);
}

// --- display preferences and window ------------------------------------------------------------

void CFSCommandProcessor::SetRatioPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (dilator_) dilator_->SetRatioPreference(IsOnText(a) ? 1 : 0);
}

void CFSCommandProcessor::GetRatioPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_ || !holder_) return;
  int value = 0;  // the preset answers when the call fails
  dilator_->GetRatioPreference(&value);
  AddResultA(a, value ? "1" : "0");
}

void CFSCommandProcessor::SetFavorPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (dilator_) dilator_->SetFavorPreference(IsOnText(a) ? 1 : 0);
}

void CFSCommandProcessor::GetFavorPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_ || !holder_) return;
  int value = 1;
  dilator_->GetFavorPreference(&value);
  AddResultA(a, value ? "1" : "0");
}

void CFSCommandProcessor::ReapplyResolution(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->ReapplyResolution();
}

void CFSCommandProcessor::Quit(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->CloseGame();
}

void CFSCommandProcessor::Minimize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->Minimize();
}

void CFSCommandProcessor::SetFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->SetFullScreen(1);
}

void CFSCommandProcessor::LeaveFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->SetFullScreen(0);
}

void CFSCommandProcessor::GetFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_ || !holder_) return;
  int flag = 0;
  if (FAILED(dilator_->GetFullScreen(&flag))) return;
  AddResultA(a, flag ? "on" : "off");
}

void CFSCommandProcessor::ScreenSize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_ || !holder_) return;
  // The third number is preset to 0: the display code fills only width and height.
  int width = 0, height = 0, third = 0;
  if (FAILED(dilator_->GetScreenSize(&width, &height, &third))) return;
  CSmallStr text = Pair(width, " ", height);
  text.Append(' ');
  text.AppendInt(third);
  AddResultA(a, text);
}

void CFSCommandProcessor::MoviePosition(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW&) {
  int rect[4];
  if (!dilator_ || !ParseMovieRect(c, rect)) return;
  dilator_->SetMovieRect(rect[0], rect[1], rect[2], rect[3]);
}

void CFSCommandProcessor::GetWindowSize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_ || !holder_) return;
  int width = 0, height = 0;
  if (FAILED(dilator_->GetWindowSize(&width, &height))) return;
  AddResultA(a, Pair(width, " ", height));
}

void CFSCommandProcessor::HaveNativeResolution(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->ReportNativeResolution();
}

void CFSCommandProcessor::ReportResize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&) {
  if (dilator_) dilator_->ReportResize();
}

// --- input ------------------------------------------------------------------------------------

void CFSCommandProcessor::SetInput(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_) return;
  if (a.CompareNoCase(L"ON") == 0) dilator_->EnableInput(1);
  else if (a.CompareNoCase(L"OFF") == 0) dilator_->EnableInput(0);
}

void CFSCommandProcessor::SetAutoRepeatKeys(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!dilator_) return;
  if (a.CompareNoCase(L"ON") == 0) dilator_->EnableKeyRepeat(1);
  else if (a.CompareNoCase(L"OFF") == 0) dilator_->EnableKeyRepeat(0);
}

void CFSCommandProcessor::SetMousePos(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  wchar_t sep;
  int x, y;
  if (!dilator_ || !ParseMousePos(c, &sep, &x, &y)) return;
  dilator_->SetMousePos(&x, &y);
  if (!a.IsEmpty()) AddResultA(a, Pair(x, SeparatorText(sep), y));
}

void CFSCommandProcessor::GetMousePos(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  wchar_t sep;
  if (!dilator_ || !holder_ || !ParseSeparatorAfter(c, 3, &sep)) return;
  int x = 0, y = 0;
  dilator_->GetMousePos(&x, &y);
  if (!a.IsEmpty()) AddResultA(a, Pair(x, SeparatorText(sep), y));
}

// --- script -----------------------------------------------------------------------------------

void CFSCommandProcessor::CallFunction(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (script_) script_->CallFunction(Narrow(a));
}

void CFSCommandProcessor::EnumFunctions(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  wchar_t sep;
  CSmallStrW type;
  if (!script_ || !holder_ || !ParseListFunctions(c, &sep, &type)) return;
  std::vector<CSmallStr> names;
  if (FAILED(script_->ListFunctions(Narrow(type), &names)) || names.empty()) {
    AddResultA(a, "NULL");
    return;
  }
  CSmallStr joined;
  CSmallStr between = SeparatorText(sep);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) joined.Append(between);
    joined.Append(names[i]);
  }
  AddResultA(a, joined);
}

void CFSCommandProcessor::ExecuteScript(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (script_) script_->ExecuteText(Narrow(a));
}

// --- extension objects ------------------------------------------------------------------------

void CFSCommandProcessor::PluginCreate(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW resultName;
  if (!holder_ || !ParsePluginCreate(c, &resultName)) return;
  CSmallStr className = Narrow(a);
  IExtensionObject* object = nullptr;
  HRESULT hr = extensions_ ? extensions_->CreateExtensionObject(className, &object) : E_NOTIMPL;
  if (FAILED(hr) || !object) {
    AddResultW(resultName, L"NULL");
    return;
  }
  CSmallStr id(className);
  id.Append('_');
  id.AppendInt(static_cast<int32_t>(ticks_()));
  auto found = objects_.find(id);
  if (found == objects_.end()) {
    objects_[id] = object;
  } else {
    object->Release();  // the id keeps its first object
  }
  AddResultW(resultName, CSmallStrW(id));
}

void CFSCommandProcessor::PluginMethod(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  wchar_t sep;
  CSmallStrW objectVar, resultName, member;
  if (!holder_ || !ParsePluginTarget(c, 13, &sep, &objectVar, &resultName)) return;
  std::vector<CSmallStrW> params;
  SplitMethodCall(a, sep, &member, &params);
  InvokeExtension(objectVar, resultName, member, kExtensionMethod, params);
}

void CFSCommandProcessor::PluginPropGet(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  wchar_t sep;
  CSmallStrW objectVar, resultName;
  if (!holder_ || !ParsePluginTarget(c, 14, &sep, &objectVar, &resultName)) return;
  InvokeExtension(objectVar, resultName, a, kExtensionPropertyGet, std::vector<CSmallStrW>());
}

void CFSCommandProcessor::InvokeExtension(const CSmallStrW& objectVar, const CSmallStrW& resultName,
                                          const CSmallStrW& member, WORD kind, const std::vector<CSmallStrW>& params) {
  CSmallStrW answer(L"NULL");
  CSmallStrW idText;
  if (SUCCEEDED(holder_->GetVariableW(objectVar, &idText))) {
    auto found = objects_.find(Narrow(idText));
    if (found != objects_.end()) {
      // Arguments in reverse order, as IDispatch::Invoke takes them.
      size_t n = params.size();
      std::vector<VARIANT> args(n);
      for (size_t i = 0; i < n; ++i) {
        VARIANT& v = args[n - 1 - i];
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = AllocBstr(params[i]);
      }
      DISPPARAMS block = {n ? args.data() : nullptr, nullptr, static_cast<UINT>(n), 0};
      BSTR name = AllocBstr(member);
      Value result;
      // Hold a reference across the call: the object might dispatch a command that releases it.
      IExtensionObject* object = found->second;
      object->AddRef();
      HRESULT hr = object->Invoke(name, kind, &block, &result);
      object->Release();
      SysFreeString(name);
      for (VARIANT& v : args) VariantClear(&v);
      if (SUCCEEDED(hr)) answer = ValueToWide(result);
    }
  }
  AddResultW(resultName, answer);
}

// --- virtual registry -------------------------------------------------------------------------

void CFSCommandProcessor::SetKey(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (dilator_ && Tail(c, 3, 3, &name)) dilator_->SetRegistryValue(Narrow(name), Narrow(a));
}

void CFSCommandProcessor::LoadKey(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (!dilator_ || !holder_ || !Tail(c, 3, 3, &name)) return;
  CSmallStr value;
  HRESULT hr = dilator_->GetRegistryValue(Narrow(name), &value);
  AddResultA(a, FAILED(hr) ? "unknown" : value.Text());
}

void CFSCommandProcessor::SetUserKey(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (dilator_ && Tail(c, 3, 3, &name)) dilator_->SetUserRegistryValue(Narrow(name), Narrow(a));
}

void CFSCommandProcessor::LoadUserKey(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (!dilator_ || !holder_ || !Tail(c, 3, 3, &name)) return;
  CSmallStr value;
  HRESULT hr = dilator_->GetUserRegistryValue(Narrow(name), &value);
  AddResultA(a, FAILED(hr) ? "unknown" : value.Text());
}

// --- saved games ------------------------------------------------------------------------------

void CFSCommandProcessor::EnumSaves(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (!dilator_ || !holder_ || !Tail(c, 3, 4, &name)) return;
  CSmallStr list;
  if (FAILED(dilator_->GetSaveList(Narrow(name), &list))) {
    AddResultW(a, L"<empty/>");
    return;
  }
  AddResultW(a, Utf8ToWide(list));
}

void CFSCommandProcessor::GetSave(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  SaveFields f;
  if (!dilator_ || !holder_ || !ParseLoadSave(c, &f)) return;
  CSmallStr data;
  HRESULT hr = dilator_->LoadSave(Narrow(f.name), f.slot, &data);
  if (hr == E_ACCESSDENIED) AddResultW(a, L"empty");
  else if (FAILED(hr)) AddResultW(a, L"error");
  else AddResultW(a, Utf8ToWide(data));
}

void CFSCommandProcessor::SetSave(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  SaveFields f;
  if (!dilator_ || !ParseStoreSave(c, &f)) return;
  dilator_->StoreSave(Narrow(f.name), f.slot, WideToUtf8(f.title), WideToUtf8(a));
}

void CFSCommandProcessor::RemoveSave(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW&) {
  SaveFields f;
  if (dilator_ && ParseRemoveSave(c, &f)) dilator_->RemoveSave(Narrow(f.name), f.slot);
}

// --- high scores ------------------------------------------------------------------------------

void CFSCommandProcessor::GetHighScores(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  CSmallStrW name;
  if (!dilator_ || !holder_ || !Tail(c, 4, 5, &name)) return;
  CSmallStr xml;
  HRESULT hr = dilator_->GetHighScores(Narrow(name), &xml);
  AddResultA(a, FAILED(hr) ? "<empty/>" : xml.Text());
}

void CFSCommandProcessor::SetHighScore(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  ScoreFields f;
  if (dilator_ && ParseAddHighScore(c, &f)) dilator_->AddHighScore(f.count, Narrow(f.name), Narrow(a));
}

void CFSCommandProcessor::InsertHighScore(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  ScoreFields f;
  if (!dilator_ || !holder_ || !ParseRankHighScore(c, &f)) return;
  int place = 0;
  if (FAILED(dilator_->RankHighScore(f.count, Narrow(f.name), Narrow(f.score), &place))) return;
  AddResultA(a, Decimal(place));
}

void CFSCommandProcessor::SetHighScoreInPlace(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  ScoreFields f;
  if (dilator_ && ParsePutHighScore(c, &f)) dilator_->PutHighScore(f.place, f.count, Narrow(f.name), Narrow(a));
}

// --- files, folders, links ----------------------------------------------------------------------

void CFSCommandProcessor::SaveExternalFile(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  FileFields f;
  if (!ParseWriteFile(Narrow(c), &f)) return;
  if (dilator_) dilator_->CreateFolders(f.fileName, 1);
  FILE* file = std::fopen(f.fileName, f.append ? "ab" : "wb");
  if (!file) return;  // failures stay silent
  CSmallStr text = f.raw ? Narrow(a) : UnescapeQuotes(Narrow(a));
  if (text.GetLength()) std::fwrite(text.Text(), 1, static_cast<size_t>(text.GetLength()), file);
  std::fclose(file);
}

void CFSCommandProcessor::GetBaseDirectory(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (a.IsEmpty() || !holder_) return;
  CSmallStr module;
  CSmallStr folder;
  if (shell_->GetModulePath(&module)) folder = ResolvePath("..\\", module);
  AddResultA(a, folder);
}

void CFSCommandProcessor::ConvertUrl(const CSmallStrW&, const CSmallStrW& c, const CSmallStrW& a) {
  if (a.IsEmpty() || !holder_) return;
  AddResultA(a, Narrow(ConvertUrlResult(c)));
}

void CFSCommandProcessor::SetWallpaper(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!loader_) return;
  CSmallStr name = WideToAnsi(a);
  CSmartBuffer data;
  if (FAILED(loader_->Load(name, &data, nullptr, nullptr))) return;
  CJpegImage image;
  if (!image.Decode(data.GetData(), data.GetSize())) return;  // not a JPEG: the wallpaper stays as it is
  CSmallStr path;
  if (!shell_->GetDocumentsFolder(&path)) return;
  path.Append('\\');
  path.Append(BitmapNameFor(name));
  if (!image.SaveAsBitmap(path)) return;
  shell_->SetWallpaper(path);
  if (!a.IsEmpty()) AddResultA(a, path);
}

// --- volume -----------------------------------------------------------------------------------

void CFSCommandProcessor::VolumeSetCallback(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (volume_) volume_->SetCallbackName(Narrow(a));
}

void CFSCommandProcessor::VolumeGet(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!volume_ || a.IsEmpty()) return;
  IFlashHolder* sink = volume_->ResultSink();
  int percent = 0;
  if (sink && volume_->GetVolume(&percent)) sink->AddResultA(Narrow(a), Decimal(percent));
}

void CFSCommandProcessor::VolumeSet(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (volume_) volume_->SetVolume(ReadInt(a, 0));
}

void CFSCommandProcessor::VolumeGetMute(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (!volume_ || a.IsEmpty()) return;
  IFlashHolder* sink = volume_->ResultSink();
  bool muted = false;
  if (sink && volume_->GetMute(&muted)) sink->AddResultA(Narrow(a), muted ? "1" : "0");
}

void CFSCommandProcessor::VolumeSetMute(const CSmallStrW&, const CSmallStrW&, const CSmallStrW& a) {
  if (volume_) volume_->SetMute(IsOnText(a));
}
