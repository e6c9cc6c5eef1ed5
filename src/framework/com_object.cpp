/*
 * Answers QueryInterface from an interface table. The matching entry's offset locates the
 * interface inside the object, which gains one reference before it is handed out.
 */
#include "framework/com_object.h"

HRESULT QueryByTable(void* object, const QITableEntry* table, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!table || !table[0].iid) return E_NOINTERFACE;
  const QITableEntry* hit = nullptr;
  // Every IUnknown query yields the first entry's pointer, so identity comparisons agree.
  if (IsEqualIID(iid, IID_IUnknown)) {
    hit = &table[0];
  } else {
    for (const QITableEntry* e = table; e->iid; ++e)
      if (IsEqualIID(iid, *e->iid)) {
        hit = e;
        break;
      }
  }
  if (!hit) return E_NOINTERFACE;
  IUnknown* itf = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + hit->offset);
  itf->AddRef();
  *out = itf;
  return S_OK;
}
