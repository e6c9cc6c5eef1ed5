# Writes a C++ source holding a plug-in image: the 16-byte marker header {0x12345678, 0, 0, 0}
# followed by the DLL's bytes, and two accessors <SYMBOL>Data() and <SYMBOL>Size().
#   cmake -DDLL=<plug-in dll> -DOUT=<source to write> -DSYMBOL=<name> -P embed_plugin.cmake
if(NOT DLL OR NOT OUT OR NOT SYMBOL)
  message(FATAL_ERROR "embed_plugin: DLL, OUT and SYMBOL are required")
endif()
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "embed_plugin: ${DLL} does not exist")
endif()
file(READ "${DLL}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length LESS 4 OR NOT hex MATCHES "^4d5a")
  message(FATAL_ERROR "embed_plugin: ${DLL} is not a DLL (no MZ header)")
endif()
# 32 bytes per line keeps compilers and editors comfortable.
string(REPEAT "." 64 line_of_hex)
string(REGEX REPLACE "(${line_of_hex})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(source "// Generated from the plug-in DLL at build time; do not edit.
#include <cstddef>

namespace {
alignas(4) const unsigned char kImage[] = {
0x78,0x56,0x34,0x12,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,
${bytes}
};
}  // namespace

const unsigned char* ${SYMBOL}Data() { return kImage; }
size_t ${SYMBOL}Size() { return sizeof(kImage); }
")
file(WRITE "${OUT}.tmp" "${source}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
