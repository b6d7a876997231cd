/*
 * A window control that owns a DirectDraw display. It turns requested options into effective ones,
 * builds the display through a flip or blit driver in Initialize, tears it down in Finalize, and
 * rebuilds lost surfaces in Restore. Registered listeners receive notification codes that mirror
 * each step, and owed flags pair each initialise event with its finalise event. Once placed on a
 * form, the control hooks the form's window procedure to initialise on first showing and to tear
 * down and rebuild around moving and sizing. FUpdating shields set-up from re-entrant Restore,
 * resizing and drawing, and two globals are shared with the quad renderer.
 */
#include "display/DXDraw.h"

#include <exception>

#include "display/D2D.h"
#include "display/DXDrawDrivers.h"
#include "dxbase/DXConsts.h"
#include "dxbase/ScopeExit.h"
#include "platform/kernel/MemoryProbe.h"
#include "platform/user/DeviceContexts.h"
#include "runtime/Menus.h"

// Set to a control's renderer whenever that control makes one, and cleared whenever any control
// frees its own, so with several controls it follows the latest.
TD2D* CurrentD2D = nullptr;
// Written by the renderer's draws and by DoInitializeSurface; read by Flip, which clears it on
// every call.
bool SkipNextFlip = false;

namespace {

constexpr TDXDrawOptions DefaultOptions = TDXDrawOptions::FromBits(0x368C);
// What a live display takes over from a new requested set at once (bit 15 names no option but
// travels with them).
constexpr TDXDrawOptions LiveOptions =
    TDXDrawOptions{doWaitVBlank, doStretch, doCenter} + TDXDrawOptions::FromBits(0x8000);
// What the Direct3D set-up decides; meaningless without 3D.
constexpr TDXDrawOptions DecidedBy3D = {doRetainedMode, doHardware, doSelectDriver, doZBuffer};
// These two sets are dropped from the effective options when doFullScreen and do3D, respectively,
// are not requested.
constexpr TDXDrawOptions FullScreenOnly = {doNoWindowChange, doAllowReboot, doAllowPalette256, doFlip};
constexpr TDXDrawOptions Needs3D = {doDirectX7Mode, doRetainedMode, doHardware, doSelectDriver, doZBuffer};

}  // namespace

// Built once on first use: the option names for the type information.
const TTypeInfo& EnumTypeInfo(TypeTag<TDXDrawOption>) {
  static const TTypeInfo info = MakeEnumTypeInfo(
      "TDXDrawOption",
      {"doFullScreen", "doNoWindowChange", "doAllowReboot", "doWaitVBlank", "doAllowPalette256",
       "doSystemMemory", "doStretch", "doCenter", "doFlip", "do3D", "doDirectX7Mode",
       "doRetainedMode", "doHardware", "doSelectDriver", "doZBuffer"});
  return info;
}

// Fills 256 entries from the screen's system palette; the scope guard releases the screen DC even
// if the read raises.
void ReadSystemPalette(TPaletteEntryTable& Entries) {
  HDC screen = GetDC(nullptr);
  const ScopeExit release([screen] { ReleaseDC(nullptr, screen); });
  GetSystemPaletteEntries(screen, 0, 256, Entries.data());
}

// ---- TCustomDXDraw ----

const TClassInfo& TCustomDXDraw::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TCustomDXDraw>();
  return info;
}

// The system palette becomes both the working colour table and FDefColorTable, which Restore
// applies while listeners rebuild. The renderer made here is published as CurrentD2D, but the
// first Initialize frees it and makes another.
TCustomDXDraw::TCustomDXDraw(TComponent* AOwner) : TCustomControl(AOwner) {
  FDisplay = new TDXDrawDisplay(this);
  SetOptions(DefaultOptions);
  SetAutoSize(true);
  TPaletteEntryTable entries;
  ReadSystemPalette(entries);
  PaletteToColorTable(entries, FColorTable);
  FDefColorTable = FColorTable;
  SetBounds(Left(), Top(), 100, 100);
  SetParentColor(false);
  SetColor(clBlack);
  FD2D = new TD2D(this);
  CurrentD2D = FD2D;
}

// Finalize's exception is handled here so that the rest of the teardown still runs. Listeners hear
// ncDestroying before the display and the form hook go. Freeing FD2D here covers a Finalize that
// raised before it freed the renderer.
TCustomDXDraw::~TCustomDXDraw() {
  try {
    Finalize();
  } catch (Exception&) {
    // A destructor cannot pass an event handler's exception on; report it as the message loop
    // would.
    if (Application) Application->HandleException(this);
  }
  BroadcastNotify(ncDestroying);
  FreeAndNil(FDisplay);
  FreeAndNil(FSubClass);
  FNotifyEvents.clear();
  FreeAndNil(FD2D);
  CurrentD2D = nullptr;
}

// Either flag counts as loading, so the surface-size setters only store values during it.
bool TCustomDXDraw::Loading() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

// ---- Options ----

void TCustomDXDraw::SetOptions(TDXDrawOptions Value) {
  FOptions = Value;
  DeriveEffectiveOptions();
}

// Before initialisation, for example, a request of {do3D, doFlip, doHardware} without doFullScreen
// becomes {do3D}: doFlip needs full screen, and doHardware is always dropped. While initialised,
// only LiveOptions follow the request: switching doStretch on shows at once, while switching
// doFlip on waits for the next Initialize.
void TCustomDXDraw::DeriveEffectiveOptions() {
  if (FInitialized) {
    // The rest was settled when the display was built; it changes at the next Initialize.
    FEffectiveOptions = (FEffectiveOptions - LiveOptions) + (FOptions * LiveOptions);
    if (!FEffectiveOptions.Contains(do3D)) FEffectiveOptions = FEffectiveOptions - DecidedBy3D;
    return;
  }
  TDXDrawOptions effective = FOptions;
  if (!effective.Contains(doFullScreen)) effective = effective - FullScreenOnly;
  if (!effective.Contains(do3D)) effective = effective - Needs3D;
  if (effective.Contains(doSystemMemory)) effective.Exclude(doFlip);
  if (effective.Contains(doDirectX7Mode)) effective.Exclude(doRetainedMode);
  // Only the Direct3D set-up can tell whether hardware was had.
  effective.Exclude(doHardware);
  FEffectiveOptions = effective;
}

// ---- Listeners ----

void TCustomDXDraw::AddNotifyListener(TDisplayNotifyEvent Method) {
  // Removing first means a listener is held once, and a listener already present hears the
  // finalise codes for its old registration before rejoining. The newcomer is then brought up to
  // date: the surface size always, initialisation only when the display is up, and the surface
  // event only when one is owed.
  RemoveNotifyListener(Method);
  FNotifyEvents.push_back(Method);
  Method(this, ncSetSurfaceSize);
  if (!FInitialized) return;
  Method(this, ncInitialize);
  if (FSurfaceEventOwed) Method(this, ncInitializeSurface);
  // While the display is still being initialised, its final Restore tells the newcomer.
  if (FRestoreNotifyLock == 0) Method(this, ncRestore);
}

// Only the first match is removed, and only it hears the finalise codes the display owes; an
// unknown listener changes nothing.
void TCustomDXDraw::RemoveNotifyListener(TDisplayNotifyEvent Method) {
  for (auto it = FNotifyEvents.begin(); it != FNotifyEvents.end(); ++it) {
    if (!(*it == Method)) continue;
    FNotifyEvents.erase(it);
    if (FSurfaceEventOwed) Method(this, ncFinalizeSurface);
    if (FInitialized) Method(this, ncFinalize);
    return;
  }
}

void TCustomDXDraw::BroadcastNotify(TDisplayNotifyCode Code) {
  // Listeners may leave the list while it is being walked.
  for (size_t i = FNotifyEvents.size(); i-- > 0;) {
    // Walking backward with a bounds check keeps the index inside the list when a listener removes
    // itself or others; a listener added during the walk sits past the index and is not called
    // this time.
    if (i >= FNotifyEvents.size()) continue;
    // Copied before the call, since the call may erase its own entry.
    const TDisplayNotifyEvent listener = FNotifyEvents[i];
    listener(this, Code);
  }
}

// ---- Events ----

void TCustomDXDraw::DoFinalize() {
  if (OnFinalize) OnFinalize(this);
}

void TCustomDXDraw::DoFinalizeSurface() {
  if (OnFinalizeSurface) OnFinalizeSurface(this);
}

void TCustomDXDraw::DoInitialize() {
  if (OnInitialize) OnInitialize(this);
}

void TCustomDXDraw::DoInitializeSurface() {
  // A successful render-target reset sets SkipNextFlip, holding back the first flip after a new
  // surface; a failed reset clears it.
  if (FD2D) SkipNextFlip = FD2D->ResetRenderTarget();
  if (OnInitializeSurface) OnInitializeSurface(this);
}

void TCustomDXDraw::DoInitializing() {
  if (OnInitializing) OnInitializing(this);
}

void TCustomDXDraw::DoRestoreSurface() {
  if (OnRestoreSurface) OnRestoreSurface(this);
}

// ---- Life ----

void TCustomDXDraw::Initialize() {
  // Marked before anything can raise, so the form's first-showing handler never starts a second
  // initialisation.
  FInitializeCalled = true;
  // Tears down any earlier display and also frees the renderer, which is made again after set-up.
  Finalize();
  if (!FForm) throw EDXDrawError(MsgFormNotFound);
  try {
    DoInitializing();
    // FUpdating keeps Restore, SetSize and drawing out until set-up ends. FNeedsFinalize is set
    // before the first step that can fail, so the Finalize in the catch tears down whatever was
    // built.
    FUpdating = true;
    const ScopeExit updated([this] { FUpdating = false; });
    FNeedsFinalize = true;
    BroadcastNotify(ncInitializing);
    if (FEffectiveOptions.Contains(doFlip))
      FDXDrawDriver = new TDXDrawDriverFlip(this);
    else
      FDXDrawDriver = new TDXDrawDriverBlt(this);
    SetCooperativeLevel();
    if (FEffectiveOptions.Contains(doFullScreen) &&
        !FDisplay->SetSize(FDisplay->Width(), FDisplay->Height(), FDisplay->BitCount()))
      throw EDXDrawError(Format(MsgDisplayModeNotChanged,
                                {FDisplay->Width(), FDisplay->Height(), FDisplay->BitCount()}));
    if (FAutoSize) {
      FSurfaceWidth = Width();
      FSurfaceHeight = Height();
    }
    FDXDrawDriver->Initialize();
  } catch (...) {
    Finalize();
    throw;
  }
  FInitialized = true;
  {
    // The owed flags are set before their handlers run, so Finalize sends the matching finalise
    // events even when a handler raises.
    ++FRestoreNotifyLock;
    const ScopeExit unlock([this] { --FRestoreNotifyLock; });
    BroadcastNotify(ncSetSurfaceSize);
    BroadcastNotify(ncInitialize);
    FInitializeEventOwed = true;
    DoInitialize();
    BroadcastNotify(ncInitializeSurface);
    FSurfaceEventOwed = true;
    DoInitializeSurface();
  }
  if (!FD2D) {
    FD2D = new TD2D(this);
    CurrentD2D = FD2D;
  }
  // The first Restore runs the driver's restore and sends the first ncRestore, including to
  // listeners that joined under the lock.
  Restore();
}

// Can be called repeatedly: without FNeedsFinalize, only the renderer is freed.
void TCustomDXDraw::Finalize() {
  if (FNeedsFinalize) {
    // Saved because SurfaceWidth and SurfaceHeight fall back to these fields once the surfaces are
    // gone, so the size outlives the teardown.
    FSurfaceWidth = SurfaceWidth();
    FSurfaceHeight = SurfaceHeight();
    FDisplay->ClearModes();
    FUpdating = true;
    // Every step runs even when an event handler raises: listeners that missed ncFinalize
    // would keep surfaces that die with DirectDraw below. The first exception goes on after.
    std::exception_ptr raised;
    auto guarded = [&raised](auto step) {
      try {
        step();
      } catch (...) {
        if (!raised) raised = std::current_exception();
      }
    };
    guarded([this] {
      if (FSurfaceEventOwed) {
        FSurfaceEventOwed = false;
        DoFinalizeSurface();
      }
    });
    guarded([this] { BroadcastNotify(ncFinalizeSurface); });
    guarded([this] {
      if (FInitializeEventOwed) {
        FInitializeEventOwed = false;
        DoFinalize();
      }
    });
    guarded([this] { BroadcastNotify(ncFinalize); });
    // FInitialized is cleared before DeriveEffectiveOptions so that the options are rebuilt in
    // full from the request.
    FNeedsFinalize = false;
    FInitialized = false;
    DeriveEffectiveOptions();
    FreeAndNil(FDXDrawDriver);
    FUpdating = false;
    if (raised) std::rethrow_exception(raised);
  }
  // The renderer is freed on every call, even when nothing was initialised.
  FreeAndNil(FD2D);
  CurrentD2D = nullptr;
}

// FUpdating also guards re-entry here, since CanDraw and palette changes call back into Restore. A
// failed driver restore ends the call with no notification. Listeners and OnRestoreSurface run
// with the default colour table in the palette, and the control's own table is put back
// afterwards.
void TCustomDXDraw::Restore() {
  if (!FInitialized || FUpdating) return;
  FUpdating = true;
  const ScopeExit updated([this] { FUpdating = false; });
  if (!FDXDrawDriver->Restore()) return;
  FPrimary->SetPalette(FPalette);
  FSurface->SetPalette(FPalette);
  SetColorTable(FDefColorTable);
  BroadcastNotify(ncRestore);
  DoRestoreSurface();
  SetColorTable(FColorTable);
}

// A surface that is not reported lost counts as drawable. Otherwise one Restore is tried, and
// afterwards both surfaces must report DD_OK.
bool TCustomDXDraw::CanDraw() {
  if (!FInitialized || FUpdating || !ISurface(FPrimary) || !ISurface(FSurface)) return false;
  if (ISurface(FPrimary)->IsLost() != DDERR_SURFACELOST &&
      ISurface(FSurface)->IsLost() != DDERR_SURFACELOST)
    return true;
  Restore();
  return ISurface(FPrimary)->IsLost() == DD_OK && ISurface(FSurface)->IsLost() == DD_OK;
}

// SkipNextFlip is cleared whether or not the flip happened, so it holds back at most one flip.
void TCustomDXDraw::Flip() {
  if (FInitialized && !FUpdating && CanDraw() && !SkipNextFlip) FDXDrawDriver->Flip();
  SkipNextFlip = false;
}

// ---- Back-surface size ----

Integer TCustomDXDraw::SurfaceWidth() const {
  // The live back surface's size takes precedence; without a surface, the stored size stands.
  return ISurface(FSurface) ? FSurface->Width() : FSurfaceWidth;
}

Integer TCustomDXDraw::SurfaceHeight() const {
  return ISurface(FSurface) ? FSurface->Height() : FSurfaceHeight;
}

// During loading the value is only stored; otherwise the surface is resized and keeps its other
// side.
void TCustomDXDraw::SetSurfaceWidth(Integer Value) {
  if (Loading())
    FSurfaceWidth = Value;
  else
    SetSize(Value, SurfaceHeight());
}

void TCustomDXDraw::SetSurfaceHeight(Integer Value) {
  if (Loading())
    FSurfaceHeight = Value;
  else
    SetSize(SurfaceWidth(), Value);
}

// Does nothing for an unchanged size or during set-up. On a live display the driver resizes: a
// false return skips the notification, and an exception finalises the display before passing on.
// Otherwise the size is only stored. Listeners hear ncSetSurfaceSize after either kind of change.
void TCustomDXDraw::SetSize(Integer AWidth, Integer AHeight) {
  if ((AWidth == SurfaceWidth() && AHeight == SurfaceHeight()) || FUpdating) return;
  if (FInitialized) {
    try {
      if (!FDXDrawDriver->SetSize(AWidth, AHeight)) return;
    } catch (...) {
      Finalize();
      throw;
    }
  } else {
    FSurfaceWidth = AWidth;
    FSurfaceHeight = AHeight;
  }
  BroadcastNotify(ncSetSurfaceSize);
}

// Switching AutoSize on matches the surface to the control's current size at once.
void TCustomDXDraw::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (FAutoSize) SetSize(Width(), Height());
}

// With AutoSize, the surface follows every bounds change except during set-up.
void TCustomDXDraw::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FAutoSize && !FUpdating) SetSize(Width(), Height());
}

// ---- Palette, cooperation, driver ----

void TCustomDXDraw::SetColorTable(const TColorTable& Table) {
  // Needs a live display with a palette; all 256 entries are written, and doAllowPalette256 is
  // passed to the conversion.
  if (!FInitialized || !FPalette) return;
  TPaletteEntryTable entries;
  ColorTableToPaletteEntries(Table, FEffectiveOptions.Contains(doAllowPalette256), entries);
  FPalette->SetEntries(0, 256, entries.data());
}

// Cooperation is set on the form's window when the control sits on one, and on its own window
// otherwise. Full screen adds exclusive mode and Mode X, plus the flags of the two options; the
// result goes to SetDXResult.
void TCustomDXDraw::SetCooperativeLevel() {
  HWND window = FForm ? FForm->Handle() : Handle();
  DWORD flags = DDSCL_NORMAL;
  if (FEffectiveOptions.Contains(doFullScreen)) {
    flags = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;
    if (FEffectiveOptions.Contains(doNoWindowChange)) flags |= DDSCL_NOWINDOWCHANGES;
    if (FEffectiveOptions.Contains(doAllowReboot)) flags |= DDSCL_ALLOWREBOOT;
  }
  FDDraw->SetDXResult(FDDraw->IDDraw()->SetCooperativeLevel(window, flags));
}

// A readable GUID is copied into FDriverGUID, so FDriver does not keep pointing at the caller's
// storage.
void TCustomDXDraw::SetDriver(const GUID* Value) {
  if (Value && !IsBadHugeReadPtr(Value, sizeof(GUID))) {
    FDriverGUID = *Value;
    FDriver = &FDriverGUID;
  } else {
    // Nil stays nil: the primary display driver.
    FDriver = const_cast<GUID*>(Value);
  }
}

// Only a foreground palette change restores the display and reports it as handled.
bool TCustomDXDraw::PaletteChanged(bool Foreground) {
  if (!Foreground) return false;
  Restore();
  return true;
}

// ---- The form's messages ----

void TCustomDXDraw::SetParent(TWinControl* AParent) {
  // The hook moves with every reparenting: the old one is dropped, and the nearest ancestor form,
  // if there is one, gets a new hook; at design time none is made.
  TCustomControl::SetParent(AParent);
  FForm = nullptr;
  FreeAndNil(FSubClass);
  if (ComponentState().Contains(csDesigning)) return;
  for (TWinControl* parent = Parent(); parent; parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TCustomForm*>(parent)) {
      FForm = form;
      FSubClass = new TControlSubClass(form, MakeEvent<&TCustomDXDraw::FormWndProc>(this));
      return;
    }
  }
}

// Only a full-screen flipping display is switched back to the GDI surface.
void TCustomDXDraw::FlipToGDISurface() {
  if (FInitialized && FEffectiveOptions.Contains(doFullScreen) && FEffectiveOptions.Contains(doFlip))
    FDDraw->IDDraw()->FlipToGDISurface();
}

// The first showing initialises once when AutoInitialize is set, and returns after passing the
// message on so it is not passed twice. Deactivating the form or opening a menu flips to GDI, and
// moving or sizing tears the display down and rebuilds it when done.
void TCustomDXDraw::FormWndProc(TMessage& Message, TWndMethod DefWindowProc) {
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED: {
      DefWindowProc(Message);
      const auto* position = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
      if (position && (position->flags & SWP_SHOWWINDOW) && FAutoInitialize && !FInitializeCalled)
        Initialize();
      return;
    }
    case WM_ACTIVATE:
      if (LOWORD(Message.WParam) == WA_INACTIVE) FlipToGDISurface();
      break;
    case WM_INITMENU:
      FlipToGDISurface();
      break;
    case WM_DESTROY:
      Finalize();
      break;
    case WM_ENTERSIZEMOVE:
      if (!ComponentState().Contains(csLoading)) Finalize();
      break;
    case WM_EXITSIZEMOVE:
      if (!ComponentState().Contains(csLoading)) Initialize();
      break;
    default:
      break;
  }
  DefWindowProc(Message);
}

// Ignored before initialisation and during set-up.
void TCustomDXDraw::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  if (Message.Msg != WM_CREATE || !FInitialized || FUpdating) return;
  // The control has a new window: the clipper and DirectDraw must follow it.
  if (FClipper) FClipper->SetHandle(Handle());
  SetCooperativeLevel();
}

// Once streaming ends, AutoSize takes the control's size for the surface, and listeners hear the
// resulting size.
void TCustomDXDraw::Loaded() {
  TCustomControl::Loaded();
  if (FAutoSize) {
    FSurfaceWidth = Width();
    FSurfaceHeight = Height();
  }
  BroadcastNotify(ncSetSurfaceSize);
  // On a form the first showing initialises; without one this raises "Form not found".
  if (FAutoInitialize && !ComponentState().Contains(csDesigning) && !FSubClass) Initialize();
}

// The designer shows a placeholder; at run time, painting shows the current frame.
void TCustomDXDraw::Paint() {
  TCustomControl::Paint();
  if (ComponentState().Contains(csDesigning))
    PaintDesignPlaceholder();
  else
    PaintFrame();
}

// A dashed frame with both diagonals and the class name centred, drawn in the designer.
void TCustomDXDraw::PaintDesignPlaceholder() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetStyle(psDash);
  canvas->Rectangle(0, 0, Width(), Height());
  canvas->Pen()->SetColor(clGray);
  canvas->Pen()->SetStyle(psSolid);
  canvas->MoveTo(0, 0);
  canvas->LineTo(Width(), Height());
  canvas->MoveTo(0, Height());
  canvas->LineTo(Width(), 0);
  const std::string caption = Format("(%s)", {ClassName()});
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clBtnFace);
  const TSize extent = canvas->TextExtent(caption);
  canvas->TextOut((Width() - extent.cx) / 2, (Height() - extent.cy) / 2, caption);
}

void TCustomDXDraw::PaintFrame() {
  {
    // Painting must not wait for the vertical blank.
    const bool waitVBlank = FEffectiveOptions.Contains(doWaitVBlank);
    FEffectiveOptions.Exclude(doWaitVBlank);
    // The guard puts doWaitVBlank back even if Flip raises.
    const ScopeExit restore([this, waitVBlank] {
      if (waitVBlank) FEffectiveOptions.Include(doWaitVBlank);
    });
    Flip();
  }
  // When the back surface lives in video memory, the parent is asked to repaint as well.
  if (Parent() && FInitialized && (FSurface->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY))
    Parent()->Invalidate();
}

// ---- TDXDraw ----

const TClassInfo& TDXDraw::StaticClassInfo() {
  // Lists each property and event TDXDraw exposes by name with its getter and setter, plus a
  // default or a stored test where one is given; SurfaceWidth and SurfaceHeight go through the
  // size methods above.
  static const TClassInfo info = DefineClass<TDXDraw>({
      Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
      Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop}.Bits()),
      Property("AutoInitialize", &TCustomDXDraw::AutoInitialize, &TCustomDXDraw::SetAutoInitialize)
          .Default(true),
      Property("AutoSize", &TCustomDXDraw::AutoSize, &TCustomDXDraw::SetAutoSize).Default(true),
      Property("Color", ColorTypeInfo(), &TControl::Color, &TControl::SetColor),
      Property("Constraints", &TControl::Constraints, &TControl::SetConstraints),
      Property("Display", &TCustomDXDraw::Display, &TCustomDXDraw::SetDisplay),
      Property("DragCursor", CursorTypeInfo(), &TControl::DragCursor, &TControl::SetDragCursor).Default(crDrag),
      Property("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual),
      Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true),
      Property("Options", &TCustomDXDraw::Options, &TCustomDXDraw::SetOptions),
      Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true),
      Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu),
      Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Stored(&TControl::IsShowHintStored),
      Property("SurfaceHeight", &TCustomDXDraw::SurfaceHeight, &TCustomDXDraw::SetSurfaceHeight)
          .Default(480),
      Property("SurfaceWidth", &TCustomDXDraw::SurfaceWidth, &TCustomDXDraw::SetSurfaceWidth)
          .Default(640),
      Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1),
      Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false),
      Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true),
      Property("OnClick", &TControl::OnClick, &TControl::OnClick),
      Property("OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick),
      Property("OnDragDrop", &TControl::OnDragDrop, &TControl::OnDragDrop),
      Property("OnDragOver", &TControl::OnDragOver, &TControl::OnDragOver),
      Property("OnEndDrag", &TControl::OnEndDrag, &TControl::OnEndDrag),
      Property("OnEnter", &TWinControl::OnEnter, &TWinControl::OnEnter),
      Property("OnExit", &TWinControl::OnExit, &TWinControl::OnExit),
      Property("OnFinalize", &TCustomDXDraw::OnFinalize, &TCustomDXDraw::OnFinalize),
      Property("OnFinalizeSurface", &TCustomDXDraw::OnFinalizeSurface, &TCustomDXDraw::OnFinalizeSurface),
      Property("OnInitialize", &TCustomDXDraw::OnInitialize, &TCustomDXDraw::OnInitialize),
      Property("OnInitializeSurface", &TCustomDXDraw::OnInitializeSurface,
               &TCustomDXDraw::OnInitializeSurface),
      Property("OnInitializing", &TCustomDXDraw::OnInitializing, &TCustomDXDraw::OnInitializing),
      Property("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown),
      Property("OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress),
      Property("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp),
      Property("OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown),
      Property("OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove),
      Property("OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp),
      Property("OnResize", &TControl::OnResize, &TControl::OnResize),
      Property("OnRestoreSurface", &TCustomDXDraw::OnRestoreSurface, &TCustomDXDraw::OnRestoreSurface),
      Property("OnStartDrag", &TControl::OnStartDrag, &TControl::OnStartDrag),
  });
  return info;
}
