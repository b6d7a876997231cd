/*
 * Keeps lists of pictures, each cut into patterns of equal size that live on DirectDraw surfaces
 * of one display. The image-list component listens to that display and passes its initialize,
 * finalize and restore notices to its collection, which passes them to every item. An item's
 * Initialize only records that its collection is bound; Restore makes the surfaces from the
 * picture and cuts the patterns, either on one surface for the whole picture (system memory) or on
 * blocks of about kMaxBlockSide pixels (video memory). Drawing picks a pattern and blits it, or
 * hands it to the sprite renderer of a display that requests 3D. Collections are read and written
 * as component resources through a component that wraps the list.
 */
#include "display/ImageList.h"

#include <algorithm>
#include <memory>

#include "display/D2D.h"
#include "dxbase/DXConsts.h"
#include "dxbase/ScopeExit.h"
#include "platform/kernel/FinalCast.h"
#include "runtime/ComponentStream.h"
#include "runtime/TypInfo.h"

namespace {

// Video-memory surfaces are cut into blocks about this many pixels wide and tall, which every
// driver accepts.
constexpr Int64 kMaxBlockSide = 2048;

// The number of whole pattern steps of Step pixels (a pattern and its gap) in a picture Side
// pixels long: the last pattern needs no trailing gap. A gap longer than the pattern makes the
// step negative, and the division then counts steps backwards past the picture's first edge, as
// many as the stored sizes ask for; only the first pattern lies inside the picture, and only if
// it fits.
Int64 StepCount(Int64 Side, Int64 Skip, Int64 Step) {
  // Example: a picture 100 wide with patterns 30 wide and gaps of 5 has Step 35, so (100 + 5) / 35
  // gives 3 patterns, at 0, 35 and 70, and the last one ends exactly at 100.
  const Int64 steps = (Side + Skip) / Step;
  const Int64 length = Step - Skip;
  // With a positive step the quotient stands; otherwise it is capped at one, or at zero when a
  // single pattern is longer than the picture.
  return Step > 0 ? steps : std::min<Int64>(steps, length <= Side ? 1 : 0);
}

}  // namespace

// ---- TPictureCollectionItemPattern ----

const TClassInfo& TPictureCollectionItemPattern::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TPictureCollectionItemPattern>();
  return info;
}

// ---- TPictureCollectionItem ----

const TClassInfo& TPictureCollectionItem::StaticClassInfo() {
  // Only these settings are streamed; the pattern collection is not among them, since Restore cuts
  // it anew from the sizes and gaps.
  static const TClassInfo info = DefineClass<TPictureCollectionItem>({
      Property("PatternHeight", &TPictureCollectionItem::PatternHeight, &TPictureCollectionItem::SetPatternHeight),
      Property("PatternWidth", &TPictureCollectionItem::PatternWidth, &TPictureCollectionItem::SetPatternWidth),
      Property("Picture", &TPictureCollectionItem::Picture, &TPictureCollectionItem::SetPicture),
      Property("SkipHeight", &TPictureCollectionItem::SkipHeight, &TPictureCollectionItem::SetSkipHeight).Default(0),
      Property("SkipWidth", &TPictureCollectionItem::SkipWidth, &TPictureCollectionItem::SetSkipWidth).Default(0),
      Property("SystemMemory", &TPictureCollectionItem::SystemMemory, &TPictureCollectionItem::SetSystemMemory),
      Property("Transparent", &TPictureCollectionItem::Transparent, &TPictureCollectionItem::SetTransparent),
      Property("TransparentColor", ColorTypeInfo(), &TPictureCollectionItem::TransparentColor,
               &TPictureCollectionItem::SetTransparentColor),
  });
  return info;
}

// The item owns its picture and its pattern collection, and deletes both in its destructor.
TPictureCollectionItem::TPictureCollectionItem(TCollection* Collection)
    : THashCollectionItem(Collection),
      FPicture(new TPicture()),
      FPatterns(new TCollection(&TPictureCollectionItemPattern::StaticClassInfo())) {}

TPictureCollectionItem::~TPictureCollectionItem() {
  // Finalize must come first: through ClearSurface it empties FPatterns and frees the surfaces, so
  // FPatterns must still exist at that point.
  Finalize();
  delete FPicture;
  delete FPatterns;
}

void TPictureCollectionItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TPictureCollectionItem*>(Source);
  if (source == nullptr) {
    THashCollectionItem::Assign(Source);
    return;
  }
  // Finalize clears the flag, so the old state is saved first to decide whether the copied
  // settings are cut anew.
  const bool wasInitialized = FInitialized;
  Finalize();
  FPatternHeight = source->FPatternHeight;
  FPatternWidth = source->FPatternWidth;
  FSkipHeight = source->FSkipHeight;
  FSkipWidth = source->FSkipWidth;
  FSystemMemory = source->FSystemMemory;
  FTransparent = source->FTransparent;
  FTransparentColor = source->FTransparentColor;
  FPicture->Assign(source->FPicture);
  // Restore binds the item again through its collection, since Finalize left it unbound.
  if (wasInitialized) Restore();
}

TPictureCollection* TPictureCollectionItem::PictureCollection() const {
  return FinalCast<TPictureCollection>(Collection());
}

TCustomDXDraw* TPictureCollectionItem::DXDraw() const {
  TPictureCollection* collection = PictureCollection();
  return collection ? collection->DXDraw() : nullptr;
}

// Nil unless the display's options contain do3D; the drawing methods use this to send sprites to
// the sprite renderer.
TCustomDXDraw* TPictureCollectionItem::DisplayRequesting3D() const {
  TCustomDXDraw* display = DXDraw();
  return display && display->Options().Contains(do3D) ? display : nullptr;
}

TD2D* TPictureCollectionItem::SpriteRenderer() const {
  TCustomDXDraw* display = DisplayRequesting3D();
  return display ? display->D2D() : nullptr;
}

void TPictureCollectionItem::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

Integer TPictureCollectionItem::Width() const {
  // A pattern width of 0 or less takes the whole picture's width, so an item with no pattern sizes
  // is a single pattern.
  return FPatternWidth > 0 ? FPatternWidth : FPicture->Width();
}

Integer TPictureCollectionItem::Height() const {
  return FPatternHeight > 0 ? FPatternHeight : FPicture->Height();
}

TPictureCollectionItemPattern* TPictureCollectionItem::Patterns(Integer Index) const {
  return static_cast<TPictureCollectionItemPattern*>(FPatterns->Items(Index));
}

TRect TPictureCollectionItem::GetPatternRect(Integer Index) const {
  // An index out of range gives an empty rectangle rather than raising.
  if (Index < 0 || Index >= PatternCount()) return Rect(0, 0, 0, 0);
  return Patterns(Index)->Rect();
}

void TPictureCollectionItem::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  // Each surface gets the colour converted to its own pixel format through ColorMatch.
  for (TDirectDrawSurface* surface : FSurfaceList) {
    try {
      surface->SetTransparentColor(surface->ColorMatch(Value));
    } catch (const Exception&) {
      // One surface that cannot be keyed must not keep the others from their new key.
    }
  }
}

// ---- Binding and surfaces ----

void TPictureCollectionItem::Initialize() {
  // Surfaces from an earlier binding are freed here; new ones come only with Restore.
  Finalize();
  TPictureCollection* collection = PictureCollection();
  FInitialized = collection && collection->Initialized();
}

void TPictureCollectionItem::Finalize() {
  // The flag makes repeated calls harmless.
  if (!FInitialized) return;
  FInitialized = false;
  ClearSurface();
}

void TPictureCollectionItem::ClearSurface() {
  // The patterns go first because they point at the surfaces deleted next.
  FPatterns->Clear();
  for (TDirectDrawSurface* surface : FSurfaceList) delete surface;
  FSurfaceList.clear();
}

TDirectDrawSurface* TPictureCollectionItem::AddSurface(const TRect& Area) {
  // DXDraw() is only non-nil while the collection is bound; Restore calls this only after the item
  // is initialized. The surface joins FSurfaceList before it is loaded, so a load that raises
  // still leaves it to be freed by the next ClearSurface.
  auto* surface = new TDirectDrawSurface(DXDraw()->DDraw());
  FSurfaceList.push_back(surface);
  surface->SetSystemMemory(FSystemMemory);
  surface->LoadFromGraphicRect(FPicture->Graphic(), 0, 0, Area);
  // Keyed even when the item is opaque: Transparent only decides whether drawing uses the key.
  surface->SetTransparentColor(surface->ColorMatch(FTransparentColor));
  return surface;
}

void TPictureCollectionItem::AddPattern(const TRect& Area, TDirectDrawSurface* Surface) {
  // A pattern does not own its surface; each surface is owned by FSurfaceList.
  auto* pattern = static_cast<TPictureCollectionItemPattern*>(FPatterns->Add());
  pattern->FRect = Area;
  pattern->FSurface = Surface;
}

void TPictureCollectionItem::Restore() {
  // Without a graphic nothing is cut and the surfaces already made stay as they are.
  if (FPicture->Graphic() == nullptr) return;
  if (!FInitialized) {
    TPictureCollection* collection = PictureCollection();
    if (collection && collection->Initialized()) Initialize();
    if (!FInitialized) return;
  }
  ClearSurface();
  const Integer pictureWidth = FPicture->Width();
  const Integer pictureHeight = FPicture->Height();
  // With no pattern sizes both sides equal the picture's, so the picture becomes one surface and
  // one pattern and the gaps are ignored.
  if (Width() == pictureWidth && Height() == pictureHeight) {
    const TRect whole = Rect(0, 0, pictureWidth, pictureHeight);
    AddPattern(whole, AddSurface(whole));
  } else if (FSystemMemory) {
    CutSystemMemory();
  } else if (!CutVideoMemory()) {
    // Nothing could be cut; the surfaces are already cleared, so the item is left with no
    // patterns.
    return;
  }
  // Textures were made from the old picture; the next draw makes them anew.
  if (TD2D* renderer = SpriteRenderer()) renderer->ClearTextures();
}

// One surface for the whole picture; the patterns lie on it where they lie in the picture.
void TPictureCollectionItem::CutSystemMemory() {
  // The whole-picture surface is made before the step check, so a zero step still leaves a
  // surface, only without patterns.
  TDirectDrawSurface* surface = AddSurface(Rect(0, 0, FPicture->Width(), FPicture->Height()));
  const Int64 stepX = Int64{Width()} + FSkipWidth;
  const Int64 stepY = Int64{Height()} + FSkipHeight;
  // A gap that cancels the pattern leaves no step to divide by.
  if (stepX == 0 || stepY == 0) return;
  // Example: a 100 x 64 picture with 32 x 32 patterns and no gaps gives 3 columns and 2 rows, so 6
  // patterns; the last 4 pixel columns are not used.
  const Int64 rows = StepCount(FPicture->Height(), FSkipHeight, stepY);
  const Int64 columns = StepCount(FPicture->Width(), FSkipWidth, stepX);
  // Patterns are added row by row, so pattern index = row * columns + column.
  for (Int64 row = 0; row < rows; ++row)
    for (Int64 column = 0; column < columns; ++column)
      AddPattern(Bounds(static_cast<Integer>(column * stepX), static_cast<Integer>(row * stepY), Width(), Height()),
                 surface);
}

// Blocks of whole pattern steps, each the smallest such block that reaches kMaxBlockSide (or the
// whole picture when that is smaller), so that no surface is much larger than a driver takes.
// False when the picture holds no whole pattern step, so nothing was cut.
bool TPictureCollectionItem::CutVideoMemory() {
  const Int64 pictureWidth = FPicture->Width();
  const Int64 pictureHeight = FPicture->Height();
  const Int64 stepX = Int64{Width()} + FSkipWidth;
  const Int64 stepY = Int64{Height()} + FSkipHeight;
  // A negative step would make blocks of a negative size, which no surface can hold.
  if (stepX <= 0 || stepY <= 0) return false;
  const Int64 columns = StepCount(pictureWidth, FSkipWidth, stepX);
  const Int64 rows = StepCount(pictureHeight, FSkipHeight, stepY);
  // Example: patterns 100 wide with gaps of 10 on a picture 5000 wide give 45 columns; ceil(2048 /
  // 110) = 19 steps, so each block is 2090 wide and holds 19 pattern steps.
  const Int64 blockWidth = std::min((kMaxBlockSide + stepX - 1) / stepX, columns) * stepX;
  const Int64 blockHeight = std::min((kMaxBlockSide + stepY - 1) / stepY, rows) * stepY;
  // A picture smaller than one pattern step gives 0 rows or columns, and so blocks of no size.
  if (blockWidth <= 0 || blockHeight <= 0) return false;

  // Rounded up so that the blocks cover the whole picture; with the example above, 3 blocks
  // across.
  const Int64 blocksAcross = (pictureWidth + blockWidth - 1) / blockWidth;
  const Int64 blocksDown = (pictureHeight + blockHeight - 1) / blockHeight;
  std::vector<TDirectDrawSurface*> blocks;
  for (Int64 by = 0; by < blocksDown; ++by) {
    for (Int64 bx = 0; bx < blocksAcross; ++bx) {
      const Int64 left = bx * blockWidth;
      const Int64 top = by * blockHeight;
      // The last block in a row or column is trimmed to what is left of the picture: 5000 - 4180 =
      // 820 in the example.
      Int64 width = std::min(blockWidth, std::max<Int64>(pictureWidth - left, 0));
      Int64 height = std::min(blockHeight, std::max<Int64>(pictureHeight - top, 0));
      if (width == 0) width = blockWidth;
      if (height == 0) height = blockHeight;
      blocks.push_back(AddSurface(Bounds(static_cast<Integer>(left), static_cast<Integer>(top),
                                         static_cast<Integer>(width), static_cast<Integer>(height))));
    }
  }
  for (Int64 row = 0; row < rows; ++row) {
    for (Int64 column = 0; column < columns; ++column) {
      const Int64 x = column * stepX;
      const Int64 y = row * stepY;
      // Since a block is a whole number of steps, a pattern starts at x % blockWidth inside its
      // block; the block index is row-major, matching the order in which the blocks were pushed
      // above. In the example, column 19 starts at 2090, so it lands in block 1 at 0.
      AddPattern(Bounds(static_cast<Integer>(x % blockWidth), static_cast<Integer>(y % blockHeight), Width(), Height()),
                 blocks[static_cast<size_t>(x / blockWidth + (y / blockHeight) * blocksAcross)]);
    }
  }
  return true;
}

// ---- Drawing ----

TPictureCollectionItemPattern* TPictureCollectionItem::DrawablePattern(Integer Index) const {
  // Nil for an unbound item or a bad index, so the draw calls then do nothing.
  if (!FInitialized || Index < 0 || Index >= PatternCount()) return nullptr;
  return Patterns(Index);
}

// A display that requests 3D takes sprites only on its back surface, where its sprite renderer
// draws them as textured quads; other surfaces get nothing from such an item.
void TPictureCollectionItem::Draw(TDirectDrawSurface* Dest, Integer X, Integer Y, Integer PatternIndex) {
  TPictureCollectionItemPattern* pattern = DrawablePattern(PatternIndex);
  if (pattern == nullptr || Dest == nullptr) return;
  if (TCustomDXDraw* display = DisplayRequesting3D()) {
    if (display->D2D() && Dest == display->Surface())
      display->D2D()->RenderItem(this, Bounds(X, Y, Width(), Height()), PatternIndex);
    return;
  }
  // Dest clips the pattern to both surfaces and uses the source colour key only when FTransparent
  // is set.
  Dest->Draw(X, Y, pattern->Rect(), pattern->Surface(), FTransparent);
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface* Dest, Integer X, Integer Y, Integer Width,
                                        Integer Height, Integer PatternIndex, double CenterX, double CenterY,
                                        Single Angle) {
  TPictureCollectionItemPattern* pattern = DrawablePattern(PatternIndex);
  if (pattern == nullptr || Dest == nullptr) return;
  if (TCustomDXDraw* display = DisplayRequesting3D()) {
    if (display->D2D() && Dest == display->Surface())
      display->D2D()->RenderItemRotate(this, X, Y, Width, Height, PatternIndex, CenterX, CenterY, Angle);
    return;
  }
  // Width and Height here are the parameters, the drawn size, not the item's pattern size.
  Dest->DrawRotate(X, Y, Width, Height, pattern->Rect(), pattern->Surface(), CenterX, CenterY, FTransparent,
                   Angle);
}

// ---- TPictureCollection ----

const TClassInfo& TPictureCollection::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TPictureCollection>();
  return info;
}

TPictureCollection::TPictureCollection(TPersistent* AOwner)
    : THashCollection(&TPictureCollectionItem::StaticClassInfo()), FOwner(AOwner) {}

TPictureCollection::~TPictureCollection() {
  Finalize();
  // The items go while they can still see the collection they belong to.
  Clear();
}

// Bound only to a display that is itself initialized.
bool TPictureCollection::Initialized() const { return FDXDraw && FDXDraw->Initialized(); }

void TPictureCollection::Initialize(TCustomDXDraw* ADXDraw) {
  Finalize();
  FDXDraw = ADXDraw;
  // The display stays recorded even when this raises, but Initialized() stays false and no item
  // has been bound.
  if (!Initialized()) throw EPictureCollectionError(Format(MsgCannotBeInitialized, {ClassName()}));
  // Items only take their bound flag here; their patterns come with Restore.
  for (Integer i = 0; i < Count(); ++i) Items(i)->Initialize();
}

void TPictureCollection::Finalize() {
  // The scope guard clears the display once the items are finalized.
  const ScopeExit unbound([this] { FDXDraw = nullptr; });
  for (Integer i = 0; i < Count(); ++i) Items(i)->Finalize();
}

void TPictureCollection::Restore() {
  for (Integer i = 0; i < Count(); ++i) Items(i)->Restore();
}

void TPictureCollection::DefineProperties(TFiler& Filer) {
  THashCollection::DefineProperties(Filer);
  // The table is stored as raw bytes, exactly its size in both directions.
  Filer.DefineBinaryProperty(
      "ColorTable",
      [this](TStream& Stream) { Stream.ReadBuffer(FColorTable.data(), sizeof FColorTable); },
      [this](TStream& Stream) { Stream.WriteBuffer(FColorTable.data(), sizeof FColorTable); }, true);
}

void TPictureCollection::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TPictureCollection::LoadFromStream(TStream& Stream) {
  // Items from before are gone even if the read then fails.
  Clear();
  const auto reader = std::make_unique<TPictureCollectionComponent>(nullptr);
  reader->SetList(this);
  ReadComponentRes(Stream, reader.get());
  if (Initialized()) {
    // Passing FDXDraw works because the argument is copied before Initialize's own Finalize clears
    // the member; the items are then bound and cut anew.
    Initialize(FDXDraw);
    Restore();
  }
}

void TPictureCollection::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TPictureCollection::SaveToStream(TStream& Stream) {
  const auto writer = std::make_unique<TPictureCollectionComponent>(nullptr);
  writer->SetList(this);
  // The stream is written under the wrapping component's class name, which is the name the
  // reader's component stream sees.
  WriteComponentRes(Stream, writer->ClassName(), writer.get());
}

// ---- TPictureCollectionComponent ----

const TClassInfo& TPictureCollectionComponent::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TPictureCollectionComponent>({
      Property("List", &TPictureCollectionComponent::List, &TPictureCollectionComponent::SetList),
  });
  return info;
}

// ---- TCustomDXImageList / TDXImageList ----

const TClassInfo& TCustomDXImageList::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TCustomDXImageList>();
  return info;
}

const TClassInfo& TDXImageList::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TDXImageList>({
      Property("DXDraw", &TCustomDXImageList::DXDraw, &TCustomDXImageList::SetDXDraw),
      Property("Items", &TCustomDXImageList::Items, &TCustomDXImageList::SetItems),
  });
  return info;
}

namespace {
// Forms store their image lists by class name.
[[maybe_unused]] const bool kImageListRegistered = (RegisterClass(&TDXImageList::StaticClassInfo()), true);
}  // namespace

TCustomDXImageList::TCustomDXImageList(TComponent* AOwner)
    : TComponent(AOwner), FItems(new TPictureCollection(this)) {}

TCustomDXImageList::~TCustomDXImageList() {
  // The listener goes before the items, so no notice reaches a deleted collection.
  SetDXDraw(nullptr);
  delete FItems;
}

void TCustomDXImageList::SetDXDraw(TCustomDXDraw* Value) {
  // The listener is taken off the old display first, so no notices arrive from a display the list
  // no longer uses; setting the same display removes the listener and adds it again.
  if (FDXDraw) FDXDraw->RemoveNotifyListener(Listener());
  FDXDraw = Value;
  if (FDXDraw) FDXDraw->AddNotifyListener(Listener());
}

void TCustomDXImageList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A display removed as a component unbinds the list just as its ncDestroying notice does.
  if (Operation == opRemove && AComponent == FDXDraw) SetDXDraw(nullptr);
}

void TCustomDXImageList::DXDrawNotifyEvent(TCustomDXDraw* Sender, TDisplayNotifyCode NotifyCode) {
  switch (NotifyCode) {
    case ncDestroying:
      SetDXDraw(nullptr);
      break;
    case ncInitialize:
      // This binds the items to Sender but leaves them without patterns; every item is cut when
      // ncRestore arrives.
      FItems->Initialize(Sender);
      break;
    case ncFinalize:
      FItems->Finalize();
      break;
    case ncRestore:
      FItems->Restore();
      break;
    default:
      break;
  }
}
