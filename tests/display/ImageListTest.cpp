/*
 * Tests for how a picture collection item cuts its picture into patterns, lays them on one or more
 * surfaces, draws them and follows its display's lifetime. Each test makes the display, usually
 * initialises it, adds items through AddItem, sets pattern sizes, gaps and the memory kind, then
 * calls Restore; pattern and surface counts are read only after that rebuild. PatternRect and
 * PatternSurface read back where each pattern lies. ImageListDrawTest paints a known two-pattern
 * picture onto a blue back surface, so any pixel that is still blue shows where nothing was drawn.
 */
#include "display/ImageList.h"

#include <utility>

#include "ImageListTestSupport.h"

namespace {

TRect PatternRect(TPictureCollectionItem* item, Integer index) { return item->GetPatternRect(index); }

// The index of the item's surface that pattern index lies on.
Integer PatternSurface(TPictureCollectionItem* item, Integer index) {
  // Matches by surface pointer; -1 means the pattern's surface is not among the item's own.
  for (Integer i = 0; i < item->SurfaceCount(); ++i)
    if (item->Surfaces(i) == item->Patterns(index)->Surface()) return i;
  return -1;
}

}  // namespace

// ---- Cutting pictures into patterns ----

TEST_F(ImageListTest, PatternsAreCutRowByRow) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(100, 40);
  item->SetPatternWidth(20);
  item->SetPatternHeight(20);
  item->Restore();

  // 100 by 40 in 20 by 20 patterns gives 5 across and 2 down, so index 5 opens the second row;
  // indices outside 0..9 give an empty rectangle rather than failing.
  ASSERT_EQ(item->PatternCount(), 10);
  EXPECT_EQ(PatternRect(item, 0), Rect(0, 0, 20, 20));
  EXPECT_EQ(PatternRect(item, 1), Rect(20, 0, 40, 20));
  EXPECT_EQ(PatternRect(item, 5), Rect(0, 20, 20, 40));
  EXPECT_EQ(PatternRect(item, 9), Rect(80, 20, 100, 40));
  EXPECT_EQ(PatternRect(item, 10), Rect(0, 0, 0, 0));
  EXPECT_EQ(PatternRect(item, -1), Rect(0, 0, 0, 0));
  ASSERT_EQ(item->SurfaceCount(), 1);
  EXPECT_EQ(item->Surfaces(0)->Width(), 100);
  EXPECT_EQ(item->Surfaces(0)->Height(), 40);
}

// 64 wide with 20-wide patterns and a gap of 2 steps by 22, so (64 + 2) div 22 = 3; the last
// pattern ends at 64 exactly, with no gap needed after it.
TEST_F(ImageListTest, GapsBetweenPatternsAreSkippedWithoutATrailingOne) {
  MakeDisplay();
  dx->Initialize();
  // Video and system memory must cut the same rectangles.
  for (bool systemMemory : {false, true}) {
    TPictureCollectionItem* item = AddItem(64, 10);
    item->SetPatternWidth(20);
    item->SetSkipWidth(2);
    item->SetSystemMemory(systemMemory);
    item->Restore();
    ASSERT_EQ(item->PatternCount(), 3) << "system memory " << systemMemory;
    EXPECT_EQ(PatternRect(item, 0), Rect(0, 0, 20, 10));
    EXPECT_EQ(PatternRect(item, 1), Rect(22, 0, 42, 10));
    EXPECT_EQ(PatternRect(item, 2), Rect(44, 0, 64, 10));
    EXPECT_EQ(item->SurfaceCount(), 1);
  }
}

TEST_F(ImageListTest, WithoutPatternSizesThePatternIsTheWholePicture) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(30, 17);
  item->Restore();
  ASSERT_EQ(item->PatternCount(), 1);
  EXPECT_EQ(PatternRect(item, 0), Rect(0, 0, 30, 17));
  ASSERT_EQ(item->SurfaceCount(), 1);
  EXPECT_EQ(item->Width(), 30);
  EXPECT_EQ(item->Height(), 17);
}

TEST_F(ImageListTest, WidePicturesInVideoMemoryAreSplitIntoBlocksOfWholePatterns) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(4000, 4);
  item->SetPatternWidth(100);
  item->Restore();

  // Blocks grow by whole patterns until they reach 2048: 20 patterns make only 2000, so the first
  // block takes 21 (2100) and the second the other 19 (1900).
  ASSERT_EQ(item->SurfaceCount(), 2);
  EXPECT_EQ(item->Surfaces(0)->Width(), 2100);
  EXPECT_EQ(item->Surfaces(1)->Width(), 1900);
  ASSERT_EQ(item->PatternCount(), 40);
  EXPECT_EQ(PatternRect(item, 20), Rect(2000, 0, 2100, 4));
  EXPECT_EQ(PatternSurface(item, 20), 0);
  // Rectangles are relative to their own surface, so pattern 21 starts again at x = 0 on surface
  // 1.
  EXPECT_EQ(PatternRect(item, 21), Rect(0, 0, 100, 4));
  EXPECT_EQ(PatternSurface(item, 21), 1);
  EXPECT_EQ(PatternRect(item, 39), Rect(1800, 0, 1900, 4));
  EXPECT_EQ(PatternSurface(item, 39), 1);
}

TEST_F(ImageListTest, TallPicturesAreSplitDownwardsToo) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(20, 2500);
  item->SetPatternWidth(10);
  item->SetPatternHeight(500);
  item->Restore();
  // Blocks of 5 rows (2500 reaches 2048): one block down, two patterns across.
  ASSERT_EQ(item->SurfaceCount(), 1);
  // 2 across and 5 down, all in the single block.
  EXPECT_EQ(item->PatternCount(), 10);

  TPictureCollectionItem* taller = AddItem(10, 4200);
  taller->SetPatternHeight(700);
  taller->Restore();
  // Three rows make 2100; the second block holds the other three.
  ASSERT_EQ(taller->SurfaceCount(), 2);
  EXPECT_EQ(taller->Surfaces(1)->Height(), 2100);
  EXPECT_EQ(PatternRect(taller, 3), Rect(0, 0, 10, 700));
  EXPECT_EQ(PatternSurface(taller, 3), 1);
}

// A 20-wide pattern does not fit a picture 10 wide: video memory then builds no surface at all,
// while system memory still keeps its one surface.
TEST_F(ImageListTest, APatternLargerThanThePictureGivesNoPatterns) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* video = AddItem(10, 10);
  video->SetPatternWidth(20);
  video->Restore();
  EXPECT_EQ(video->PatternCount(), 0);
  EXPECT_EQ(video->SurfaceCount(), 0);

  TPictureCollectionItem* system = AddItem(10, 10);
  system->SetPatternWidth(20);
  system->SetSystemMemory(true);
  system->Restore();
  EXPECT_EQ(system->PatternCount(), 0);
  EXPECT_EQ(system->SurfaceCount(), 1);
}

// With no pattern width the pattern is the whole 10-pixel width, so a gap of -10 makes a step of 0
// and nothing is cut, whichever memory is used.
TEST_F(ImageListTest, GapsThatSwallowThePatternsCutNothing) {
  MakeDisplay();
  dx->Initialize();
  for (bool systemMemory : {false, true}) {
    TPictureCollectionItem* item = AddItem(10, 20);
    item->SetPatternHeight(5);
    item->SetSkipWidth(-10);
    item->SetSystemMemory(systemMemory);
    item->Restore();
    EXPECT_EQ(item->PatternCount(), 0);
  }
}

TEST_F(ImageListTest, InSystemMemoryAGapLongerThanThePatternStillCutsWholeSteps) {
  MakeDisplay();
  dx->Initialize();
  // A step of -5 across a picture 10 wide: (10 - 15) div -5 = one column, at x = 0.
  TPictureCollectionItem* system = AddItem(10, 20);
  system->SetPatternHeight(5);
  system->SetSkipWidth(-15);
  system->SetSystemMemory(true);
  system->Restore();
  // One column of 20 / 5 = 4 rows.
  ASSERT_EQ(system->PatternCount(), 4);
  for (Integer row = 0; row < 4; ++row)
    EXPECT_EQ(PatternRect(system, row), Bounds(0, 5 * row, 10, 5)) << row;
  EXPECT_EQ(system->SurfaceCount(), 1);

  // Steps going backwards leave the picture after the first pattern, and here even that one is
  // larger than the picture: however many steps the sizes ask for, nothing is cut, and quickly.
  for (const auto& [length, skip] :
       {std::pair{30, -40}, {10'000'000, -10'000'001}, {2'000'000'000, -2'000'000'001}}) {
    // Each pair gives a negative step (30 - 40 = -10, the others -1) and a pattern longer than the
    // 10-pixel picture; both directions are checked.
    TPictureCollectionItem* across = AddItem(10, 10);
    across->SetPatternWidth(length);
    across->SetSkipWidth(skip);
    across->SetSystemMemory(true);
    across->Restore();
    EXPECT_EQ(across->PatternCount(), 0) << length << " across";
    TPictureCollectionItem* down = AddItem(10, 10);
    down->SetPatternHeight(length);
    down->SetSkipHeight(skip);
    down->SetSystemMemory(true);
    down->Restore();
    EXPECT_EQ(down->PatternCount(), 0) << length << " down";
  }

  // Blocks of a negative width would hold no pattern.
  TPictureCollectionItem* video = AddItem(10, 20);
  video->SetPatternHeight(5);
  video->SetSkipWidth(-15);
  video->Restore();
  EXPECT_EQ(video->PatternCount(), 0);
  EXPECT_EQ(video->SurfaceCount(), 0);
}

// The same 4000-wide picture that video memory splits into two blocks stays on one surface here.
TEST_F(ImageListTest, SystemMemoryItemsHoldOneSystemMemorySurface) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(4000, 4);
  item->SetPatternWidth(100);
  item->SetSystemMemory(true);
  item->Restore();
  ASSERT_EQ(item->SurfaceCount(), 1);
  EXPECT_TRUE(item->Surfaces(0)->SystemMemory());
  EXPECT_EQ(item->Surfaces(0)->Width(), 4000);
  // Pattern 21 keeps its place in the whole picture, x = 2100, instead of restarting at 0 on a
  // second surface.
  EXPECT_EQ(PatternRect(item, 21), Rect(2100, 0, 2200, 4));
}

TEST_F(ImageListTest, AnEmptyPictureIsNeverRebuilt) {
  MakeDisplay();
  dx->Initialize();
  // Added without a picture, so Restore has nothing to cut and leaves the size at zero.
  TPictureCollectionItem* item = list->Items()->Add();
  item->Restore();
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_EQ(item->Width(), 0);
}

// ---- Drawing ----

class ImageListDrawTest : public ImageListTest {
 protected:
  // Two 2x2 patterns side by side: red with a fuchsia corner at (1, 1), then all green.
  void SetUp() override {
    // The display is initialised before the item is added, so Restore builds its surfaces at once.
    ImageListTest::SetUp();
    MakeDisplay();
    dx->Initialize();
    item = list->Items()->Add();
    TDIB dib;
    Paint(dib, 4, 2, [](Integer x, Integer y) {
      if (x >= 2) return clLime;
      return x == 1 && y == 1 ? clFuchsia : clRed;
    });
    item->Picture()->SetGraphic(&dib);
    item->SetPatternWidth(2);
    item->SetPatternHeight(2);
    // Set before Restore, so the surfaces are keyed on fuchsia from the start.
    item->SetTransparentColor(clFuchsia);
    item->Restore();
    back = dx->Surface();
    back->Fill(SurfaceValue(clBlue));
  }

  DWORD At(Integer x, Integer y) { return back->Pixels(x, y); }

  TPictureCollectionItem* item = nullptr;
  TDirectDrawSurface* back = nullptr;
};

// Pattern 0 at (10, 10) covers 10..11 both ways, and its fuchsia corner falls on (11, 11); (12,
// 10) is just past it.
TEST_F(ImageListDrawTest, DrawBlitsThePatternWithItsColourKey) {
  item->Draw(back, 10, 10, 0);
  item->Draw(back, 20, 10, 1);
  EXPECT_EQ(At(10, 10), SurfaceValue(clRed));
  EXPECT_EQ(At(11, 10), SurfaceValue(clRed));
  EXPECT_EQ(At(11, 11), SurfaceValue(clBlue)) << "the transparent colour must not be drawn";
  EXPECT_EQ(At(12, 10), SurfaceValue(clBlue));
  EXPECT_EQ(At(20, 10), SurfaceValue(clLime));
  EXPECT_EQ(At(21, 11), SurfaceValue(clLime));
  EXPECT_EQ(At(22, 11), SurfaceValue(clBlue));

  // With transparency off, the key colour is drawn like any other.
  item->SetTransparent(false);
  item->Draw(back, 30, 10, 0);
  EXPECT_EQ(At(31, 11), SurfaceValue(clFuchsia));
}

// No Restore follows, so the new key must reach the existing surfaces: red now stays blue and
// fuchsia is drawn.
TEST_F(ImageListDrawTest, ChangingTheTransparentColourRekeysTheSurfacesAtOnce) {
  item->SetTransparentColor(clRed);
  item->Draw(back, 10, 10, 0);
  EXPECT_EQ(At(10, 10), SurfaceValue(clBlue));
  EXPECT_EQ(At(11, 11), SurfaceValue(clFuchsia));
}

// There are only patterns 0 and 1, so -1 and 2 are out of range; a null target and a finalised
// item must also leave the area around (10, 10) untouched.
TEST_F(ImageListDrawTest, BadPatternIndicesAndUnboundItemsDrawNothing) {
  item->Draw(back, 10, 10, -1);
  item->Draw(back, 10, 10, 2);
  item->DrawRotate(back, 10, 10, 4, 4, 2, 0.5, 0.5, 0);
  item->Draw(nullptr, 10, 10, 0);
  item->Finalize();
  item->Draw(back, 10, 10, 0);
  item->DrawRotate(back, 10, 10, 4, 4, 0, 0.5, 0.5, 0);
  for (Integer y = 6; y < 16; ++y)
    for (Integer x = 6; x < 16; ++x) ASSERT_EQ(At(x, y), SurfaceValue(clBlue)) << x << "," << y;
}

// Each turned half-diagonal is 4 times the square root of 2, about 5.66: (44, 40) is 4 from the
// centre along an axis, so it is inside, while (36, 36) lies 8 away, (43, 43) 6 and (40, 47) 7 in
// summed offsets, so all three stay outside.
TEST_F(ImageListDrawTest, DrawRotateTurnsAndScalesThePatternAboutItsCentre) {
  TPictureCollectionItem* square = AddItem(4, 4, clRed);
  square->Restore();
  // Eight pixels wide, turned an eighth of a turn: a diamond standing on a corner. The unturned
  // square would cover 36..43 both ways.
  square->DrawRotate(back, 40, 40, 8, 8, 0, 0.5, 0.5, 32);
  EXPECT_EQ(At(40, 40), SurfaceValue(clRed));
  EXPECT_EQ(At(44, 40), SurfaceValue(clRed));
  EXPECT_EQ(At(40, 44), SurfaceValue(clRed));
  EXPECT_EQ(At(36, 36), SurfaceValue(clBlue));
  EXPECT_EQ(At(43, 43), SurfaceValue(clBlue));
  EXPECT_EQ(At(40, 47), SurfaceValue(clBlue));

  // The fuchsia corner of pattern 0 lands bottom-right, where the key keeps the background.
  item->DrawRotate(back, 80, 80, 20, 20, 0, 0.5, 0.5, 0);
  EXPECT_EQ(At(75, 75), SurfaceValue(clRed));
  EXPECT_EQ(At(85, 85), SurfaceValue(clBlue));
}

// The other surface is not the display's surface, so with do3D set neither Draw nor DrawRotate may
// touch it.
TEST_F(ImageListDrawTest, WithThreeDRequestedOnlyTheBackSurfaceIsDrawnOn) {
  dx->SetOptions(dx->Options() + TDXDrawOptions{do3D});
  TDirectDrawSurface other(dx->DDraw());
  other.SetSize(8, 8);
  other.Fill(SurfaceValue(clBlue));
  item->Draw(&other, 0, 0, 1);
  item->DrawRotate(&other, 4, 4, 8, 8, 1, 0.5, 0.5, 0);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) ASSERT_EQ(other.Pixels(x, y), SurfaceValue(clBlue)) << x << "," << y;
}

// ---- Following the display ----

TEST_F(ImageListTest, ItemsGetSurfacesWhenTheDisplayIsRestoredAndLoseThemOnFinalize) {
  // The item is added before the display is initialised, so it waits unbuilt.
  MakeDisplay();
  TPictureCollectionItem* item = AddItem(20, 10);
  item->SetPatternWidth(10);
  EXPECT_FALSE(list->Items()->Initialized());
  EXPECT_FALSE(item->Initialized());

  dx->Initialize();
  EXPECT_TRUE(list->Items()->Initialized());
  EXPECT_TRUE(item->Initialized());
  // 20 wide in 10-wide patterns.
  EXPECT_EQ(item->PatternCount(), 2);
  EXPECT_EQ(item->SurfaceCount(), 1);

  dx->Finalize();
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_EQ(list->Items()->DXDraw(), nullptr);
  EXPECT_EQ(list->DXDraw(), dx) << "the list keeps listening";

  // Initialising again rebuilds the item from its kept settings.
  dx->Initialize();
  EXPECT_EQ(item->PatternCount(), 2);
}

TEST_F(ImageListTest, LostSurfacesAreRebuiltWhenTheDisplayRestores) {
  MakeDisplay();
  TPictureCollectionItem* item = AddItem(2, 2, clRed);
  dx->Initialize();
  TestDDrawLoseAllSurfaces();
  ASSERT_EQ(ISurface(item->Surfaces(0))->IsLost(), DDERR_SURFACELOST);

  // CanDraw is what restores the display and rebuilds the lost item surfaces; the red draw at (3,
  // 3) shows that the picture was reloaded.
  ASSERT_TRUE(dx->CanDraw());
  ASSERT_EQ(item->SurfaceCount(), 1);
  EXPECT_EQ(ISurface(item->Surfaces(0))->IsLost(), DD_OK);
  dx->Surface()->Fill(0);
  item->Draw(dx->Surface(), 3, 3, 0);
  EXPECT_EQ(dx->Surface()->Pixels(4, 4), SurfaceValue(clRed));
}

TEST_F(ImageListTest, AListJoiningAnInitialisedDisplayIsBuiltAtOnce) {
  MakeDisplay();
  // Unbound first, so that initialising the display does not reach this list.
  list->SetDXDraw(nullptr);
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(8, 8);
  EXPECT_FALSE(item->Initialized());
  list->SetDXDraw(dx);
  EXPECT_TRUE(item->Initialized());
  EXPECT_EQ(item->SurfaceCount(), 1);

  // Unbinding empties the items' surfaces at once.
  list->SetDXDraw(nullptr);
  EXPECT_EQ(item->SurfaceCount(), 0) << "leaving the display drops the surfaces";
}

TEST_F(ImageListTest, TheListLetsGoOfADisplayThatIsDestroyed) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* item = AddItem(8, 8);
  item->Restore();
  // Deleting the display must clear both the list's pointer and its items' pointer, and drop their
  // surfaces.
  delete dx;
  EXPECT_EQ(list->DXDraw(), nullptr);
  EXPECT_EQ(list->Items()->DXDraw(), nullptr);
  EXPECT_EQ(item->SurfaceCount(), 0);
}

TEST_F(ImageListTest, TheCollectionCannotBeBoundToADisplayThatIsNotInitialised) {
  MakeDisplay();
  TPictureCollection* items = list->Items();
  // A failed Initialize still records the display but stays uninitialised; a null display fails
  // with the same message.
  EXPECT_EQ(MessageOf<EPictureCollectionError>([&] { items->Initialize(dx); }),
            "TPictureCollection cannot be initialized");
  EXPECT_EQ(items->DXDraw(), dx);
  EXPECT_FALSE(items->Initialized());
  EXPECT_EQ(MessageOf<EPictureCollectionError>([&] { items->Initialize(nullptr); }),
            "TPictureCollection cannot be initialized");
}

TEST_F(ImageListTest, ItemsOutsideTheListRaiseTheListIndexError) {
  MakeDisplay();
  AddItem(1, 1);
  // Index 1 on a list of one item and index -1 both raise the list error, naming the index.
  EXPECT_EQ(MessageOf<EListError>([&] { list->Items()->Items(1); }),
            "Listenindex überschreitet das Maximum (1)");
  EXPECT_EQ(MessageOf<EListError>([&] { list->Items()->Items(-1); }),
            "Listenindex überschreitet das Maximum (-1)");
}

TEST_F(ImageListTest, AssignCopiesEverythingButTheNameAndRebuildsABoundItem) {
  MakeDisplay();
  dx->Initialize();
  TPictureCollectionItem* source = AddItem(40, 10, clLime);
  source->SetName("Ship");
  source->SetPatternWidth(10);
  source->SetSkipHeight(3);
  source->SetSkipWidth(4);
  source->SetSystemMemory(true);
  source->SetTransparent(false);
  source->SetTransparentColor(clAqua);
  TPictureCollectionItem* target = AddItem(5, 5);
  target->SetName("Rock");
  // Restored, so the target is bound and Assign must rebuild it without another Restore.
  target->Restore();

  target->Assign(source);
  EXPECT_EQ(target->Name(), "Rock");
  EXPECT_EQ(target->PatternWidth(), 10);
  EXPECT_EQ(target->PatternHeight(), 0);
  EXPECT_EQ(target->SkipHeight(), 3);
  EXPECT_EQ(target->SkipWidth(), 4);
  EXPECT_TRUE(target->SystemMemory());
  EXPECT_FALSE(target->Transparent());
  EXPECT_EQ(target->TransparentColor(), clAqua);
  EXPECT_EQ(target->Picture()->Width(), 40);
  // Pattern height 0 means the full 10-pixel height, and a skip height of 3 leaves one row.
  EXPECT_EQ(target->PatternCount(), 3) << "(40 + 4) div 14";
}

TEST_F(ImageListTest, SettingTheItemsCopiesThem) {
  MakeDisplay();
  AddItem(3, 3)->SetName("Frame");
  auto* other = new TDXImageList(form);
  // The copy makes new items of its own rather than sharing the source's.
  other->SetItems(list->Items());
  ASSERT_EQ(other->Items()->Count(), 1);
  EXPECT_EQ(other->Items()->Items(0)->Picture()->Width(), 3);
  EXPECT_NE(other->Items()->Items(0), list->Items()->Items(0));

  // Assigning a list's own items must not clear them before they are copied.
  list->SetItems(list->Items());
  EXPECT_EQ(list->Items()->Count(), 1) << "a list given its own items keeps them";
}

TEST_F(ImageListTest, UnnamedItemsAreNamedByTheirPathFromTheList) {
  MakeDisplay();
  list->SetName("Stars1");
  AddItem(1, 1);
  TPictureCollectionItem* second = AddItem(1, 1);
  // The second item has index 1.
  EXPECT_EQ(second->GetNamePath(), "Stars1.Items[1]");
}
