#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "platform/TestControl.h"
#include "platform/host/Host.h"
#include "platform/host/Platform.h"
#include "platform/user/User.h"

namespace {

class HeadlessHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestResetPlatform();
    setenv("ORVALIS_HOST", "headless", 1);
    unsetenv("ORVALIS_HEADLESS_FRAMES");
  }
  void TearDown() override {
    PlatformShutdown();
    unsetenv("ORVALIS_HEADLESS_FRAMES");
    TestResetPlatform();
  }
};

// Sets an environment variable (or, with null, removes it) for the lifetime of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// What PlatformStartup says on standard error, and whether it started.
struct Startup {
  bool started = false;
  std::string said;
};

Startup StartAndListen() {
  testing::internal::CaptureStderr();
  Startup startup;
  startup.started = PlatformStartup();
  startup.said = testing::internal::GetCapturedStderr();
  return startup;
}

bool OneLine(const std::string& said) {
  return !said.empty() && said.find('\n') == said.size() - 1;
}

LRESULT QuitOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MainForm() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &QuitOnDestroy;
  windowClass.lpszClassName = "MainForm";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, "MainForm", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                         nullptr, nullptr, nullptr);
}

TEST_F(HeadlessHostTest, ChosenWhenForcedAndReportsItsScreen) {
  ASSERT_TRUE(PlatformStartup());
  ASSERT_NE(PlatformHost(), nullptr);
  EXPECT_STREQ(PlatformHost()->Name(), "headless");
  EXPECT_TRUE(PlatformStartup()) << "a second start keeps the running host";
  int32_t width = 0;
  int32_t height = 0;
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1200);
  PlatformShutdown();
  EXPECT_EQ(PlatformHost(), nullptr);
}

TEST_F(HeadlessHostTest, UnknownOrUnavailableForcedHostFailsToStartInOneLine) {
  setenv("ORVALIS_HOST", "teletype\x1b]0;x\x07", 1);  // would set the terminal's title
  const Startup startup = StartAndListen();
  EXPECT_FALSE(startup.started);
  EXPECT_EQ(PlatformHost(), nullptr);
  EXPECT_TRUE(OneLine(startup.said)) << startup.said;
  EXPECT_NE(startup.said.find("\"teletype\\x1b]0;x\\x07\""), std::string::npos) << startup.said;
}

// A user who names a display wants a window: where none can be opened, the start fails with one
// line that says what was named and why, rather than the program running unseen.
TEST_F(HeadlessHostTest, ADisplayNamedWhereNoWindowCanBeOpenedFailsTheStartInOneLine) {
  struct Named {
    const char* x11;
    const char* wayland;
    const char* driver;
    const char* said;  // what the line must hold
  };
  const Named cases[] = {
      {":9999", nullptr, nullptr, "DISPLAY=\":9999\""},  // no X server there
      {"\x1b]0;x\x07:9999", nullptr, nullptr, "DISPLAY=\"\\x1b]0;x\\x07:9999\""},
      // The driver named is the one that failed, whatever display is set.
      {":9999", nullptr, "wayland", "SDL_VIDEODRIVER=\"wayland\""},
      // The Wayland client library looks for its socket in XDG_RUNTIME_DIR, which is not set
      // here, and would otherwise fill standard error with lines of its own.
      {nullptr, "wayland-0", nullptr, "XDG_RUNTIME_DIR"},
      // A socket named by its path needs no such directory; nothing listens on this one.
      {nullptr, "/nowhere/wayland-0", nullptr, "WAYLAND_DISPLAY=\"/nowhere/wayland-0\": SDL"},
  };
  const ScopedVariable noHost("ORVALIS_HOST", nullptr);
  const ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
  for (const Named& named : cases) {
    const ScopedVariable x11("DISPLAY", named.x11);
    const ScopedVariable wayland("WAYLAND_DISPLAY", named.wayland);
    const ScopedVariable driver("SDL_VIDEODRIVER", named.driver);
    const Startup startup = StartAndListen();
    EXPECT_FALSE(startup.started) << named.said;
    EXPECT_EQ(PlatformHost(), nullptr) << named.said;
    EXPECT_TRUE(OneLine(startup.said)) << startup.said;
    EXPECT_NE(startup.said.find(named.said), std::string::npos) << startup.said;
    PlatformShutdown();
  }
}

TEST_F(HeadlessHostTest, ClosesTheMainWindowAfterTheConfiguredFrames) {
  setenv("ORVALIS_HEADLESS_FRAMES", "3", 1);
  ASSERT_TRUE(PlatformStartup());
  HWND window = MainForm();
  ASSERT_TRUE(IsWindow(window));
  const uint32_t pixel = 0x123456;
  int frames = 0;
  MSG message{};
  // The program's loop: present a frame whenever the queue is empty, until told to quit.
  for (;;) {
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) break;
      DispatchMessageA(&message);
      continue;
    }
    ASSERT_LT(frames, 10) << "the host never asked to close";
    ScreenPresent(&pixel, 1, 1, 4);
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(IsWindow(window));
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(TestLastFrame(pixels, width, height));
  EXPECT_EQ(pixels, std::vector<uint32_t>{0x123456});
  EXPECT_EQ(TestFrameCount(), 3u);
  EXPECT_FALSE(PlatformHost()->ClosedForShowingNothing());
}

TEST_F(HeadlessHostTest, ARunThatPresentsNothingForItsFrameLimitIsClosedAsFailed) {
  setenv("ORVALIS_HEADLESS_FRAMES", "2", 1);
  ASSERT_TRUE(PlatformStartup());
  HWND window = MainForm();
  const uint32_t pixel = 0;
  MSG message{};
  // A tick comes before the frame it starts: a tick that brings its frame is no tick without one.
  ScreenTimerTick();
  ScreenPresent(&pixel, 1, 1, 4);
  ScreenTimerTick();
  ScreenTimerTick();
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  ScreenTimerTick();
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_EQ(message.hwnd, window);
  EXPECT_TRUE(PlatformHost()->ClosedForShowingNothing());
  // Why is said as the run ends, after whatever the program reported while closing.
  testing::internal::CaptureStderr();
  PlatformShutdown();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no frame was presented in 2 ticks"), std::string::npos) << said;
}

void (*ActionOf(int signal))(int) {
  struct sigaction action{};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// Without a frame limit, a signal is how a script ends a headless run; the run must end as closing
// its window ends it, so that the program still says what it had pending on its way out.
TEST_F(HeadlessHostTest, SigtermAndSigintCloseTheMainWindowUnlessIgnoredFromTheStart) {
  const uint32_t pixel = 0;
  MSG message{};
  for (const int signal : {SIGTERM, SIGINT}) {
    ASSERT_TRUE(PlatformStartup());
    HWND window = MainForm();
    int frames = 0;
    // The program's loop, signalled once a few frames have been presented.
    for (;;) {
      if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) break;
        DispatchMessageA(&message);
        continue;
      }
      ASSERT_LT(frames, 10) << "signal " << signal << " did not close the main window";
      ScreenPresent(&pixel, 1, 1, 4);
      if (++frames == 3) raise(signal);
    }
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ActionOf(signal), SIG_DFL) << "a second " << signal << " ends a program that stays";
    PlatformShutdown();
    TestResetPlatform();
  }

  // Caught while the program loads, a signal waits for the main window.
  ASSERT_TRUE(PlatformStartup());
  raise(SIGTERM);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  HWND window = MainForm();
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_EQ(message.hwnd, window);
  PlatformShutdown();
  TestResetPlatform();

  // SIGINT ignored from the start (a job started with & from a script) stays ignored; SIGTERM,
  // never delivered, gets back its action at shutdown.
  signal(SIGINT, SIG_IGN);
  ASSERT_TRUE(PlatformStartup());
  MainForm();
  raise(SIGINT);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  PlatformShutdown();
  EXPECT_EQ(signal(SIGINT, SIG_DFL), SIG_IGN);
  EXPECT_EQ(ActionOf(SIGTERM), SIG_DFL);
}

TEST_F(HeadlessHostTest, AFrameLimitThatIsNotAWholeNumberIsRefusedInOneLineWhateverTheHost) {
  const std::pair<const char*, const char*> refused[] = {
      {"3x", "3x"}, {"abc", "abc"}, {"-5", "-5"}, {" 3", " 3"}, {"+3", "+3"},
      {"4294967296", "4294967296"}, {"\x1b]0;x\x07", "\\x1b]0;x\\x07"}};
  // The SDL host refuses it before it looks for the display, where nothing answers.
  const ScopedVariable display("DISPLAY", ":9999");
  for (const char* host : {"headless", "sdl"}) {
    setenv("ORVALIS_HOST", host, 1);
    for (const auto& [limit, shown] : refused) {
      setenv("ORVALIS_HEADLESS_FRAMES", limit, 1);
      const Startup startup = StartAndListen();
      EXPECT_FALSE(startup.started) << host << " " << shown;
      const std::string refusal = "ORVALIS_HEADLESS_FRAMES=\"" + std::string(shown) + "\" is not";
      EXPECT_EQ(startup.said.find(refusal), 0u) << startup.said;
      EXPECT_TRUE(OneLine(startup.said)) << startup.said;
    }
  }
  setenv("ORVALIS_HOST", "headless", 1);
  // No limit, as when it is not set.
  setenv("ORVALIS_HEADLESS_FRAMES", "0", 1);
  ASSERT_TRUE(PlatformStartup());
  HWND window = MainForm();
  const uint32_t pixel = 0;
  for (int i = 0; i < 5; ++i) {
    ScreenTimerTick();
    ScreenPresent(&pixel, 1, 1, 4);
  }
  MSG message{};
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(HeadlessHostTest, OnlyWithoutADisplayNamedDoesTheProgramRunHeadlessAndSaySoInOneLine) {
  {
    const ScopedVariable noHost("ORVALIS_HOST", nullptr);
    const ScopedVariable noX11("DISPLAY", nullptr);
    const ScopedVariable noWayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable noDriver("SDL_VIDEODRIVER", nullptr);
    const Startup startup = StartAndListen();
    ASSERT_TRUE(startup.started);
    EXPECT_STREQ(PlatformHost()->Name(), "headless");
    EXPECT_TRUE(OneLine(startup.said)) << startup.said;
    // Advice that works where it is given: what names a display, and what ends a headless run.
    EXPECT_TRUE(std::regex_search(startup.said, std::regex("\\bDISPLAY\\b"))) << startup.said;
    EXPECT_NE(startup.said.find("WAYLAND_DISPLAY"), std::string::npos) << startup.said;
    EXPECT_NE(startup.said.find("ORVALIS_HEADLESS_FRAMES"), std::string::npos) << startup.said;
    EXPECT_EQ(startup.said.find("ORVALIS_HOST=sdl"), std::string::npos) << startup.said;
  }
  PlatformShutdown();
  // Asked for, the headless host runs whatever display is named, and has nothing to explain.
  const ScopedVariable x11("DISPLAY", ":9999");
  const Startup startup = StartAndListen();
  ASSERT_TRUE(startup.started);
  EXPECT_STREQ(PlatformHost()->Name(), "headless");
  EXPECT_EQ(startup.said, "");
}

TEST_F(HeadlessHostTest, ScriptedFocusAndKeysReachTheProgram) {
  ASSERT_TRUE(PlatformStartup());
  HWND window = MainForm();
  EXPECT_EQ(GetForegroundWindow(), window);
  TestSetApplicationActive(false);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  TestSetApplicationActive(true);
  EXPECT_EQ(GetForegroundWindow(), window);
  constexpr BYTE keyA = 'A';  // letters' virtual-key codes are their capitals
  TestPressKey(keyA);
  BYTE keys[256];
  GetKeyboardState(keys);
  EXPECT_TRUE(keys[keyA] & 0x80);
  TestReleaseKey(keyA);
  GetKeyboardState(keys);
  EXPECT_FALSE(keys[keyA] & 0x80);
  TestCloseMainWindow();
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_EQ(message.hwnd, window);
}

}  // namespace
