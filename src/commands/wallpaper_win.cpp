/*
 * Decodes JPEG bytes through the Windows Imaging Component into an in-memory 24-bit BGR bitmap,
 * and can then encode that bitmap as a BMP file. Decode creates the imaging factory on first use
 * and SaveAsBitmap reuses it, so SaveAsBitmap works only after a successful Decode. COM must
 * already be initialized on the calling thread. Any failed step returns false, and the image kept
 * from an earlier decode stays as it was.
 */
#include <windows.h>
#include <wincodec.h>

#include "base/text.h"
#include "commands/wallpaper_win.h"

bool CJpegImage::Decode(const unsigned char* data, int size) {
  if (!data || size <= 0) return false;
  // The factory is created once and kept, both for later decodes and for SaveAsBitmap.
  if (!factory_ && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory_.Receive()))))
    return false;
  CComPtr<IWICStream> stream;
  if (FAILED(factory_->CreateStream(stream.Receive())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
    return false;
  // A JPEG decoder by name, so other image formats are refused rather than sniffed.
  CComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory_->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.Receive())) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
    return false;
  CComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Receive()))) return false;
  CComPtr<IWICFormatConverter> converter;
  // Converting to 24bpp BGR fixes the pixel format, so SaveAsBitmap can ask the BMP encoder for
  // exactly that format.
  if (FAILED(factory_->CreateFormatConverter(converter.Receive())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;
  // Copy the pixels now: the stream points into the caller's bytes.
  CComPtr<IWICBitmap> bitmap;
  if (FAILED(factory_->CreateBitmapFromSource(converter.Get(), WICBitmapCacheOnLoad, bitmap.Receive()))) return false;
  // Assigned only after every step has succeeded, so a failed decode keeps the previous image.
  bitmap_ = bitmap;
  return true;
}

bool CJpegImage::SaveAsBitmap(const char* path) {
  // A set bitmap_ implies a set factory_, because Decode creates the factory before it can store a
  // bitmap.
  if (!bitmap_ || !path) return false;
  CSmallStrW widePath = AnsiToWide(path);
  CComPtr<IWICStream> stream;
  if (FAILED(factory_->CreateStream(stream.Receive())) ||
      FAILED(stream->InitializeFromFilename(widePath, GENERIC_WRITE)))
    return false;
  CComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(factory_->CreateEncoder(GUID_ContainerFormatBmp, nullptr, encoder.Receive())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
    return false;
  CComPtr<IWICBitmapFrameEncode> frame;
  // Initialize(nullptr) passes no encoder options.
  if (FAILED(encoder->CreateNewFrame(frame.Receive(), nullptr)) || FAILED(frame->Initialize(nullptr))) return false;
  UINT width = 0, height = 0;
  if (FAILED(bitmap_->GetSize(&width, &height)) || FAILED(frame->SetSize(width, height))) return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // SetPixelFormat may substitute the closest format the encoder supports and writes it back into
  // format; any result other than 24bpp BGR is refused rather than written converted.
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) return false;
  // The frame and then the encoder must both be committed for the file to be complete.
  if (FAILED(frame->WriteSource(bitmap_.Get(), nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return false;
  return true;
}
