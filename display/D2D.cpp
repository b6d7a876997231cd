/*
 * Draws pictures and DirectDraw surfaces as textured quads through a Direct3D 7 device, keeping
 * one texture per name in a cache. Each Render method checks CanRender, sets default states and
 * vertex colours, selects or builds the texture (which also fills texture coordinates), fills
 * screen positions, and draws four vertices as a strip. TD2DTextures holds the records and two
 * name indexes; TD2D owns it, empties it past a size limit or when the device refuses a texture,
 * and replaces it when rendering is switched back on. Each draw's outcome goes into the shared
 * SkipNextFlip flag, which the display's next Flip reads and clears.
 */
#include "display/D2D.h"

#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "display/DXTexture.h"
#include "display/ImageList.h"

namespace {

constexpr size_t kMaxCachedTextures = 2048;
constexpr D3DCOLOR kOpaqueWhite = 0x00FFFFFF;

// Smallest power of two that is at least Value, never below 2: 1 gives 2, 64 gives 64, 300 gives
// 512.
Integer PowerOfTwoAtLeast(Integer Value) {
  Integer result = 2;
  while (result < Value) result *= 2;
  return result;
}

}  // namespace

// Replaces the DIB with a 24-bit copy whose sides are powers of two, with the picture at its
// top-left and any extra area black. TexRight and TexBottom are written only when padding
// happened, so callers must preset them; the two unnamed outputs are left as they are. Example:
// 100×60 pads to 128×64, giving TexRight 100/128 = 0.78125 and TexBottom 60/64 = 0.9375.
void FitDIBToTexture(TDIB& DIB, double&, double&, double& TexRight, double& TexBottom) {
  const Integer width = DIB.Width(), height = DIB.Height();
  const Integer textureWidth = PowerOfTwoAtLeast(width);
  const Integer textureHeight = PowerOfTwoAtLeast(height);
  const std::unique_ptr<TDIB> padded = std::make_unique<TDIB>();
  padded->SetSize(textureWidth, textureHeight, 24);
  if (textureWidth != width || textureHeight != height) {
    padded->Canvas()->Brush()->SetColor(clBlack);
    padded->Canvas()->FillRect(Rect(0, 0, textureWidth, textureHeight));
    TexRight = static_cast<double>(width) / textureWidth;
    TexBottom = static_cast<double>(height) / textureHeight;
  }
  padded->Canvas()->Draw(0, 0, &DIB);
  DIB.Assign(padded.get());
}

// ---- TD2DTextures ----

Integer TD2DTextures::Find(const std::string& Name) const {
  // What was found stays the answer until the cache is emptied.
  const uintptr_t storage = reinterpret_cast<uintptr_t>(Name.data());
  // One remembered hit per slot, the slot picked from the string's storage address; it is trusted
  // only when both the address and the stored key match, so a buffer reused for another name falls
  // through to the map.
  TRecentlyFound& recent =
      FRecentlyFound[(storage * 0x9E3779B97F4A7C15u >> 32) % kRecentlyFoundPlaces];
  if (recent.Storage == storage && recent.Entry->first == Name) return recent.Entry->second;
  // A miss returns -1 and leaves the slot alone; a hit overwrites the slot with a pointer into
  // FFound.
  const auto found = FFound.find(Name);
  if (found == FFound.end()) return -1;
  recent = {storage, &*found};
  return found->second;
}

void TD2DTextures::Add(TTextureRec Record) {
  const Integer index = static_cast<Integer>(FTextures.size());
  // A record that comes after another of the same name, in any case, is never the one found:
  // both keep the first.
  const Integer firstOfName =
      FFirstByUpperName.try_emplace(AnsiUpperCase(Record.Name), index).first->second;
  // Example: adding "Tree" as record 0 and then "TREE" as record 1 maps both spellings to 0, so
  // record 1 is stored but Find never returns it.
  FFound.try_emplace(Record.Name, firstOfName);
  FTextures.push_back(std::move(Record));
}

// The slots are emptied before FFound so none points into a cleared map; the records move out to
// the caller, which must free their textures.
std::vector<TTextureRec> TD2DTextures::TakeAll() {
  FFirstByUpperName.clear();
  FRecentlyFound = {};
  FFound.clear();
  return std::exchange(FTextures, {});
}

// ---- TD2D ----

TD2D::TD2D(TCustomDXDraw* ADXDraw) : FDXDraw(ADXDraw) {
  FTextureFilter = true;
  ResetVertices();
  // The cache exists from the start only when the display's options ask for hardware DirectX 7 3D;
  // otherwise CanRender makes it once they do.
  SetCacheActive(Requested());
}

// The cache is switched off first, then its textures and the cache object are freed.
TD2D::~TD2D() {
  SetCacheActive(false);
  if (FTextures) FreeTextures();
}

bool TD2D::Requested() const {
  const TDXDrawOptions options = FDXDraw->Options();
  return options.Contains(do3D) && options.Contains(doDirectX7Mode) &&
         options.Contains(doHardware);
}

IDirect3DDevice7* TD2D::Device() const { return FDXDraw->D3DDevice7(); }

// Re-decided on every draw: hardware DirectX 7 3D options turn the cache on, building a fresh one
// if it was off, and other options turn it off without freeing it. A missing back surface, or one
// that is neither 16 nor 32 bits, also turns it off, so the next call at a usable depth builds a
// new cache.
bool TD2D::CanRender() {
  if (Requested()) {
    if (!FCacheActive) SetCacheActive(true);
  } else {
    FCacheActive = false;
  }
  FBitCount = FDXDraw->Surface() ? FDXDraw->Surface()->BitCount() : 0;
  if (FBitCount != 16 && FBitCount != 32) FCacheActive = false;
  // Without a device (the display not initialised for 3D) there is nothing to draw with.
  return FCacheActive && Device();
}

// Only the off-to-on change makes a new, empty cache and restores linear filtering; switching off,
// or staying on, keeps the textures.
void TD2D::SetCacheActive(bool Value) {
  if (Value && !FCacheActive) {
    // A cache replaced after a bit-depth change would otherwise leak its textures.
    if (FTextures) FreeTextures();
    FTextures = new TD2DTextures();
    SetTextureFilter(true);
  }
  FCacheActive = Value;
}

// The flag is kept even when it cannot be applied; it reaches stage 0's magnification and
// minification filters only with do3D and a device.
void TD2D::SetTextureFilter(bool Value) {
  FTextureFilter = Value;
  if (!FDXDraw->Options().Contains(do3D) || !Device()) return;
  const DWORD filter = Value ? D3DTFG_LINEAR : D3DTFG_POINT;
  Device()->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
  Device()->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
}

void TD2D::ClearTextures() {
  if (!FTextures) return;
  // Taken out first: freeing a texture detaches it from the display, which may call back.
  for (TTextureRec& record : FTextures->TakeAll()) delete record.Texture;
}

// Leaves FTextures null. Only the destructor and SetCacheActive call this, and SetCacheActive
// makes a new cache at once, since the select methods use FTextures unchecked.
void TD2D::FreeTextures() {
  ClearTextures();
  FreeAndNil(FTextures);
}

// Called before each texture is added: past 2048 records the whole cache is emptied rather than
// trimmed, so every picture is rebuilt on its next draw.
void TD2D::CheckTextureCount() {
  if (FTextures && FTextures->Textures().size() > kMaxCachedTextures) ClearTextures();
}

// Points the device back at the display's back surface; false when there is no device or surface,
// or when the call fails.
bool TD2D::ResetRenderTarget() {
  if (!Device() || !ISurface7(FDXDraw->Surface())) return false;
  return Device()->SetRenderTarget(ISurface7(FDXDraw->Surface()), 0) == D3D_OK;
}

// ---- Quads ----

void TD2D::ResetVertices() {
  // Puts every vertex back at the origin with a reciprocal-w of 1, as pre-transformed vertices
  // need; each draw then refills positions, colours and texture coordinates.
  for (D3DTLVERTEX& vertex : FVertices) vertex = D3DTLVERTEX{0, 0, 0, 1.0f, 0, 0xFFFFFFFF, 0, 0};
}

// Colour keying starts on here; the select methods then set it per texture.
void TD2D::SetDefaultRenderStates() {
  Device()->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  Device()->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
  Device()->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
}

void TD2D::SetVertexColors() {
  for (D3DTLVERTEX& vertex : FVertices) vertex.color = kOpaqueWhite;
}

void TD2D::SetPositionVertices(const TRect& DestRect) {
  // Half a pixel up and left: the quad's edges then run between pixel centres, so it covers
  // exactly the rectangle's pixels.
  const float left = DestRect.left - 0.5f, top = DestRect.top - 0.5f;
  const float right = DestRect.right - 0.5f, bottom = DestRect.bottom - 0.5f;
  // Corner order is top-left, top-right, bottom-left, bottom-right, the order a two-triangle strip
  // needs. Example: (10, 20, 30, 40) puts the corners at x 9.5 and 29.5, y 19.5 and 39.5.
  FVertices[0].sx = left;
  FVertices[0].sy = top;
  FVertices[1].sx = right;
  FVertices[1].sy = top;
  FVertices[2].sx = left;
  FVertices[2].sy = bottom;
  FVertices[3].sx = right;
  FVertices[3].sy = bottom;
}

// Angle is in 256ths of a full turn: 64 gives a = π/2. b is a quarter turn further on, the
// direction of the quad's height. The last angle's values are kept and reused while the same angle
// repeats.
const TD2D::TTurn& TD2D::TurnBy(Single Angle) {
  // Compared bit for bit: the sine of -0 is -0, not 0.
  const uint32_t angleBits = std::bit_cast<uint32_t>(Angle);
  if (!FLastTurn || FLastTurn->AngleBits != angleBits) {
    const float a = Angle * std::numbers::pi_v<float> / 128;
    const float b = a + std::numbers::pi_v<float> / 2;
    FLastTurn = TTurn{angleBits, std::cos(a), std::sin(a), std::cos(b), std::sin(b)};
  }
  return *FLastTurn;
}

void TD2D::SetRotatedVertices(Integer X, Integer Y, Integer Width, Integer Height,
                              double CenterX, double CenterY, Single Angle) {
  const TTurn& turn = TurnBy(Angle);
  const float cw = Width * static_cast<float>(CenterX);
  const float ch = Height * static_cast<float>(CenterY);
  const float left = X - cw * turn.CosA - ch * turn.CosB;
  const float top = Y - cw * turn.SinA - ch * turn.SinB;
  FVertices[0].sx = left;
  FVertices[0].sy = top;
  FVertices[1].sx = left + Width * turn.CosA;
  FVertices[1].sy = top + Width * turn.SinA;
  FVertices[2].sx = left + Height * turn.CosB;
  FVertices[2].sy = top + Height * turn.SinB;
  FVertices[3].sx = FVertices[2].sx + Width * turn.CosA;
  FVertices[3].sy = FVertices[2].sy + Width * turn.SinA;
}

// Same corner order as the positions, with the record's doubles narrowed to float.
void TD2D::SetTextureVertices(const TTextureRec& Record) {
  const float left = static_cast<float>(Record.TexLeft), top = static_cast<float>(Record.TexTop);
  const float right = static_cast<float>(Record.TexRight);
  const float bottom = static_cast<float>(Record.TexBottom);
  FVertices[0].tu = left;
  FVertices[0].tv = top;
  FVertices[1].tu = right;
  FVertices[1].tv = top;
  FVertices[2].tu = left;
  FVertices[2].tv = bottom;
  FVertices[3].tu = right;
  FVertices[3].tv = bottom;
}

// Two triangles from four vertices, waiting while the device is busy. SkipNextFlip is assigned,
// not only set: a good draw of a selected or untextured quad clears it, and a failed draw or a
// refused texture sets it. The vertices are reset afterwards either way.
void TD2D::DrawQuad(TSelection Selection) {
  const HRESULT result = Device()->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, FVertices,
                                                 4, D3DDP_WAIT);
  SkipNextFlip = result != D3D_OK || Selection == TSelection::Refused;
  ResetVertices();
}

// Returns false without drawing when rendering is off. Otherwise a quad is always drawn,
// untextured when no texture could be made, and true comes back only when the texture was bound.
bool TD2D::RenderItem(TPictureCollectionItem* Item, const TRect& DestRect, Integer PatternIndex) {
  if (!CanRender()) return false;
  SetDefaultRenderStates();
  SetVertexColors();
  const TSelection selection = SelectItemTexture(Item, PatternIndex);
  SetPositionVertices(DestRect);
  DrawQuad(selection);
  return selection == TSelection::Selected;
}

// Same sequence as RenderItem, with rotated positions in place of the rectangle.
bool TD2D::RenderItemRotate(TPictureCollectionItem* Item, Integer X, Integer Y, Integer Width,
                            Integer Height, Integer PatternIndex, double CenterX, double CenterY,
                            Single Angle) {
  if (!CanRender()) return false;
  SetDefaultRenderStates();
  SetVertexColors();
  const TSelection selection = SelectItemTexture(Item, PatternIndex);
  SetRotatedVertices(X, Y, Width, Height, CenterX, CenterY, Angle);
  DrawQuad(selection);
  return selection == TSelection::Selected;
}

// For a surface, the cache key comes from the surface's address; see SelectSurfaceTexture.
bool TD2D::RenderSurface(TDirectDrawSurface* Source, const TRect& DestRect, bool Transparent) {
  if (!CanRender()) return false;
  SetDefaultRenderStates();
  SetVertexColors();
  const TSelection selection = SelectSurfaceTexture(Source, Transparent);
  SetPositionVertices(DestRect);
  DrawQuad(selection);
  return selection == TSelection::Selected;
}

bool TD2D::RenderSurfaceRotate(TDirectDrawSurface* Source, bool Transparent, Integer X,
                               Integer Y, Integer Width, Integer Height, double CenterX,
                               double CenterY, Single Angle) {
  if (!CanRender()) return false;
  SetDefaultRenderStates();
  SetVertexColors();
  const TSelection selection = SelectSurfaceTexture(Source, Transparent);
  SetRotatedVertices(X, Y, Width, Height, CenterX, CenterY, Angle);
  DrawQuad(selection);
  return selection == TSelection::Selected;
}

// ---- Texture cache ----

bool TD2D::AddTexture(const std::string& Name, TDIB* Picture, bool Transparent, TColor Color) {
  // Texture coordinates start at the full texture; FitDIBToTexture narrows the right and bottom
  // ones when it pads Picture in place. The record takes ownership of the texture, which
  // ClearTextures later deletes. Exceptions pass to the caller, and a normal return is always
  // true.
  TTextureRec record;
  record.TexRight = record.TexBottom = 1.0;
  FitDIBToTexture(*Picture, record.TexLeft, record.TexTop, record.TexRight, record.TexBottom);
  record.Name = Name;
  std::unique_ptr<TDirect3DTexture2> texture =
      std::make_unique<TDirect3DTexture2>(FDXDraw, Picture, false);
  // The caller frees the padded copy; the texture keeps the image it built from it.
  texture->DetachGraphic();
  texture->SetTransparentColor(Color);
  if (TDirectDrawSurface* surface = texture->Surface())
    surface->SetTransparentColor(static_cast<DWORD>(Color));
  texture->SetTransparent(Transparent);
  record.Texture = texture.release();
  FTextures->Add(std::move(record));
  return true;
}

// An unnamed item gets its name path first, so the lookup that follows in SelectItemTexture finds
// it under that name. The picture is copied, so padding never touches the item's own graphic.
bool TD2D::AddTextureForItem(TPictureCollectionItem* Item) {
  CheckTextureCount();
  try {
    if (Item->Name().empty()) Item->SetName(Item->GetNamePath());
    const std::unique_ptr<TDIB> copy = std::make_unique<TDIB>();
    copy->Assign(Item->Picture()->Graphic());
    return AddTexture(Item->Name(), copy.get(), Item->Transparent(), Item->TransparentColor());
  } catch (Exception&) {
    // A picture that cannot become a texture is drawn as a plain quad this time.
    return false;
  }
}

// The colour key is the source's source-blit key when it has one, and 0 otherwise; a transparent
// request replaces it.
bool TD2D::AddTextureForSurface(TDirectDrawSurface* Source, const std::string& Name,
                                bool Transparent) {
  CheckTextureCount();
  try {
    const std::unique_ptr<TDIB> copy = std::make_unique<TDIB>();
    copy->Assign(Source);
    TColor key = 0;
    DDCOLORKEY sourceKey{};
    if (ISurface(Source) && ISurface(Source)->GetColorKey(DDCKEY_SRCBLT, &sourceKey) == DD_OK)
      key = static_cast<TColor>(sourceKey.dwColorSpaceLowValue);
    // The copy's pixels read as class-library colours: its top-left one is left out.
    if (Transparent) key = static_cast<TColor>(copy->Pixels(0, 0));
    return AddTexture(Name, copy.get(), Transparent, key);
  } catch (Exception&) {
    return false;
  }
}

// Binds the texture to stage 0; a failing call and an exception both give false.
bool TD2D::SetStageTexture(const TTextureRec& Record) {
  try {
    return Device()->SetTexture(0, ISurface7(Record.Texture->Surface())) == D3D_OK;
  } catch (Exception&) {
    return false;
  }
}

// The stage is unbound first so that a miss draws an untextured quad. The steps are lookup, build
// on a miss, and lookup again; an index still below zero means NotMade.
TD2D::TSelection TD2D::SelectItemTexture(TPictureCollectionItem* Item, Integer PatternIndex) {
  Device()->SetTexture(0, nullptr);
  // Making the texture may name an unnamed item.
  Integer index = FTextures->Find(Item->Name());
  if (index < 0 && AddTextureForItem(Item)) index = FTextures->Find(Item->Name());
  if (index < 0) return TSelection::NotMade;
  TTextureRec& record = FTextures->Records(index);
  if (!SetStageTexture(record)) {
    // Held back before the rebuild, which may raise and so never reach the quad.
    SkipNextFlip = true;
    // A refused texture empties the whole cache and restores the item, so every picture is rebuilt
    // on its next draw; the filter is then set again on the device.
    ClearTextures();
    Item->Restore();
    SetTextureFilter(true);
    return TSelection::Refused;
  }
  // Colour keying follows each texture's own transparency.
  Device()->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, record.Texture->Transparent() ? 1 : 0);
  // Pattern items rewrite the cached record's coordinates on every select, from the pattern's
  // pixel rectangle over the texture image size, with right and bottom pulled in by one pixel.
  // Example: (32, 0, 64, 32) in a 128×64 image gives 0.25, 0, 63/128 = 0.4921875 and 31/64 =
  // 0.484375.
  if (Item->PatternWidth() != 0 || Item->PatternHeight() != 0) {
    const TRect area = Item->GetPatternRect(PatternIndex);
    const double width = record.Texture->Image()->Width;
    const double height = record.Texture->Image()->Height;
    record.TexLeft = area.left / width;
    record.TexTop = area.top / height;
    record.TexRight = (area.right - 1) / width;
    record.TexBottom = (area.bottom - 1) / height;
  }
  SetTextureVertices(record);
  return TSelection::Selected;
}

// The cache name is the surface's address in decimal, so the same surface object finds its
// existing texture on each draw and is not rebuilt until the cache is emptied.
TD2D::TSelection TD2D::SelectSurfaceTexture(TDirectDrawSurface* Source, bool Transparent) {
  Device()->SetTexture(0, nullptr);
  const std::string name = IntToStr(static_cast<Int64>(reinterpret_cast<uintptr_t>(Source)));
  Integer index = FTextures->Find(name);
  if (index < 0 && AddTextureForSurface(Source, name, Transparent)) index = FTextures->Find(name);
  if (index < 0) return TSelection::NotMade;
  const TTextureRec& record = FTextures->Textures()[static_cast<size_t>(index)];
  if (!SetStageTexture(record)) {
    // Unlike the item path, nothing is restored or flagged here; DrawQuad sets SkipNextFlip for
    // the Refused result.
    ClearTextures();
    return TSelection::Refused;
  }
  Device()->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, record.Texture->Transparent() ? 1 : 0);
  SetTextureVertices(record);
  return TSelection::Selected;
}
