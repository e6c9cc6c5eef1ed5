// A JPEG decoded with the Windows Imaging Component and saved as a Windows bitmap (command SW).
#pragma once

struct IWICImagingFactory;
struct IWICBitmap;

class CJpegImage {
 public:
  CJpegImage() = default;
  CJpegImage(const CJpegImage&) = delete;
  CJpegImage& operator=(const CJpegImage&) = delete;
  ~CJpegImage();

  // True when the bytes are a JPEG that decodes; the pixels are kept, the bytes are not.
  bool Decode(const unsigned char* data, int size);
  // Writes a 24-bit bitmap file at path (ANSI), replacing any file there.
  bool SaveAsBitmap(const char* path);

 private:
  IWICImagingFactory* factory_ = nullptr;
  IWICBitmap* bitmap_ = nullptr;
};
