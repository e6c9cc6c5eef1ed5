// The plug-in DLL carried inside the player (library pluginimage, generated at build time):
// the 16-byte marker header, then the DLL. Hand it to the holder's library (SetImage) before LoadPlugin.
#pragma once

#include <cstddef>

const unsigned char* PluginImageData();
size_t PluginImageSize();
