// A JPEG decoded with the Windows Imaging Component and saved as a Windows bitmap (command SW).
#pragma once

#include <windows.h>
#include <wincodec.h>

#include "framework/com_ptr.h"

class CJpegImage {
 public:
  CJpegImage() = default;
  CJpegImage(const CJpegImage&) = delete;
  CJpegImage& operator=(const CJpegImage&) = delete;

  // True when the bytes are a JPEG that decodes; the pixels are kept, the bytes are not.
  bool Decode(const unsigned char* data, int size);
  // Writes a 24-bit bitmap file at path (ANSI), replacing any file there.
  bool SaveAsBitmap(const char* path);

 private:
  CComPtr<IWICImagingFactory> factory_;
  CComPtr<IWICBitmap> bitmap_;
};
