#include "base/smallstr.h"

// The two string forms, instantiated once.
template class CSmallStrT<char, wchar_t>;
template class CSmallStrT<wchar_t, char>;
