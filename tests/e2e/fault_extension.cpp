// An extension library that faults as soon as the player enters it, during start-up.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __cdecl GetClassObject(void*, void** factory) {
  *static_cast<void* volatile*>(nullptr) = factory;
  return E_FAIL;
}
