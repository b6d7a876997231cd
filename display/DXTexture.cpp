/*
 * Turns an image into a Direct3D texture surface and keeps that surface valid across display
 * surface rebuilds. TDXTextureImage holds pixel data, owned or borrowed, with channel masks, a
 * 256-entry palette and sub-images that it frees with itself. TDirect3DTexture2 takes a
 * TDXTextureImage as it is, or copies any other graphic into a TDIB and then into an image of its
 * own, and listens to its display. On surface initialise it sizes the texture to the device's
 * limits, picks the closest pixel format the device lists and makes the surface; pixels are copied
 * in on the first call to Surface or on restore, and the colour key is reapplied on each load.
 */
#include "display/DXTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dxbase/DXConsts.h"
#include "platform/ddraw/PixelFormats.h"
#include "platform/gdi/PixelChannels.h"

namespace {

TDXTextureImageChannel Channel(DWORD Mask) { return {Mask, CountMaskBits(Mask)}; }

// Largest power of two not above Value: 100 doubles from 1 up to 64 and stops because 128 is too
// big, while 0 or a negative value gives 1.
Integer PowerOfTwoAtMost(Integer Value) {
  Integer result = 1;
  while (result * 2 <= Value) result *= 2;
  return result;
}

// The wanted channel widths, and the choice among the formats the device lists.
struct FormatSearch {
  // Wanted bits per red, green, blue and alpha channel, and the index width a palette format must
  // at least have.
  Integer R, G, B, A, IndexBits;
  bool Found = false;
  DDPIXELFORMAT Best{};

  // Sum of squared channel-width differences; channels counted 5, 6, 5 and 0 against wanted 8, 8,
  // 8 and 0 give 9 + 4 + 9 + 0 = 22, and the smaller sum is the closer format.
  static Integer Distance(const DDPIXELFORMAT& Format, const FormatSearch& Wanted) {
    auto square = [](Integer Value) { return Value * Value; };
    return square(CountMaskBits(Format.dwRBitMask) - Wanted.R) +
           square(CountMaskBits(Format.dwGBitMask) - Wanted.G) +
           square(CountMaskBits(Format.dwBBitMask) - Wanted.B) +
           square(CountMaskBits(Format.dwRGBAlphaBitMask) - Wanted.A);
  }

  // A palette candidate wins only for an image without alpha, and only when its bit count is at
  // least as close to IndexBits as Best's. For an RGB candidate, when alpha is wanted, having
  // alpha pixels decides first; otherwise it displaces a palette Best outright, or an RGB Best
  // whose Distance is not smaller. Ties go to the later format.
  bool Replaces(const DDPIXELFORMAT& Candidate) const {
    const bool candidatePalette = IsPaletteIndexed(Candidate);
    const bool bestPalette = IsPaletteIndexed(Best);
    if (candidatePalette) {
      return A == 0 && std::abs(static_cast<Integer>(Candidate.dwRGBBitCount) - IndexBits) <=
                           std::abs(static_cast<Integer>(Best.dwRGBBitCount) - IndexBits);
    }
    if (A > 0) {
      const bool candidateAlpha = Candidate.dwFlags & DDPF_ALPHAPIXELS;
      const bool bestAlpha = Best.dwFlags & DDPF_ALPHAPIXELS;
      if (candidateAlpha != bestAlpha) return candidateAlpha;
    }
    return bestPalette || Distance(Candidate, *this) <= Distance(Best, *this);
  }

  // Only RGB formats are considered; a palette format is refused for an RGB image and when it has
  // fewer bits than the image's index. The first accepted format becomes Best without comparison.
  void Offer(const DDPIXELFORMAT& Format, bool RGBImage) {
    if (!(Format.dwFlags & DDPF_RGB)) return;
    if (IsPaletteIndexed(Format)) {
      if (RGBImage || static_cast<Integer>(Format.dwRGBBitCount) < IndexBits) return;
    }
    if (!Found || Replaces(Format)) Best = Format;
    Found = true;
  }
};

// Context passed through the device's format enumeration to OfferFormat.
struct FormatOffer {
  FormatSearch* Search;
  bool RGBImage;
};

HRESULT OfferFormat(DDPIXELFORMAT* Format, void* Context) {
  auto* offer = static_cast<FormatOffer*>(Context);
  offer->Search->Offer(*Format, offer->RGBImage);
  // Always continues the enumeration, so every listed format is offered.
  return D3DENUMRET_OK;
}

// Builds a pixel value of Format from 8-bit components; alpha bits are left for the caller to add.
DWORD ScaleInto(BYTE R, BYTE G, BYTE B, const DDPIXELFORMAT& Format) {
  return ChannelFrom8(R, Format.dwRBitMask) | ChannelFrom8(G, Format.dwGBitMask) |
         ChannelFrom8(B, Format.dwBBitMask);
}

// The levels a mipmap of Width x Height can have, each half the one before, down to 1 x 1.
Integer MipmapLevelsFor(Integer Width, Integer Height) {
  Integer levels = 1;
  // Example: 256 x 64 starts at 256 and halves down to 1, counting 9 levels.
  for (Integer side = Max(Width, Height); side > 1; side /= 2) ++levels;
  return levels;
}

// Stores Value as pixel X of a row, as whole bytes for 8 bits and more, else inside a shared byte.
// Example for 4-bit pixels, two per byte: pixel 3 lands in byte 1 at shift 0, pixel 2 in byte 1 at
// shift 4.
void WritePixel(BYTE* Row, Integer X, Integer BitCount, DWORD Value) {
  if (BitCount >= 8) {
    std::memcpy(Row + X * (BitCount / 8), &Value, BitCount / 8);
    return;
  }
  // Sub-byte pixels: the leftmost pixel in the highest bits.
  const Integer perByte = 8 / BitCount;
  const Integer shift = (perByte - 1 - X % perByte) * BitCount;
  const BYTE mask = static_cast<BYTE>(((1 << BitCount) - 1) << shift);
  BYTE& target = Row[X / perByte];
  // Only the pixel's own bits change; neighbouring pixels in the same byte are kept.
  target = static_cast<BYTE>((target & ~mask) | ((Value << shift) & mask));
}

// Converts every pixel of the image into the level; a level that cannot be locked stays as it
// is, and an RGB image has no place in a palette level.
template <class SurfaceInterface>
void CopyImageToLevel(TDXTextureImage& image, SurfaceInterface* level) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = kDDSurfaceDesc2Size;
  if (level->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
  const bool indexedImage = image.ImageType == DXTextureImageType_PaletteIndexedColor;
  const bool paletteSurface = IsPaletteIndexed(format);
  if (indexedImage || !paletteSurface) {
    // Only the overlap of image and level is written, so a level smaller than the image receives
    // its top-left part.
    const Integer width = Min(image.Width, static_cast<Integer>(desc.dwWidth));
    const Integer height = Min(image.Height, static_cast<Integer>(desc.dwHeight));
    for (Integer y = 0; y < height; ++y) {
      // Rows are addressed by the locked surface's pitch, which may exceed the bytes its pixels
      // fill.
      BYTE* row = static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch;
      for (Integer x = 0; x < width; ++x) {
        const DWORD raw = image.Pixel(x, y);
        DWORD value;
        // An indexed image gives its index straight to a palette surface, or the colour of its
        // palette entry scaled into an RGB surface's format.
        if (indexedImage) {
          const DWORD index = raw & image.idx_index.Mask;
          // Masking with 0xFF keeps the lookup inside the 256-entry palette.
          const TDXTextureImagePaletteEntry& entry = image.Palette[index & 0xFF];
          value = paletteSurface ? index : ScaleInto(entry.R, entry.G, entry.B, format);
        } else {
          value = ScaleInto(ChannelTo8(raw, image.rgb_red.Mask), ChannelTo8(raw, image.rgb_green.Mask),
                            ChannelTo8(raw, image.rgb_blue.Mask), format);
          // A surface format with alpha gets the image's alpha rescaled into it; an image without
          // alpha sets every alpha bit of the pixel.
          if (format.dwFlags & DDPF_ALPHAPIXELS)
            value |= image.rgb_alpha.Mask
                         ? ChannelFrom8(ChannelTo8(raw, image.rgb_alpha.Mask), format.dwRGBAlphaBitMask)
                         : format.dwRGBAlphaBitMask;
        }
        WritePixel(row, x, static_cast<Integer>(format.dwRGBBitCount), value);
      }
    }
  }
  // Reached after every successful lock, also when the loop was skipped.
  level->Unlock(nullptr);
}

// Copies the image into the top level and its mipmap images into the levels below, until the
// levels or the images run out.
template <class SurfaceInterface>
void LoadLevels(TDXTextureImage& image, SurfaceInterface* top) {
  // Each next level replaces the held one, so only the current level is kept while walking down.
  ComPtr<SurfaceInterface> level(top);
  CopyImageToLevel(image, level.Get());
  for (Integer index = 0; index < image.SubImageCount(); ++index) {
    TDXTextureImage& levelImage = *image.SubImages(index);
    // Only sub-images of the mipmap group fill levels; others are skipped without using up a
    // level.
    if (levelImage.ImageGroupType != DXTextureImageGroupType_Mipmap) continue;
    DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    SurfaceInterface* next = nullptr;
    // Stops when the surface has no further mipmap level, for instance when it was made with fewer
    // levels than there are mipmap images.
    if (level->GetAttachedSurface(&caps, &next) != DD_OK) break;
    level = ComPtr<SurfaceInterface>::Attach(next);
    CopyImageToLevel(levelImage, level.Get());
  }
}

// A texture works through the interface version of the path its display is on: DirectDraw 7
// and its surfaces with Direct3D 7, DirectDraw 4 and its surfaces with Direct3D 6, whose device
// takes version-4 surfaces. Both versions take the 124-byte description. Calls Use with the
// texture surface's interface of that version.
template <class Use>
void WithTextureInterface(TDirectDrawSurface& Surface, Use&& use) {
  if (IDirectDrawSurface7* surface7 = ISurface7(&Surface))
    use(surface7);
  else
    use(Surface.IDDSurface4());
}

// Makes the texture surface from Desc through one version of DirectDraw into Wrapper, with a
// palette of the image's entries for a palette format. Raises when the surface is refused;
// False when the palette is, which leaves the surface without palette and without pixels.
template <class SurfaceInterface, class DirectDrawInterface>
bool MakeTextureSurface(DirectDrawInterface* DirectDraw, DDSURFACEDESC2 Desc,
                        const TDXTextureImage& Image, TDirectDrawSurface& Wrapper) {
  SurfaceInterface* made = nullptr;
  if (DirectDraw->CreateSurface(&Desc, &made, nullptr) != DD_OK)
    throw EDirect3DTextureError(Format(MsgCannotBeInitialized, {ObjNameTexture}));
  const ComPtr<SurfaceInterface> surface = ComPtr<SurfaceInterface>::Attach(made);
  Wrapper.SetIDDSurfaceAny(surface.Get());

  const DDPIXELFORMAT& format = Desc.ddpfPixelFormat;
  if (!IsPaletteIndexed(format)) return true;
  // Palette caps follow the index flags checked 4, 2, then 1 bit, so the narrowest present wins,
  // and 8-bit is the default.
  DWORD paletteCaps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
  if (format.dwFlags & DDPF_PALETTEINDEXED4) paletteCaps = DDPCAPS_4BIT;
  if (format.dwFlags & DDPF_PALETTEINDEXED2) paletteCaps = DDPCAPS_2BIT;
  if (format.dwFlags & DDPF_PALETTEINDEXED1) paletteCaps = DDPCAPS_1BIT;
  // All 256 image entries are passed whatever the palette's size.
  std::array<PALETTEENTRY, 256> entries{};
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = {Image.Palette[i].R, Image.Palette[i].G, Image.Palette[i].B, 0};
  IDirectDrawPalette* palette = nullptr;
  if (DirectDraw->CreatePalette(paletteCaps, entries.data(), &palette, nullptr) != DD_OK)
    return false;
  // The surface keeps its own reference to the palette, so releasing the creation reference leaves
  // the palette held by the surface alone.
  surface->SetPalette(palette);
  palette->Release();
  return true;
}

}  // namespace

// ---- TDXTextureImage ----

TDXTextureImage::TDXTextureImage(TDXTextureImage* AOwner) : FOwner(AOwner) {
  // A sub-image registers with its owner, whose Clear deletes it.
  if (FOwner) FOwner->FSubImages.push_back(this);
}

TDXTextureImage::~TDXTextureImage() {
  Clear();
  if (FOwner) {
    // Sub-images are mostly freed last first (Clear does), so look from the end.
    std::vector<TDXTextureImage*>& siblings = FOwner->FSubImages;
    // The reverse search finds this image; base() - 1 turns that reverse iterator into the forward
    // position of the same element.
    siblings.erase(std::find(siblings.rbegin(), siblings.rend(), this).base() - 1);
  }
}

// Allocates zeroed owned pixels with rows padded to 4 bytes. Example: width 10 at 24 bits is 240
// bits, and (240 + 31) / 32 * 4 gives a 32-byte pitch. A pitch over INT32_MAX raises out of
// memory; negative sizes become 0.
void TDXTextureImage::SetSize(TDXTextureImageType AImageType, Integer AWidth, Integer AHeight,
                              Integer ABitCount) {
  const Integer width = Max(AWidth, 0), height = Max(AHeight, 0);
  const int64_t pitch = (static_cast<int64_t>(width) * ABitCount + 31) / 32 * 4;
  if (pitch > INT32_MAX) OutOfMemoryError();
  FOwnedPixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
  ImageType = AImageType;
  Width = width;
  Height = height;
  BitCount = ABitCount;
  Pitch = static_cast<Integer>(pitch);
  FBits = FOwnedPixels.data();
}

// Borrows ABits without copying and takes APitch as given, dropping any owned pixels, so the
// caller's buffer must outlive the image's use of it.
void TDXTextureImage::SetImage(TDXTextureImageType AImageType, Integer AWidth, Integer AHeight,
                               Integer ABitCount, Integer APitch, void* ABits) {
  FOwnedPixels = {};
  ImageType = AImageType;
  Width = Max(AWidth, 0);
  Height = Max(AHeight, 0);
  BitCount = ABitCount;
  Pitch = APitch;
  FBits = static_cast<BYTE*>(ABits);
}

void TDXTextureImage::Clear() {
  while (!FSubImages.empty()) delete FSubImages.back();
  FOwnedPixels = {};
  FBits = nullptr;
  Width = Height = BitCount = Pitch = 0;
  Palette = {};
  idx_index = idx_alpha = rgb_red = rgb_green = rgb_blue = rgb_alpha = {};
  ImageName.clear();
}

// Row Y starts Y pitches after FBits; Y is not checked, so it must lie in 0 to Height - 1.
BYTE* TDXTextureImage::GetScanLine(Integer Y) {
  return FBits + static_cast<ptrdiff_t>(Y) * Pitch;
}

TDXTextureImage* TDXTextureImage::SubImages(Integer Index) const {
  if (Index < 0 || Index >= SubImageCount()) throw EListError(SListIndexError, {Index});
  return FSubImages[static_cast<size_t>(Index)];
}

Integer TDXTextureImage::SubGroupImageCount(Integer GroupType) const {
  return static_cast<Integer>(std::count_if(
      FSubImages.begin(), FSubImages.end(),
      [&](const TDXTextureImage* image) { return image->ImageGroupType == GroupType; }));
}

// Index counts only the images of GroupType, in list order; an index past them raises the list
// index error.
TDXTextureImage* TDXTextureImage::SubGroupImages(Integer GroupType, Integer Index) const {
  Integer counted = 0;
  for (TDXTextureImage* image : FSubImages) {
    if (image->ImageGroupType != GroupType) continue;
    if (counted == Index) return image;
    ++counted;
  }
  throw EListError(SListIndexError, {Index});
}

DWORD TDXTextureImage::Pixel(Integer X, Integer Y) {
  // Out-of-range coordinates read as 0. Packing matches WritePixel: for 1-bit pixels, pixel 0 is
  // the byte's highest bit.
  if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0;
  const BYTE* row = GetScanLine(Y);
  if (BitCount >= 8) {
    DWORD value = 0;
    std::memcpy(&value, row + X * (BitCount / 8), BitCount / 8);
    return value;
  }
  const Integer perByte = 8 / BitCount;
  const Integer shift = (perByte - 1 - X % perByte) * BitCount;
  return (row[X / perByte] >> shift) & ((1u << BitCount) - 1);
}

// ---- TDirect3DTexture2 ----

TDirect3DTexture2::TDirect3DTexture2(TCustomDXDraw* ADXDraw, TObject* AGraphic,
                                     bool AutoFreeGraphic)
    : FGraphic(AGraphic), FAutoFreeGraphic(AutoFreeGraphic) {
  // A TDXTextureImage is used as the texture's image itself, without copying.
  if (auto* image = dynamic_cast<TDXTextureImage*>(AGraphic)) {
    FImage = image;
  } else {
    TGraphic* graphic = dynamic_cast<TGraphic*>(AGraphic);
    // For a TPicture, its contained graphic is the source.
    if (auto* picture = dynamic_cast<TPicture*>(AGraphic)) graphic = picture->Graphic();
    if (!graphic) throw Exception(MsgCannotLoadGraphic);
    auto* dib = dynamic_cast<TDIB*>(graphic);
    if (!dib || dib != AGraphic) {
      // Anything but a TDIB passed itself is copied into a TDIB the texture keeps.
      auto copy = std::make_unique<TDIB>();
      copy->Assign(graphic);
      // The copy now takes the original's place and is always auto-freed, so the original is freed
      // here if it was to be.
      if (AutoFreeGraphic) delete AGraphic;
      FGraphic = dib = copy.release();
      FAutoFreeGraphic = true;
    }
    FImage = new TDXTextureImage();
    FOwnsImage = true;
    LoadFromDIB(dib);
  }
  // Mipmapping is wanted whenever the image has mipmap sub-images; Initialize still checks format
  // and driver support.
  FMipmap = FImage->SubGroupImageCount(DXTextureImageGroupType_Mipmap) > 0;
  FTransparent = FImage->Transparent;
  FTransparentColor = FImage->TransparentColor;
  try {
    SetDXDraw(ADXDraw);
  } catch (...) {
    // An initialised display makes the surface at once; when that fails no destructor runs.
    ReleaseAll();
    throw;
  }
}

TDirect3DTexture2::~TDirect3DTexture2() { ReleaseAll(); }

// Shared by the destructor and a failing constructor: drops the surface, leaves the display's
// listener list, then frees graphic and image where owned.
void TDirect3DTexture2::ReleaseAll() {
  Finalize();
  SetDXDraw(nullptr);
  if (FAutoFreeGraphic) delete FGraphic;  // the image itself when the graphic is one
  if (FOwnsImage) delete FImage;
}

void TDirect3DTexture2::DetachGraphic() {
  // Lets go of a graphic the texture will not free, except when that graphic is the image, which
  // the texture still reads.
  if (!FAutoFreeGraphic && FGraphic != FImage) FGraphic = nullptr;
}

void TDirect3DTexture2::SetDXDraw(TCustomDXDraw* Value) {
  if (FDXDraw == Value) return;
  // The same listener value is built for removal and addition, so removal finds the one this
  // texture added.
  const TDisplayNotifyEvent listener = MakeEvent<&TDirect3DTexture2::DisplayNotify>(this);
  if (FDXDraw) FDXDraw->RemoveNotifyListener(listener);
  FDXDraw = Value;
  if (FDXDraw) FDXDraw->AddNotifyListener(listener);
}

void TDirect3DTexture2::DisplayNotify(TCustomDXDraw*, TDisplayNotifyCode Code) {
  switch (Code) {
    case ncDestroying: SetDXDraw(nullptr); break;
    // Initialise only makes the surface; pixels follow on the next call to Surface, because
    // Initialize sets FNeedLoad.
    case ncInitializeSurface: Initialize(); break;
    case ncFinalizeSurface: Finalize(); break;
    case ncRestore: Load(); break;
    default: break;
  }
}

TDirectDrawSurface* TDirect3DTexture2::Surface() {
  // Copies pixels on the first access after Initialize, and after that returns the surface
  // directly.
  if (FSurface && FNeedLoad) Load();
  return FSurface;
}

bool TDirect3DTexture2::Transparent() const {
  // With a surface, reports whether a colour key was actually set, which the device caps may
  // prevent; without one, the requested setting.
  return FSurface ? FSurfaceTransparent : FTransparent;
}

void TDirect3DTexture2::SetTransparent(bool Value) {
  FTransparent = Value;
  if (FSurface) ApplyColorKey();
}

void TDirect3DTexture2::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  if (FSurface && FTransparent) ApplyColorKey();
}

// Drops the surface and the state derived from it; FTextureCaps and FSurfaceDesc keep their last
// values.
void TDirect3DTexture2::Finalize() {
  FreeAndNil(FSurface);
  FSurfaceTransparent = false;
  FUseMipmap = false;
  FNeedLoad = false;
}

void TDirect3DTexture2::LoadFromDIB(TDIB* DIB) {
  TDXTextureImage& image = *FImage;
  const Integer bits = DIB->BitCount();
  if (bits > 8) {
    image.SetSize(DXTextureImageType_RGBColor, DIB->Width(), DIB->Height(), bits);
    const TDIBPixelLayout& layout = DIB->PixelLayout();
    image.rgb_red = Channel(static_cast<DWORD>(layout.RBitMask));
    image.rgb_green = Channel(static_cast<DWORD>(layout.GBitMask));
    image.rgb_blue = Channel(static_cast<DWORD>(layout.BBitMask));
    const Integer colorBits = layout.RBitCount + layout.GBitCount + layout.BBitCount;
    // Bits beyond the colour channels become alpha: 32 bits with 24 colour bits give the mask
    // 0xFF000000, and 64-bit arithmetic keeps the shift by 32 defined.
    image.rgb_alpha = bits > colorBits
                          ? Channel(static_cast<DWORD>(((1ull << bits) - 1) & ~((1ull << colorBits) - 1)))
                          : TDXTextureImageChannel{};
  } else {
    image.SetSize(DXTextureImageType_PaletteIndexedColor, DIB->Width(), DIB->Height(), bits);
    // Example: 4 bits give the index mask 0xF; palette entries beyond the colour table's size keep
    // their old values.
    image.idx_index = Channel((1u << bits) - 1);
    image.idx_alpha = {};
    const TColorTable& table = DIB->ColorTable();
    for (size_t i = 0; i < table.size(); ++i)
      image.Palette[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  }
  // Each row copies the smaller of the two row sizes, walking the DIB from TopRowBits by NextLine.
  const Integer rowBytes = Min(image.Pitch, DIB->WidthBytes());
  for (Integer y = 0; y < image.Height; ++y)
    std::memcpy(image.GetScanLine(y), DIB->TopRowBits() + y * DIB->NextLine(), rowBytes);
}

namespace {

// The description a texture is sized by: of a Direct3D 7 device only its texture capabilities
// and texture widths (its texture heights stay 0, so they limit nothing), else the Direct3D 6
// device's hardware description whole. False without a device.
bool ReadTextureDeviceDesc(TCustomDXDraw* DXDraw, D3DDEVICEDESC& Desc) {
  Desc = D3DDEVICEDESC{};
  Desc.dwSize = sizeof(D3DDEVICEDESC);
  if (IDirect3DDevice7* device = DXDraw->D3DDevice7()) {
    D3DDEVICEDESC7 caps{};
    device->GetCaps(&caps);
    Desc.dpcLineCaps.dwTextureCaps = caps.dpcLineCaps.dwTextureCaps;
    Desc.dpcTriCaps.dwTextureCaps = caps.dpcTriCaps.dwTextureCaps;
    Desc.dwMinTextureWidth = caps.dwMinTextureWidth;
    Desc.dwMaxTextureWidth = caps.dwMaxTextureWidth;
    return true;
  }
  if (IDirect3DDevice3* device = DXDraw->DirectX6().D3DDevice3.Get()) {
    D3DDEVICEDESC software{};
    device->GetCaps(&Desc, &software);
    return true;
  }
  return false;
}

void EnumDeviceTextureFormats(TCustomDXDraw* DXDraw, LPD3DENUMPIXELFORMATSCALLBACK Callback,
                              void* Context) {
  if (IDirect3DDevice7* device = DXDraw->D3DDevice7())
    device->EnumTextureFormats(Callback, Context);
  else
    DXDraw->DirectX6().D3DDevice3->EnumTextureFormats(Callback, Context);
}

}  // namespace

// Rebuilds the surface from scratch: device texture caps, size, format, mipmap count, then the
// surface itself. Any failure leaves the texture finalised and rethrows.
void TDirect3DTexture2::Initialize() {
  Finalize();
  try {
    D3DDEVICEDESC caps{};
    if (!FDXDraw || !ReadTextureDeviceDesc(FDXDraw, caps))
      throw EDirect3DTextureError(Format(MsgCannotBeInitialized, {ObjNameTexture}));
    FTextureCaps = caps.dpcTriCaps.dwTextureCaps;

    Integer width = FImage->Width, height = FImage->Height;
    // Example: a 100 x 60 image on a power-of-two device becomes 64 x 32, and with square-only
    // also set, 64 x 64.
    if (FTextureCaps & D3DPTEXTURECAPS_POW2) {
      width = PowerOfTwoAtMost(width);
      height = PowerOfTwoAtMost(height);
    }
    if (FTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) width = height = Max(width, height);
    // A limit of 0 counts as none.
    auto limit = [](Integer Value, DWORD Least, DWORD Most) {
      if (Least > 0) Value = Max(Value, static_cast<Integer>(Least));
      if (Most > 0) Value = Min(Value, static_cast<Integer>(Most));
      return Value;
    };
    width = limit(width, caps.dwMinTextureWidth, caps.dwMaxTextureWidth);
    height = limit(height, caps.dwMinTextureHeight, caps.dwMaxTextureHeight);

    const bool rgbImage = FImage->ImageType == DXTextureImageType_RGBColor;
    // An RGB image asks for its own channel widths; an indexed image asks for 8-bit colour and its
    // own index width, so palette formats narrower than its index are refused.
    FormatSearch search = rgbImage
                              ? FormatSearch{FImage->rgb_red.BitCount, FImage->rgb_green.BitCount,
                                             FImage->rgb_blue.BitCount, FImage->rgb_alpha.BitCount, 8}
                              : FormatSearch{8, 8, 8, FImage->idx_alpha.BitCount,
                                             FImage->idx_index.BitCount};
    FormatOffer offer{&search, rgbImage};
    EnumDeviceTextureFormats(FDXDraw, &OfferFormat, &offer);
    if (!search.Found)
      throw EDirect3DTextureError(Format(MsgCannotBeInitialized, {ObjNameTexture}));

    TDirectDraw* directDraw = FDXDraw->DDraw();
    const Integer mipmapImages = FImage->SubGroupImageCount(DXTextureImageGroupType_Mipmap);
    // Mipmaps need mipmap images, a chosen format above 8 bits and driver support; otherwise a
    // single level is made.
    FUseMipmap = FMipmap && search.Best.dwRGBBitCount > 8 && mipmapImages > 0 &&
                 (directDraw->DriverCaps().ddsCaps.dwCaps & DDSCAPS_MIPMAP);

    FSurfaceDesc = DDSURFACEDESC2{};
    FSurfaceDesc.dwSize = kDDSurfaceDesc2Size;
    FSurfaceDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    FSurfaceDesc.dwWidth = static_cast<DWORD>(width);
    FSurfaceDesc.dwHeight = static_cast<DWORD>(height);
    FSurfaceDesc.ddpfPixelFormat = search.Best;
    FSurfaceDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // A hardware display gets a managed texture; otherwise the texture lives in system memory.
    if (FDXDraw->EffectiveOptions().Contains(doHardware))
      FSurfaceDesc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    else
      FSurfaceDesc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    if (FUseMipmap) {
      // The image is the top level and each mipmap image one more, as far as the size allows.
      FSurfaceDesc.dwFlags |= DDSD_MIPMAPCOUNT;
      FSurfaceDesc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
      // Example: 64 x 32 with 3 mipmap images gives the minimum of 4 and 7, so 4 levels.
      FSurfaceDesc.dwMipMapCount =
          static_cast<DWORD>(Min(1 + mipmapImages, MipmapLevelsFor(width, height)));
    }

    FSurface = new TDirectDrawSurface(directDraw);
    // FNeedLoad becomes true when the surface and any palette were made; a refused palette leaves
    // it false, so Surface does not load pixels into it.
    FNeedLoad = IDraw7(directDraw)
                    ? MakeTextureSurface<IDirectDrawSurface7>(IDraw7(directDraw), FSurfaceDesc,
                                                              *FImage, *FSurface)
                    : MakeTextureSurface<IDirectDrawSurface4>(directDraw->IDDraw4(), FSurfaceDesc,
                                                              *FImage, *FSurface);
  } catch (...) {
    Finalize();
    throw;
  }
}

void TDirect3DTexture2::Load() {
  // Makes the surface when there is none, and restores a lost one before its pixels are rewritten.
  if (!FSurface) Initialize();
  FNeedLoad = false;
  WithTextureInterface(*FSurface, [](auto* surface) {
    if (surface->IsLost() == DDERR_SURFACELOST) surface->Restore();
  });
  ApplyColorKey();
  // A DIB graphic is read again so its current pixels are loaded; an image without pixels leaves
  // filling the surface to OnRestoreSurface.
  if (auto* dib = dynamic_cast<TDIB*>(FGraphic)) LoadFromDIB(dib);
  if (FImage->HasPixels())
    WithTextureInterface(*FSurface, [this](auto* top) { LoadLevels(*FImage, top); });
  else if (OnRestoreSurface)
    OnRestoreSurface(this);
}

// Sets a source colour key only when transparency is wanted and the device supports it. A colour
// whose top byte is 1 names a palette index in its low byte; otherwise the low three bytes are
// red, green and blue.
void TDirect3DTexture2::ApplyColorKey() {
  FSurfaceTransparent = false;
  if (!FSurface || !FTransparent || !(FTextureCaps & D3DPTEXTURECAPS_TRANSPARENCY)) return;
  const DDPIXELFORMAT& format = FSurfaceDesc.ddpfPixelFormat;
  const bool namesIndex = (static_cast<DWORD>(FTransparentColor) >> 24) == 1;
  const BYTE r = FTransparentColor & 0xFF, g = (FTransparentColor >> 8) & 0xFF,
             b = (FTransparentColor >> 16) & 0xFF;
  DWORD key;
  if (IsPaletteIndexed(format)) {
    if (namesIndex) {
      key = FTransparentColor & 0xFF;
    } else {
      key = 0;
      if (FImage->ImageType == DXTextureImageType_PaletteIndexedColor) {
        // For a palette surface given a colour, the key is the index of the nearest palette entry
        // by squared distance, the first one on a tie; an RGB image leaves the key 0.
        Integer nearest = -1;
        for (DWORD i = 0; i < 256; ++i) {
          const TDXTextureImagePaletteEntry& entry = FImage->Palette[i];
          const Integer distance = (entry.R - r) * (entry.R - r) + (entry.G - g) * (entry.G - g) +
                                   (entry.B - b) * (entry.B - b);
          if (nearest < 0 || distance < nearest) {
            nearest = distance;
            key = i;
          }
        }
      }
    }
  } else if (namesIndex && FImage->ImageType == DXTextureImageType_PaletteIndexedColor) {
    const TDXTextureImagePaletteEntry& entry = FImage->Palette[FTransparentColor & 0xFF];
    key = ScaleInto(entry.R, entry.G, entry.B, format);
  } else if (static_cast<DWORD>(FTransparentColor) > 0xFFFFFF) {
    // Any other colour with a non-zero top byte, such as an index named for an RGB image, sets no
    // key.
    return;
  } else {
    key = ScaleInto(r, g, b, format);
  }
  // The same value at both ends of the key range makes only that exact pixel value transparent.
  FSurface->SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{key, key});
  FSurfaceTransparent = true;
}
