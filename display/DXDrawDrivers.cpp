/*
 * Builds and tears down the DirectDraw objects a TCustomDXDraw control presents through, writing
 * them straight into the control's fields. The base driver's constructor may first let Direct3D
 * setup pick a driver and bit count, then opens DirectDraw; its destructor runs Finalize and only
 * then frees DirectDraw. The blit driver draws into an offscreen back surface and copies it into
 * the window's area of the primary surface on Flip, while the flip driver uses a primary surface
 * with one attached back buffer and swaps the two. Both share MakePalette, record in the effective
 * options where the back surface actually landed, and hand it to Initialize3D when 3D is in
 * effect.
 */
#include "display/DXDrawDrivers.h"

#include "display/Direct3DSetup.h"
#include "dxbase/DXConsts.h"
#include "dxbase/ScopeExit.h"

namespace {

// Marks a palette entry as one Direct3D must not change.
constexpr BYTE D3DPAL_READONLY = 0x40;

// The options under which the control's chosen DirectDraw driver is opened instead of the
// primary display driver: full screen with hardware, not in system memory.
bool UsesChosenDriver(TDXDrawOptions Requested) {
  // Example: full screen plus hardware gives true, but adding system memory makes it false, so the
  // constructor opens DirectDraw with a null driver instead of the control's chosen one.
  return Requested.Contains(doFullScreen) && Requested.Contains(doHardware) &&
         !Requested.Contains(doSystemMemory);
}

// Each description handed to DirectDraw here starts zeroed with its size set, so any field not
// filled in counts as absent.
DDSURFACEDESC EmptySurfaceDesc() {
  DDSURFACEDESC desc{};
  desc.dwSize = kDDSurfaceDescSize;
  return desc;
}

}  // namespace

// Fills the 256-entry table from the colour table. Unless all 256 entries may be used, entries 0
// to 9 and 246 to 255 are taken from the system palette. Every entry, the system ones included, is
// then flagged read-only for Direct3D.
void ColorTableToPaletteEntries(const TColorTable& Table, bool AllowPalette256,
                                TPaletteEntryTable& Entries) {
  ColorTableToPalette(Table, Entries);
  if (!AllowPalette256) {
    // The system keeps its 20 static colours at both ends of the palette.
    TPaletteEntryTable system;
    ReadSystemPalette(system);
    for (int i = 0; i < 10; ++i) {
      Entries[i] = system[i];
      Entries[255 - i] = system[255 - i];
    }
  }
  for (PALETTEENTRY& entry : Entries) entry.peFlags = D3DPAL_READONLY;
}

// Detaches ZBuffer from Surface only when both still hold an interface, then frees and nulls it. A
// null ZBuffer makes this a no-op, so calling it again after a failed setup does nothing.
void FreeAttachedSurface(TDirectDrawSurface* Surface, TDirectDrawSurface*& ZBuffer) {
  if (!ZBuffer) return;
  if (ISurface(Surface) && ISurface(ZBuffer))
    ISurface(Surface)->DeleteAttachedSurface(0, ISurface(ZBuffer));
  FreeAndNil(ZBuffer);
}

// ---- TDXDrawDriver ----

TDXDrawDriver::TDXDrawDriver(TCustomDXDraw* ADXDraw) : FDXDraw(ADXDraw) {
  const TDXDrawOptions requested = FDXDraw->Options();
  // A driver and bit count are chosen by Direct3D setup only for a 3D full-screen hardware
  // display, and before DirectDraw is opened, because the driver stored by that selection is the
  // one opened below.
  if (UsesChosenDriver(requested) && requested.Contains(do3D)) {
    TD3DSetupFlags flags{sfHardware};
    if (requested.Contains(doSelectDriver)) flags.Include(sfSelectDriver);
    // A display without a fixed bit count lets the selection move it to 16, 24 or 32 when the
    // driver cannot render at the current one.
    if (!FDXDraw->Display()->FixedBitCount()) flags.Include(sfAnyBitCount);
    if (requested.Contains(doRetainedMode)) flags.Include(sfRetainedMode);
    if (requested.Contains(doZBuffer)) flags.Include(sfZBuffer);
    ApplyDriverSelection(flags, FDXDraw);
  }
  FDXDraw->FDDraw = new TDirectDraw(UsesChosenDriver(requested) ? FDXDraw->Driver() : nullptr,
                                    requested.Contains(doDirectX7Mode));
}

TDXDrawDriver::~TDXDrawDriver() {
  // Finalize runs before DirectDraw is freed, because the surfaces, clipper and palette it frees
  // were all made from FDDraw.
  Finalize();
  FreeAndNil(FDXDraw->FDDraw);
}

void TDXDrawDriver::Finalize() {
  TDirectX6Objects& d3d = FDXDraw->FDirectX6;
  // Order runs from dependants to what they depend on: retained-mode frames and devices, then the
  // Direct3D devices, then the Direct3D interfaces, then the depth buffer (detached from the back
  // surface first), clipper, palette and surfaces.
  d3d.Viewport.Reset();
  d3d.Camera.Reset();
  d3d.Scene.Reset();
  d3d.D3DRMDevice.Reset();
  d3d.D3DRMDevice2.Reset();
  d3d.D3DRMDevice3.Reset();
  d3d.D3DDevice.Reset();
  d3d.D3DDevice2.Reset();
  d3d.D3DDevice3.Reset();
  FDXDraw->FD3DDevice7.Reset();
  d3d.D3D.Reset();
  d3d.D3D2.Reset();
  d3d.D3D3.Reset();
  FDXDraw->FD3D7.Reset();
  FreeAttachedSurface(FDXDraw->FSurface, FDXDraw->FZBuffer);
  FreeAndNil(FDXDraw->FClipper);
  FreeAndNil(FDXDraw->FPalette);
  FreeAndNil(FDXDraw->FSurface);
  FreeAndNil(FDXDraw->FPrimary);
  // The retained-mode objects go last, after everything made through them.
  d3d.D3DRM3.Reset();
  d3d.D3DRM2.Reset();
  d3d.D3DRM.Reset();
}

bool TDXDrawDriver::Restore() {
  // Contents of a lost surface are gone, so both are cleared to 0 after restoring. If the primary
  // fails, the back surface is not tried and the result is false.
  if (!FDXDraw->FPrimary->Restore() || !FDXDraw->FSurface->Restore()) return false;
  FDXDraw->FPrimary->Fill(0);
  FDXDraw->FSurface->Fill(0);
  return true;
}

// The base driver cannot resize its surfaces and reports false.
bool TDXDrawDriver::SetSize(Integer, Integer) { return false; }

// Caps decide the palette's size and flags, while whether all 256 entries are the program's
// follows the effective doAllowPalette256 option.
void TDXDrawDriver::MakePalette(DWORD Caps) {
  TPaletteEntryTable entries;
  ColorTableToPaletteEntries(FDXDraw->ColorTable(),
                             FDXDraw->EffectiveOptions().Contains(doAllowPalette256), entries);
  FDXDraw->FPalette = new TDirectDrawPalette(FDXDraw->FDDraw);
  // A display without a palette still works in every mode of more than 8 bits.
  FDXDraw->FPalette->CreatePalette(Caps, entries.data());
}

// ---- TDXDrawDriverBlt ----

void TDXDrawDriverBlt::Initialize() {
  TCustomDXDraw& dx = *FDXDraw;
  dx.FPrimary = new TDirectDrawSurface(dx.FDDraw);
  DDSURFACEDESC desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // Nothing can be shown without a primary surface, so this failure raises instead of falling
  // back.
  if (!dx.FPrimary->CreateSurface(desc))
    throw EDXDrawError(Format(MsgCannotBeMade, {ObjNamePrimarySurface}));
  dx.FSurface = new TDirectDrawSurface(dx.FDDraw);
  dx.FClipper = new TDirectDrawClipper(dx.FDDraw);
  // The clipper follows the control's window, so blits into the primary surface stay inside it.
  dx.FClipper->SetHandle(dx.Handle());
  dx.FPrimary->SetClipper(dx.FClipper);
  MakePalette(DDPCAPS_8BIT | DDPCAPS_INITIALIZE |
              (dx.EffectiveOptions().Contains(doAllowPalette256) ? DDPCAPS_ALLOW256 : 0));
  dx.FPrimary->SetPalette(dx.FPalette);
  InitializeSurface();
}

// Rebuilds only the back surface, at the stored size of at least 1 x 1, and reruns 3D setup on it
// when 3D is in effect.
void TDXDrawDriverBlt::InitializeSurface() {
  TCustomDXDraw& dx = *FDXDraw;
  dx.FSurface->SetIDDSurface(nullptr);
  // Effective doSystemMemory is recomputed from where the new surface lands, not carried over from
  // the last one.
  dx.FEffectiveOptions.Exclude(doSystemMemory);
  DDSURFACEDESC desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(Max(dx.FSurfaceWidth, 1));
  desc.dwHeight = static_cast<DWORD>(Max(dx.FSurfaceHeight, 1));
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  if (dx.Options().Contains(doSystemMemory)) desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  if (dx.EffectiveOptions().Contains(do3D)) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
  // When the requested memory cannot hold the surface, it is tried once more in system memory; a
  // second failure raises.
  if (!dx.FSurface->CreateSurface(desc)) {
    desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    if (!dx.FSurface->CreateSurface(desc))
      throw EDXDrawError(Format(MsgCannotBeMade, {ObjNameSurface}));
  }
  // Example: asked for video memory but placed in system memory by the fallback, the effective
  // options gain doSystemMemory.
  if (!(dx.FSurface->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY))
    dx.FEffectiveOptions.Include(doSystemMemory);
  dx.FSurface->SetPalette(dx.FPalette);
  dx.FSurface->Fill(0);
  if (dx.EffectiveOptions().Contains(do3D)) Initialize3D();
}

bool TDXDrawDriverBlt::SetSize(Integer AWidth, Integer AHeight) {
  TCustomDXDraw& dx = *FDXDraw;
  dx.FSurfaceWidth = Max(AWidth, 1);
  dx.FSurfaceHeight = Max(AHeight, 1);
  // The counter stays raised for the whole rebuild, and the ScopeExit lowers it on every exit,
  // also when InitializeSurface throws.
  ++dx.FRestoreNotifyLock;
  const ScopeExit unlock([&dx] { --dx.FRestoreNotifyLock; });
  dx.BroadcastNotify(ncFinalizeSurface);
  // FSurfaceEventOwed pairs each finalize event with an earlier initialize event, so
  // DoFinalizeSurface runs at most once per DoInitializeSurface.
  if (dx.FSurfaceEventOwed) {
    dx.FSurfaceEventOwed = false;
    dx.DoFinalizeSurface();
  }
  InitializeSurface();
  dx.BroadcastNotify(ncInitializeSurface);
  dx.FSurfaceEventOwed = true;
  dx.DoInitializeSurface();
  return true;
}

// Copies the whole back surface to the control's screen area: stretched to the control's size with
// doStretch, otherwise at its own size, placed at the top-left or centred.
void TDXDrawDriverBlt::Flip() {
  TCustomDXDraw& dx = *FDXDraw;
  POINT origin{0, 0};
  ClientToScreen(dx.Handle(), &origin);
  TRect dest;
  if (dx.EffectiveOptions().Contains(doStretch)) {
    dest = Bounds(origin.x, origin.y, dx.Width(), dx.Height());
  } else {
    if (dx.EffectiveOptions().Contains(doCenter)) {
      // Integer division halves toward zero, also for a back surface larger than the control.
      origin.x += (dx.Width() - dx.FSurface->Width()) / 2;
      // Example: a 640 x 480 control and a 320 x 200 surface move the origin right by 160 and down
      // by 140.
      origin.y += (dx.Height() - dx.FSurface->Height()) / 2;
    }
    dest = Bounds(origin.x, origin.y, dx.FSurface->Width(), dx.FSurface->Height());
  }
  if (dx.EffectiveOptions().Contains(doWaitVBlank))
    dx.FDDraw->SetDXResult(dx.FDDraw->IDDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  DDBLTFX fx{};
  fx.dwSize = sizeof(DDBLTFX);
  const TRect source = dx.FSurface->ClientRect();
  // DDBLT_WAIT has the blit wait while the blitter is busy instead of failing at once.
  dx.FPrimary->Blt(&dest, &source, DDBLT_WAIT, fx, dx.FSurface);
}

// ---- TDXDrawDriverFlip ----

void TDXDrawDriverFlip::Initialize() {
  TCustomDXDraw& dx = *FDXDraw;
  DDSURFACEDESC desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  // A complex flipping primary with one back buffer; the attached back buffer becomes FSurface
  // below.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (dx.EffectiveOptions().Contains(do3D)) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
  dx.FPrimary = new TDirectDrawSurface(dx.FDDraw);
  if (!dx.FPrimary->CreateSurface(desc))
    throw EDXDrawError(Format(MsgCannotBeMade, {ObjNamePrimarySurface}));
  dx.FSurface = new TDirectDrawSurface(dx.FDDraw);
  DDSCAPS backBufferCaps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* backBuffer = nullptr;
  if (dx.FPrimary->IDDSurface()->GetAttachedSurface(&backBufferCaps, &backBuffer) == DD_OK) {
    const ComPtr<IDirectDrawSurface> attached = ComPtr<IDirectDrawSurface>::Attach(backBuffer);
    dx.FSurface->SetIDDSurface(attached.Get());
  }
  // Effective doSystemMemory follows where DirectDraw placed the back buffer.
  dx.FEffectiveOptions.Exclude(doSystemMemory);
  if (dx.FSurface->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY)
    dx.FEffectiveOptions.Include(doSystemMemory);
  dx.FClipper = new TDirectDrawClipper(dx.FDDraw);
  MakePalette(DDPCAPS_8BIT | (dx.Options().Contains(doAllowPalette256) ? DDPCAPS_ALLOW256 : 0));
  dx.FPrimary->SetPalette(dx.FPalette);
  dx.FSurface->SetPalette(dx.FPalette);
  if (dx.EffectiveOptions().Contains(do3D)) Initialize3D();
}

void TDXDrawDriverFlip::Flip() {
  TCustomDXDraw& dx = *FDXDraw;
  // Flips only while the control's form is active; otherwise the result is set to DD_OK without
  // flipping, so a caller reading it sees success.
  if (dx.Form() && dx.Form()->Active())
    dx.FPrimary->SetDXResult(dx.FPrimary->IDDSurface()->Flip(nullptr, DDFLIP_WAIT));
  else
    dx.FPrimary->SetDXResult(DD_OK);
}
