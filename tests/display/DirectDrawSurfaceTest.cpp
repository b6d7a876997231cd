/*
 * Tests the DirectDraw surface wrapper against the test DirectDraw layer, whose next calls of a
 * chosen kind can be refused with TestDDrawRefuseNext or lost with TestDDrawLoseAllSurfaces. Each
 * test gets a fresh TDirectDraw from the fixture, and MakeSurface builds system-memory off-screen
 * surfaces of a chosen bit depth. The tests cover an empty wrapper, sizing with its fall back to
 * system memory, pixel access at each depth, locking, copying with clipping, mirroring and colour
 * keys, clipper discovery, colour matching, the GDI canvas, copies to and from bitmaps,
 * rewrapping, restoring lost surfaces, rotation, and the ClipBltRects helper.
 */
#include "display/DirectDrawSurface.h"

#include <memory>

#include "DisplayTestSupport.h"
#include "images/DIB.h"

namespace {

// A DirectDraw object and helpers to make surfaces of a chosen pixel format.
class SurfaceTest : public DisplayTest {
 protected:
  // The base fixture is set up before the DirectDraw object is made, so the display support exists
  // when TDirectDraw is created.
  void SetUp() override {
    DisplayTest::SetUp();
    ddraw = std::make_unique<TDirectDraw>(nullptr);
  }
  void TearDown() override {
    // The DirectDraw object, and with it any wrappers still registered with it, goes before the
    // base fixture is torn down.
    ddraw.reset();
    DisplayTest::TearDown();
  }

  // An off-screen surface in system memory; bits 0 takes the display's format (32 bits here).
  TDirectDrawSurface* MakeSurface(Integer width, Integer height, DWORD bits = 0) {
    // The caller owns the returned wrapper; the tests hold it in a unique_ptr.
    auto* surface = new TDirectDrawSurface(ddraw.get());
    DDSURFACEDESC desc{};
    desc.dwSize = kDDSurfaceDescSize;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // With bits 0 no pixel format is given, so the surface takes the display's format.
    if (bits) {
      desc.dwFlags |= DDSD_PIXELFORMAT;
      desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      // Depths of 1, 4 and 8 bits are palette-indexed; 16, 24 and 32 are plain RGB with only the
      // bit count set.
      desc.ddpfPixelFormat.dwFlags = bits == 1   ? DDPF_RGB | DDPF_PALETTEINDEXED1
                                     : bits == 4 ? DDPF_RGB | DDPF_PALETTEINDEXED4
                                     : bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8
                                                 : DDPF_RGB;
      desc.ddpfPixelFormat.dwRGBBitCount = bits;
    }
    // EXPECT rather than ASSERT, because an ASSERT cannot stop a function that returns a value; a
    // failed creation still returns the wrapper.
    EXPECT_TRUE(surface->CreateSurface(desc));
    return surface;
  }

  // Each pixel gets a value of its own: x + 256 * y + 1.
  static void FillNumbered(TDirectDrawSurface* surface) {
    for (Integer y = 0; y < surface->Height(); ++y)
      for (Integer x = 0; x < surface->Width(); ++x) surface->SetPixels(x, y, Numbered(x, y));
  }
  // For example (3, 2) gives 3 + 512 + 1 = 516. The + 1 keeps every value above 0, so a copied
  // pixel is never mistaken for a cleared one, and widths below 256 keep the values distinct.
  static DWORD Numbered(Integer x, Integer y) { return static_cast<DWORD>(x + 256 * y + 1); }
  // A bitmap's 24-bit pixel value is a colour (red low) and the surface's is red high.
  static DWORD SurfaceValueOf(DWORD color) {
    // Swaps the low and high bytes: 0x010203 becomes 0x030201, green stays in the middle.
    return (color & 0x00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
  }

  std::unique_ptr<TDirectDraw> ddraw;
};

}  // namespace

// Only the interface getters and the canvas raise; Fill, Lock and Restore answer false, Pixels and
// ColorMatch answer 0, and Draw does nothing.
TEST_F(SurfaceTest, EmptyWrapperRaisesOnlyFromItsGettersAndCanvas) {
  TDirectDrawSurface surface(ddraw.get());
  EXPECT_EQ(surface.Width(), 0);
  // The free function ISurface answers nullptr where the IDDSurface method raises.
  EXPECT_EQ(ISurface(&surface), nullptr);
  EXPECT_EQ(MessageOf<EDirectDrawSurfaceError>([&] { surface.IDDSurface(); }),
            "IDirectDrawSurface not made");
  EXPECT_EQ(MessageOf<EDirectDrawSurfaceError>([&] { surface.IDDSurface7(); }),
            "IDirectDrawSurface7 not made");
  // The canvas needs the surface for its device context, so drawing on it raises the surface's own
  // error.
  EXPECT_EQ(MessageOf<EDirectDrawSurfaceError>([&] { surface.Canvas()->TextOut(0, 0, "x"); }),
            "IDirectDrawSurface not made");
  DDSURFACEDESC desc{};
  EXPECT_FALSE(surface.Fill(0));
  EXPECT_FALSE(surface.Lock(nullptr, desc));
  EXPECT_FALSE(surface.Restore());
  EXPECT_EQ(surface.Pixels(0, 0), 0u);
  EXPECT_EQ(surface.ColorMatch(clRed), 0u);
  surface.Draw(0, 0, Rect(0, 0, 1, 1), &surface, false);
}

TEST_F(SurfaceTest, SetSizeMakesEmptiesAndFallsBackToSystemMemory) {
  TDirectDrawSurface surface(ddraw.get());
  surface.SetSize(40, 30);
  EXPECT_EQ(surface.Width(), 40);
  EXPECT_EQ(surface.Height(), 30);
  EXPECT_EQ(surface.BitCount(), 32);
  EXPECT_NE(ISurface4(&surface), nullptr);
  EXPECT_NE(ISurface7(&surface), nullptr);  // the owner has IDraw7
  // The first attempt asks for video memory, and the display's 32-bit format is taken.
  EXPECT_TRUE(surface.SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
  EXPECT_FALSE(surface.SystemMemory());

  // A zero width empties the wrapper, so both sizes read back as 0.
  surface.SetSize(0, 10);
  EXPECT_EQ(ISurface(&surface), nullptr);
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 0);

  // The first attempt is refused; the second lands in system memory, and from then on system
  // memory is asked for at once.
  TestDDrawRefuseNext(DDrawCall::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
  surface.SetSize(20, 20);
  EXPECT_TRUE(surface.SystemMemory());
  EXPECT_TRUE(surface.SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  // The surface is still made in system memory, without another refusal.
  surface.SetSize(10, 10);
  EXPECT_TRUE(surface.SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);

  // Since system memory is now asked for at once, a single refusal is enough to fail.
  TestDDrawRefuseNext(DDrawCall::CreateSurface);
  EXPECT_EQ(MessageOf<EDirectDrawSurfaceError>([&] { surface.SetSize(8, 8); }),
            "Surface cannot be made");
  EXPECT_EQ(ISurface(&surface), nullptr);

  TDirectDrawSurface fresh(ddraw.get());
  // Two refusals on a new wrapper fail both the video-memory attempt and the system-memory retry,
  // so SetSize raises and the code stays in DXResult.
  TestDDrawRefuseNext(DDrawCall::CreateSurface, DDERR_OUTOFMEMORY, 2);
  EXPECT_THROW(fresh.SetSize(8, 8), EDirectDrawSurfaceError);
  EXPECT_EQ(fresh.DXResult(), DDERR_OUTOFMEMORY);
}

TEST_F(SurfaceTest, PixelsRoundTripAtEveryBitCountAndIgnoreOutsiders) {
  for (DWORD bits : {1u, 4u, 8u, 16u, 24u, 32u}) {
    std::unique_ptr<TDirectDrawSurface> surface(MakeSurface(5, 3, bits));
    ASSERT_EQ(surface->BitCount(), static_cast<Integer>(bits));
    // 1u << 32 is undefined in C++, hence 32 bits is handled apart. With the value below, 4 bits
    // keep 0x6, 8 bits 0x86, 16 bits 0xE186 and 24 bits 0xC3E186.
    const DWORD mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const DWORD value = 0xA5C3E186u;
    surface->SetPixels(4, 2, value);
    // At 1 and 4 bits (3, 2) and (4, 2) share a byte, so this checks that one write leaves the
    // other pixel alone.
    surface->SetPixels(3, 2, 1);
    // A single bit is set by any value that is not 0.
    EXPECT_EQ(surface->Pixels(4, 2), bits == 1 ? 1u : value & mask) << bits << " bits";
    EXPECT_EQ(surface->Pixels(3, 2), 1u) << "neighbour of the written pixel, " << bits << " bits";
    // Column 5 is one past the width of 5; writes outside are dropped and reads outside give 0.
    surface->SetPixels(5, 0, value);
    surface->SetPixels(-1, 0, value);
    EXPECT_EQ(surface->Pixels(5, 0), 0u);
    EXPECT_EQ(surface->Pixels(0, -1), 0u);
    // Pixels and SetPixels lock and unlock for themselves and leave no lock behind.
    EXPECT_EQ(surface->LockCount(), 0);
  }

  // Pixels of 1 and 4 bits share bytes, the leftmost in the top bits.
  std::unique_ptr<TDirectDrawSurface> mono(MakeSurface(12, 2, 1));
  // Pixel 0 of row 1 is bit 7 of byte 0, giving 0x80. Pixel 9 is bit 6 of byte 1 (9 - 8 = 1, 7 - 1
  // = 6), giving 0x40, and the value 7 is stored as 1.
  mono->SetPixels(0, 1, 1);
  mono->SetPixels(9, 1, 7);
  std::unique_ptr<TDirectDrawSurface> sixteenColours(MakeSurface(5, 1, 4));
  // Pixels 2 and 3 share byte 1: 0xB goes to the high nibble and 0x15 keeps only 0x5 in the low
  // nibble, giving 0xB5.
  sixteenColours->SetPixels(2, 0, 0xB);
  sixteenColours->SetPixels(3, 0, 0x15);
  DDSURFACEDESC desc;
  ASSERT_TRUE(mono->Lock(nullptr, desc));
  // lPitch steps from row 0 to row 1; the pitch can be wider than the 12 pixels need.
  const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + desc.lPitch;
  EXPECT_EQ(row[0], 0x80);
  EXPECT_EQ(row[1], 0x40);
  mono->Unlock();
  ASSERT_TRUE(sixteenColours->Lock(nullptr, desc));
  EXPECT_EQ(static_cast<const BYTE*>(desc.lpSurface)[1], 0xB5);
  sixteenColours->Unlock();
}

// A second Lock fails without raising the count, and Pixels reads 0 while the surface is held,
// since it needs a lock of its own.
TEST_F(SurfaceTest, LocksDoNotNest) {
  std::unique_ptr<TDirectDrawSurface> surface(MakeSurface(4, 4));
  DDSURFACEDESC desc{};
  surface->Unlock();  // nothing to undo
  EXPECT_EQ(surface->LockCount(), 0);
  ASSERT_TRUE(surface->Lock(nullptr, desc));
  EXPECT_NE(desc.lpSurface, nullptr);
  EXPECT_FALSE(surface->Lock(nullptr, desc));
  EXPECT_EQ(surface->LockCount(), 1);
  EXPECT_EQ(surface->Pixels(0, 0), 0u);  // cannot lock a second time
  surface->Unlock();
  EXPECT_EQ(surface->LockCount(), 0);
  const TRect part = Rect(1, 1, 3, 3);
  ASSERT_TRUE(surface->Lock(&part, desc));
  surface->Unlock();
  // A refused lock leaves its code in DXResult and does not count as a lock.
  TestDDrawRefuseNext(DDrawCall::Lock, DDERR_SURFACEBUSY);
  EXPECT_FALSE(surface->Lock(nullptr, desc));
  EXPECT_EQ(surface->DXResult(), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->LockCount(), 0);
}

TEST_F(SurfaceTest, DrawCopiesAndClipsAgainstBothSurfaces) {
  std::unique_ptr<TDirectDrawSurface> source(MakeSurface(32, 4));
  std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(40, 8));
  FillNumbered(source.get());

  // Rect(1, 1, 4, 3) is 3 by 2, so it fills dest columns 3 to 5 and rows 2 to 3; (5, 3) holds
  // source (1 + 2, 1 + 1) = (3, 2).
  dest->Draw(3, 2, Rect(1, 1, 4, 3), source.get(), false);
  EXPECT_EQ(dest->Pixels(3, 2), Numbered(1, 1));
  EXPECT_EQ(dest->Pixels(5, 3), Numbered(3, 2));
  EXPECT_EQ(dest->Pixels(6, 2), 0u);
  EXPECT_EQ(dest->Pixels(2, 2), 0u);

  // Off the left edge: only the right 22 columns arrive, at column 0.
  dest->Fill(0);
  // Drawn at -10, source columns 10 to 31 land at dest columns 0 to 21.
  dest->Draw(-10, 0, Rect(0, 0, 32, 4), source.get(), false);
  EXPECT_EQ(dest->Pixels(0, 0), Numbered(10, 0));
  EXPECT_EQ(dest->Pixels(21, 3), Numbered(31, 3));
  EXPECT_EQ(dest->Pixels(22, 0), 0u);

  // At the right edge the rectangle clips to nothing; beyond it Draw returns at once.
  dest->Fill(0);
  // x = 40 equals the destination width, so the clipped rectangle is empty.
  dest->Draw(40, 0, Rect(0, 0, 4, 4), source.get(), false);
  dest->Draw(41, 0, Rect(0, 0, 4, 4), source.get(), false);
  // A null source is ignored.
  dest->Draw(0, 0, Rect(0, 0, 4, 4), nullptr, false);
  for (Integer x = 0; x < 40; ++x) ASSERT_EQ(dest->Pixels(x, 0), 0u);
}

TEST_F(SurfaceTest, DrawMirrorsWhenTheSourceRectangleIsReversed) {
  std::unique_ptr<TDirectDrawSurface> source(MakeSurface(32, 4));
  std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(40, 8));
  FillNumbered(source.get());

  // The reversed horizontal edges flip the picture: dest column 2 gets source column 31, and dest
  // (33, 4) is (2 + 31, 1 + 3), which gets source (0, 3).
  dest->Draw(2, 1, Rect(32, 0, 0, 4), source.get(), false);
  EXPECT_EQ(dest->Pixels(2, 1), Numbered(31, 0));
  EXPECT_EQ(dest->Pixels(33, 4), Numbered(0, 3));

  dest->Fill(0);
  // Reversed top and bottom flip it vertically: dest row 0 gets source row 3.
  dest->Draw(0, 0, Rect(0, 4, 32, 0), source.get(), false);
  EXPECT_EQ(dest->Pixels(5, 0), Numbered(5, 3));
  EXPECT_EQ(dest->Pixels(5, 3), Numbered(5, 0));

  // Mirrored and cut at the left: what shows is the mirrored picture from its eleventh column.
  dest->Fill(0);
  // The mirrored column k is source column 31 - k; at -10, dest 0 shows mirrored column 10, which
  // is source 21, and dest 21 shows source 0.
  dest->Draw(-10, 0, Rect(32, 0, 0, 4), source.get(), false);
  EXPECT_EQ(dest->Pixels(0, 0), Numbered(21, 0));
  EXPECT_EQ(dest->Pixels(21, 0), Numbered(0, 0));
  EXPECT_EQ(dest->Pixels(22, 0), 0u);

  // Entirely off the left: nothing.
  dest->Fill(0);
  // At -32 all 32 mirrored columns fall left of column 0.
  dest->Draw(-32, 0, Rect(32, 0, 0, 4), source.get(), false);
  EXPECT_EQ(dest->Pixels(0, 0), 0u);
}

TEST_F(SurfaceTest, TransparentDrawSkipsTheColourKey) {
  std::unique_ptr<TDirectDrawSurface> source(MakeSurface(4, 1));
  std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(4, 1));
  // Even columns hold the key colour 0x123456 and odd columns green.
  for (Integer x = 0; x < 4; ++x) source->SetPixels(x, 0, x % 2 ? 0x00FF00u : 0x123456u);
  source->SetTransparentColor(0x123456);
  dest->Fill(0x0000FF);
  dest->Draw(0, 0, Rect(0, 0, 4, 1), source.get(), true);
  // The key colour is skipped, so the blue fill shows through at column 0.
  EXPECT_EQ(dest->Pixels(0, 0), 0x0000FFu);
  EXPECT_EQ(dest->Pixels(1, 0), 0x00FF00u);
  // Without transparency the key colour is copied like any other.
  dest->Draw(0, 0, Rect(0, 0, 4, 1), source.get(), false);
  EXPECT_EQ(dest->Pixels(0, 0), 0x123456u);
}

TEST_F(SurfaceTest, BltFastThatCannotClipIsRepeatedAsBltAndRemembered) {
  std::unique_ptr<TDirectDrawSurface> source(MakeSurface(4, 4));
  std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(8, 8));
  FillNumbered(source.get());
  TDirectDrawClipper clipper(ddraw.get());
  // Attached behind the wrapper's back, so it still believes it has none.
  ASSERT_EQ(ISurface(dest.get())->SetClipper(IClipper(&clipper)), DD_OK);
  EXPECT_FALSE(dest->HasClipper());
  // BltFast does not work on a surface with a clipper attached, so Draw retries with Blt, sets
  // HasClipper, and the copy still lands with DD_OK.
  dest->Draw(1, 1, Rect(0, 0, 4, 4), source.get(), false);
  EXPECT_TRUE(dest->HasClipper());
  EXPECT_EQ(dest->Pixels(1, 1), Numbered(0, 0));
  EXPECT_EQ(dest->DXResult(), DD_OK);

  dest->SetClipper(nullptr);
  EXPECT_FALSE(dest->HasClipper());
  dest->SetClipper(&clipper);
  EXPECT_TRUE(dest->HasClipper());
}

TEST_F(SurfaceTest, ColorMatchGivesTheSurfacesOwnValueAndKeepsPixelZero) {
  std::unique_ptr<TDirectDrawSurface> wide(MakeSurface(2, 2, 32));
  // The pixel at (0, 0) is set beforehand to show that ColorMatch leaves it as it was.
  wide->SetPixels(0, 0, 0x00ABCDEFu);
  // On 32 bits red is the high byte, the reverse of the colour constant's order.
  EXPECT_EQ(wide->ColorMatch(clRed), 0xFF0000u);
  EXPECT_EQ(wide->ColorMatch(clLime), 0x00FF00u);
  EXPECT_EQ(wide->Pixels(0, 0), 0x00ABCDEFu);

  std::unique_ptr<TDirectDrawSurface> high(MakeSurface(2, 2, 16));
  // At 16 bits the layout is 5-6-5: red fills the top 5 bits (0xF800) and blue the bottom 5
  // (0x001F).
  EXPECT_EQ(high->ColorMatch(clRed), 0xF800u);
  EXPECT_EQ(high->ColorMatch(clBlue), 0x001Fu);
}

TEST_F(SurfaceTest, CanvasDrawsThroughGdiAndGivesTheContextBack) {
  std::unique_ptr<TDirectDrawSurface> surface(MakeSurface(64, 24));
  surface->Fill(0);
  TDirectDrawSurfaceCanvas* canvas = surface->Canvas();
  // The canvas is made once and kept; later calls return the same one.
  EXPECT_EQ(surface->Canvas(), canvas);  // kept
  canvas->Font()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(2, 2, "Hi");
  EXPECT_NE(canvas->DC(), nullptr);
  DDSURFACEDESC desc{};
  // While the canvas holds the device context, the surface cannot be locked.
  EXPECT_FALSE(surface->Lock(nullptr, desc));  // the device context holds the surface
  canvas->Release();
  EXPECT_EQ(canvas->DC(), nullptr);
  // Counts lit pixels after the release, once the text is in the surface.
  Integer lit = 0;
  for (Integer y = 0; y < 24; ++y)
    for (Integer x = 0; x < 64; ++x) lit += surface->Pixels(x, y) != 0;
  EXPECT_GT(lit, 10);

  // A refused device context leaves the canvas without one: the canvas reports its own error.
  TestDDrawRefuseNext(DDrawCall::GetDC, DDERR_SURFACEBUSY);
  EXPECT_THROW(canvas->TextOut(0, 0, "x"), Exception);
  EXPECT_EQ(surface->DXResult(), DDERR_SURFACEBUSY);
  EXPECT_EQ(canvas->DC(), nullptr);
}

TEST_F(SurfaceTest, CopiesToAndFromBitmapsAndOtherSurfaces) {
  TDIB dib;
  dib.SetSize(6, 4, 24);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 6; ++x) dib.SetPixels(x, y, static_cast<DWORD>(0x010203 * (x + 6 * y + 1)));

  TDirectDrawSurface surface(ddraw.get());
  surface.Assign(&dib);
  ASSERT_EQ(surface.Width(), 6);
  ASSERT_EQ(surface.Height(), 4);
  EXPECT_EQ(surface.Pixels(5, 3), SurfaceValueOf(0x010203u * 24));
  EXPECT_EQ(surface.Pixels(0, 0), SurfaceValueOf(0x010203u));

  // The copy is a new 8-8-8 image, whatever layout the bitmap held before.
  TDIB back;
  // The bitmap is first given a 16-bit 5-6-5 layout, which Assign replaces.
  MakeDIBPixelLayout(5, 6, 5, back.PixelLayout());
  back.SetSize(2, 2, 16);
  back.Assign(&surface);
  ASSERT_EQ(back.Width(), 6);
  EXPECT_EQ(back.BitCount(), 24);
  EXPECT_EQ(back.Pixels(2, 1), dib.Pixels(2, 1));

  // A part of the bitmap, stretched to twice its size.
  TDirectDrawSurface part(ddraw.get());
  // Rect(1, 1, 3, 2) is 2 by 1, stretched to 4 by 2, so dest columns 0 and 1 come from bitmap
  // column 1, and columns 2 and 3 from column 2.
  part.LoadFromGraphicRect(&dib, 4, 2, Rect(1, 1, 3, 2));
  ASSERT_EQ(part.Width(), 4);
  EXPECT_EQ(part.Pixels(0, 0), SurfaceValueOf(dib.Pixels(1, 1)));
  EXPECT_EQ(part.Pixels(3, 1), SurfaceValueOf(dib.Pixels(2, 1)));

  // Another surface is duplicated: the copy shows the same pixels.
  TDirectDrawSurface duplicate(ddraw.get());
  // The duplicate shares the pixels: a write through the original shows in the copy.
  duplicate.Assign(&surface);
  ASSERT_NE(ISurface(&duplicate), nullptr);
  surface.SetPixels(1, 1, 0x00777777u);
  EXPECT_EQ(duplicate.Pixels(1, 1), 0x00777777u);

  TDirectDrawSurface empty(ddraw.get());
  // Assigning an empty surface or nullptr leaves the wrapper empty.
  duplicate.Assign(&empty);
  EXPECT_EQ(ISurface(&duplicate), nullptr);
  surface.Assign(nullptr);
  EXPECT_EQ(ISurface(&surface), nullptr);
}

TEST_F(SurfaceTest, WrappingTheSameSurfaceAgainKeepsTheWrapper) {
  std::unique_ptr<TDirectDrawSurface> surface(MakeSurface(4, 4));
  DDSURFACEDESC desc{};
  ASSERT_TRUE(surface->Lock(nullptr, desc));
  // The interface is the one already held, so the wrapper is not reset and its lock stays counted.
  surface->SetIDDSurfaceAny(ISurface7(surface.get()));
  EXPECT_EQ(surface->LockCount(), 1);  // unchanged: it is the surface already held
  surface->Unlock();

  TDirectDrawSurface other(ddraw.get());
  // A second wrapper takes the same interface and reads its size from it.
  other.SetIDDSurfaceAny(ISurface7(surface.get()));
  EXPECT_EQ(ISurface(&other), ISurface(surface.get()));
  EXPECT_EQ(other.Width(), 4);
  other.SetIDDSurfaceAny(nullptr);
  EXPECT_EQ(other.Width(), 0);
}

TEST_F(SurfaceTest, LostSurfaceIsRestored) {
  std::unique_ptr<TDirectDrawSurface> surface(MakeSurface(4, 4));
  // After the loss, Fill fails with the loss code until Restore brings the surface back.
  TestDDrawLoseAllSurfaces();
  EXPECT_FALSE(surface->Fill(0));
  EXPECT_EQ(surface->DXResult(), DDERR_SURFACELOST);
  EXPECT_TRUE(surface->Restore());
  EXPECT_TRUE(surface->Fill(0));
}

TEST_F(SurfaceTest, DrawRotateRoundsTheAngleAndLeavesBothUnlocked) {
  std::unique_ptr<TDirectDrawSurface> source(MakeSurface(32, 32));
  FillNumbered(source.get());
  auto drawn = [&](Single angle) {
    std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(64, 64));
    dest->Fill(0);
    // A 32 by 32 picture drawn at (32, 32) with its centre at 0.5, 0.5 covers dest 16 to 47 on
    // both axes.
    dest->DrawRotate(32, 32, 32, 32, Rect(0, 0, 32, 32), source.get(), 0.5, 0.5, false, angle);
    std::vector<DWORD> pixels;
    for (Integer y = 0; y < 64; ++y)
      for (Integer x = 0; x < 64; ++x) pixels.push_back(dest->Pixels(x, y));
    EXPECT_EQ(dest->LockCount(), 0);
    return pixels;
  };
  const std::vector<DWORD> straight = drawn(0);
  // Index y * 64 + x, so (16, 16) is the first drawn pixel and (15, 15) lies outside.
  EXPECT_EQ(straight[16 * 64 + 16], Numbered(0, 0));  // the centre lands at (32, 32)
  EXPECT_EQ(straight[47 * 64 + 47], Numbered(31, 31));
  EXPECT_EQ(straight[15 * 64 + 15], 0u);
  // Angle 64 gives a picture different from angle 0.
  const std::vector<DWORD> quarter = drawn(64);
  EXPECT_NE(quarter, straight);
  // Halves go to the even neighbour.
  EXPECT_EQ(drawn(64.5f), quarter);
  EXPECT_NE(drawn(64.5f), drawn(65));
  EXPECT_EQ(drawn(3.5f), drawn(4));
  EXPECT_NE(drawn(3.5f), drawn(3));

  // A source that cannot be locked draws nothing and leaves the destination unlocked.
  std::unique_ptr<TDirectDrawSurface> dest(MakeSurface(64, 64));
  dest->Fill(0);
  DDSURFACEDESC desc{};
  // The source is held locked, so DrawRotate cannot lock it.
  ASSERT_TRUE(source->Lock(nullptr, desc));
  dest->DrawRotate(32, 32, 32, 32, Rect(0, 0, 32, 32), source.get(), 0.5, 0.5, false, 0);
  source->Unlock();
  EXPECT_EQ(dest->Pixels(32, 32), 0u);
  EXPECT_TRUE(dest->Lock(nullptr, desc));
  dest->Unlock();
}

// ClipBltRects trims the destination and source by the same amounts and answers false when nothing
// is left.
TEST(ClipBltRects, CutsBothRectanglesAlike) {
  TRect dest = Rect(-3, -2, 7, 8);
  TRect src = Rect(0, 0, 10, 10);
  // Cutting 3 left, 2 top, 2 right and 3 bottom turns the source into (3, 2, 8, 7).
  EXPECT_TRUE(ClipBltRects(dest, src, Rect(0, 0, 5, 5), Rect(0, 0, 10, 10)));
  EXPECT_EQ(dest, Rect(0, 0, 5, 5));
  EXPECT_EQ(src, Rect(3, 2, 8, 7));

  // The source sticks out of its own surface: the destination shrinks with it.
  dest = Rect(10, 10, 20, 20);
  src = Rect(-4, 5, 6, 15);
  // The source is 4 past its left edge and 3 past its bottom of 12, so the destination loses 4 on
  // the left (14) and 3 at the bottom (17).
  EXPECT_TRUE(ClipBltRects(dest, src, Rect(0, 0, 100, 100), Rect(0, 0, 8, 12)));
  EXPECT_EQ(src, Rect(0, 5, 6, 12));
  EXPECT_EQ(dest, Rect(14, 10, 20, 17));

  dest = Rect(50, 0, 60, 10);
  src = Rect(0, 0, 10, 10);
  // The destination starts at x = 50 on a 50-wide surface, so nothing is left.
  EXPECT_FALSE(ClipBltRects(dest, src, Rect(0, 0, 50, 50), Rect(0, 0, 10, 10)));
}
