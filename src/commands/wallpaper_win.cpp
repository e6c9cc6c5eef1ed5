#include "commands/wallpaper_win.h"

#include <windows.h>
#include <wincodec.h>

#include "script/value.h"

namespace {

// Releases a COM pointer at scope end.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

CJpegImage::~CJpegImage() {
  if (bitmap_) bitmap_->Release();
  if (factory_) factory_->Release();
}

bool CJpegImage::Decode(const unsigned char* data, int size) {
  if (!data || size <= 0) return false;
  if (!factory_ && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IWICImagingFactory, reinterpret_cast<void**>(&factory_))))
    return false;
  ComPtr<IWICStream> stream;
  if (FAILED(factory_->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
    return false;
  // A JPEG decoder by name, so other image formats are refused rather than sniffed.
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory_->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder)) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
    return false;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return false;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory_->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;
  // Copy the pixels now: the stream points into the caller's bytes.
  IWICBitmap* bitmap = nullptr;
  if (FAILED(factory_->CreateBitmapFromSource(converter.get(), WICBitmapCacheOnLoad, &bitmap))) return false;
  if (bitmap_) bitmap_->Release();
  bitmap_ = bitmap;
  return true;
}

bool CJpegImage::SaveAsBitmap(const char* path) {
  if (!bitmap_ || !path) return false;
  CSmallStrW widePath = AnsiToWide(path);
  ComPtr<IWICStream> stream;
  if (FAILED(factory_->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(widePath, GENERIC_WRITE)))
    return false;
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(factory_->CreateEncoder(GUID_ContainerFormatBmp, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)))
    return false;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr))) return false;
  UINT width = 0, height = 0;
  if (FAILED(bitmap_->GetSize(&width, &height)) || FAILED(frame->SetSize(width, height))) return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) return false;
  if (FAILED(frame->WriteSource(bitmap_, nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return false;
  return true;
}
