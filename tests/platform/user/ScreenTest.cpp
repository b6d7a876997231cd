/*
 * Checks the screen layer: presented frames are stored packed and counted, and unreadable frames
 * are refused. The screen's device context is counted out and back, and an installed sink receives
 * frames and decides the screen size and the metrics.
 */
#include <gtest/gtest.h>

#include "platform/TestControl.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/DeviceContexts.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"

namespace {

// Each test starts from a reset platform. TearDown uninstalls the sink before resetting, because
// sinks are test locals that end with the test.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { TestResetPlatform(); }
  void TearDown() override {
    InstallScreenSink(nullptr);
    TestResetPlatform();
  }
};

TEST_F(ScreenTest, PresentedFrameIsKeptPackedWhateverItsPitch) {
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_FALSE(ScreenLastFrame(pixels, width, height));
  // Two rows of three pixels with a pitch of five pixels; the padding must not be copied.
  const uint32_t source[10] = {1, 2, 3, 0xDEAD, 0xDEAD, 4, 5, 6, 0xDEAD, 0xDEAD};
  // The pitch is in bytes: 20 bytes is five pixels, of which only the first three of each row are
  // kept.
  ScreenPresent(source, 3, 2, 5 * 4);
  ASSERT_TRUE(ScreenLastFrame(pixels, width, height));
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ScreenFrameCount(), 1u);
}

TEST_F(ScreenTest, UnreadableFramesAreRefused) {
  const uint32_t source[4] = {};
  ScreenPresent(nullptr, 1, 1, 4);
  ScreenPresent(source, 0, 1, 4);
  ScreenPresent(source, 2, 2, 4);  // pitch shorter than a row
  // A row of 0x7FFFFFFF four-byte pixels needs far more than the 16-byte pitch.
  ScreenPresent(source, 0x7FFFFFFF, 1, 16);
  EXPECT_EQ(ScreenFrameCount(), 0u);
}

TEST_F(ScreenTest, TheScreensDeviceContextReadsTheSystemPaletteAndIsGivenBackOnce) {
  const size_t gdiObjects = GdiTestLiveObjectCount();
  // Any window: none has a device context of its own.
  const HWND window = reinterpret_cast<HWND>(uintptr_t{0x40});
  EXPECT_EQ(GetDC(window), nullptr);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  PALETTEENTRY entries[256];
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
  EXPECT_EQ(TestUserScreenDCsOut(), 1u);

  // Releasing with a window handle fails, since the DC came from GetDC(nullptr); the second
  // release with null finds nothing out.
  EXPECT_EQ(ReleaseDC(window, screen), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  EXPECT_EQ(TestUserScreenDCsOut(), 0u);
  EXPECT_EQ(TestUserScreenDCsTaken(), 1u);
  EXPECT_EQ(GdiTestLiveObjectCount(), gdiObjects);
}

class RecordingSink : public ScreenSink {
 public:
  void Show(const uint32_t* pixels, int32_t width, int32_t height) override {
    // Copies width × height packed pixels. This holds here because the test presents a frame whose
    // pitch is exactly one row.
    shown.assign(pixels, pixels + width * height);
  }
  void Size(int32_t* width, int32_t* height) override {
    *width = 800;
    *height = 600;
  }
  std::vector<uint32_t> shown;
};

TEST_F(ScreenTest, InstalledSinkShowsFramesAndGivesTheScreenSize) {
  int32_t width = 0;
  int32_t height = 0;
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1200);
  RecordingSink sink;
  InstallScreenSink(&sink);
  const uint32_t source[2] = {0x00FF0000, 0x0000FF00};
  ScreenPresent(source, 2, 1, 8);
  EXPECT_EQ(sink.shown, (std::vector<uint32_t>{0x00FF0000, 0x0000FF00}));
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  // A set mode overrides the sink's size until (0, 0) clears it.
  ScreenSetMode(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  ScreenSetMode(0, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
}

}  // namespace
