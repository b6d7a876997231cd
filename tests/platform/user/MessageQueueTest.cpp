/*
 * Exercises the window message queue through the Win32-style calls. Posted messages wait in order
 * while sent ones reach the procedure at once, and peeking filters by window and by message range.
 * Quit and paint come after posted messages, and the tests also cover destroyed windows and key
 * translation. Windows come from the fixture's Popup, and what their procedure received is read
 * back with Logged or Sequence. The last two tests install an event source, which the queue turns
 * to once no message is queued.
 */
#include <algorithm>
#include <chrono>
#include <vector>

#include "WindowTestSupport.h"

namespace {

using MessageQueueTest = WindowFixture;

// Removes queued messages in order, records each id and dispatches it so the procedure runs. It
// stops right after WM_QUIT, which is recorded but not dispatched, so anything behind quit stays
// queued.
std::vector<UINT> Drain() {
  std::vector<UINT> seen;
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    seen.push_back(message.message);
    if (message.message == WM_QUIT) break;
    DispatchMessageA(&message);
  }
  return seen;
}

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderAndSentOnesAtOnce) {
  HWND window = Popup();
  PostMessageA(window, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  EXPECT_TRUE(Logged(WM_USER + 1).empty()) << "posting only queues";
  SendMessageA(window, WM_USER + 3, 0, 0);
  EXPECT_EQ(Logged(WM_USER + 3).size(), 1u) << "sending calls the procedure at once";
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  // The procedure received the sent message before the two posted ones, because those only ran
  // when Drain dispatched them.
  EXPECT_EQ(Sequence(window, {WM_USER + 1, WM_USER + 2, WM_USER + 3}),
            (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(MessageQueueTest, PeekingWithoutRemovingLeavesTheMessageAndFiltersSelect) {
  HWND first = Popup();
  HWND second = Popup();
  PostMessageA(first, WM_USER + 1, 11, 22);
  PostMessageA(second, WM_USER + 2, 0, 0);
  MSG message{};
  // An unfiltered peek yields the oldest message, from the first window, and PM_NOREMOVE leaves it
  // queued for the range peek further down.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.hwnd, first);
  EXPECT_EQ(message.wParam, 11u);
  EXPECT_EQ(message.lParam, 22);
  // The window filter passes over the older message of the first window and removes the second
  // window's.
  ASSERT_TRUE(PeekMessageA(&message, second, 0, 0, PM_REMOVE)) << "window filter";
  EXPECT_EQ(message.message, WM_USER + 2);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE))
      << "range filter";
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(message.hwnd, first);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  HWND window = Popup();
  // Quit is requested before the message is posted, yet GetMessageA hands out the posted message
  // first.
  PostQuitMessage(3);
  PostMessageA(window, WM_USER, 0, 0);
  MSG message{};
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 9, PM_REMOVE))
      << "a range that holds neither the posted message nor quit";
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, WM_USER);
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE)) << "quit belongs to no window";
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "quit is taken once";
  // A window handle the test never obtained from Popup makes GetMessageA report -1.
  EXPECT_EQ(GetMessageA(&message, reinterpret_cast<HWND>(uintptr_t{0x5}), 0, 0), -1);
}

TEST_F(MessageQueueTest, PaintComesLastAndRepeatsUntilValidated) {
  HWND window = Popup(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  Drain();  // the paint request of showing is answered by the default procedure
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  InvalidateRect(window, nullptr, TRUE);
  PostMessageA(window, WM_USER, 0, 0);
  MSG message{};
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 9, PM_NOREMOVE))
      << "a range without WM_PAINT or the posted message";
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER);
  // The update area was invalidated before the post, yet WM_PAINT is served only after the posted
  // message is gone.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_PAINT);
  // Removing WM_PAINT without dispatching it validates nothing, so the next peek produces it
  // again.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_PAINT) << "still invalid: asked again";
  ValidateRect(window, nullptr);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, UpdateAreaGrowsToCoverEveryInvalidatedRectangle) {
  HWND window = Popup(0, 0, 100, 100);
  const RECT first{10, 10, 20, 20};
  const RECT second{50, 5, 200, 15};
  InvalidateRect(window, &first, TRUE);
  InvalidateRect(window, &second, TRUE);
  RECT update{};
  // The update rectangle bounds both rectangles: left 10 and bottom 20 come from the first, top 5
  // from the second, and right 200 is cut to the 100-wide client.
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.top, 5);
  EXPECT_EQ(update.right, 100) << "clipped to the client area";
  EXPECT_EQ(update.bottom, 20);
  const RECT part{10, 10, 20, 20};
  // This removes only the first rectangle; the second still lies in the update area.
  ValidateRect(window, &part);
  EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE)) << "partly validated stays invalid";
  UpdateWindow(window);
  EXPECT_TRUE(Logged(WM_PAINT).empty()) << "hidden windows are not painted";
}

TEST_F(MessageQueueTest, MessagesForDestroyedWindowsAreDroppedSafely) {
  HWND window = Popup();
  PostMessageA(window, WM_USER, 0, 0);
  DestroyWindow(window);
  MSG message{};
  // The message posted before destruction stays queued and is still retrieved; dispatching it
  // yields 0.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&message), 0);
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
  // A null window posts to the thread itself; the message is queued, and dispatching it also gives
  // 0.
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0)) << "thread message";
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&message), 0);
}

TEST_F(MessageQueueTest, ClosingByDefaultDestroysTheWindow) {
  HWND window = Popup();
  // The default procedure turns SC_CLOSE into WM_CLOSE and then destroys the window, and all three
  // messages reach the procedure in that order.
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Sequence(window, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
            (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(MessageQueueTest, TranslationPostsCharactersForPrintableKeys) {
  HWND window = Popup();
  // The fields are hwnd, message, wParam, lParam, time and point; the virtual key 'A' comes back
  // as a lowercase 'a' in the posted WM_CHAR, while a cursor key posts nothing.
  MSG key{window, WM_KEYDOWN, 'A', 1, 0, {}};
  EXPECT_TRUE(TranslateMessage(&key));
  key.wParam = VK_LEFT;
  EXPECT_FALSE(TranslateMessage(&key));
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_CHAR);
  EXPECT_EQ(message.wParam, static_cast<WPARAM>('a'));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// An event source standing in for a host: it delivers one posted message per pump.
class ScriptedSource : public EventSource {
 public:
  // pending counts the WM_USER + 9 messages still to deliver, one per Pump; pumps and waits count
  // the calls, so a test can see when the queue turned to the host.
  explicit ScriptedSource(HWND window) : window_(window) {}
  void Pump() override {
    ++pumps;
    if (pending > 0) {
      --pending;
      PostMessageA(window_, WM_USER + 9, 0, 0);
    }
  }
  void Wait(uint32_t) override { ++waits; }
  void WaitUntil(std::chrono::steady_clock::time_point) override { ++waits; }
  int pending = 0;
  int pumps = 0;
  int waits = 0;

 private:
  HWND window_;
};

TEST_F(MessageQueueTest, HostEventsArriveWhenTheQueueRunsDry) {
  HWND window = Popup();
  ScriptedSource source(window);
  InstallEventSource(&source);
  PostMessageA(window, WM_USER, 0, 0);
  source.pending = 1;
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER);
  EXPECT_EQ(source.pumps, 0) << "queued messages first";
  // With the queue empty, the peek pumps the source, which posts WM_USER + 9, and then returns
  // that message.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 9);
  source.pending = 0;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  InstallEventSource(nullptr);
}

// A host that wakes at once for events that bring no message, noting when it was asked to wake.
class RestlessSource : public EventSource {
 public:
  void Pump() override {}
  void Wait(uint32_t) override {}
  void WaitUntil(std::chrono::steady_clock::time_point deadline) override { deadlines.push_back(deadline); }
  std::vector<std::chrono::steady_clock::time_point> deadlines;
};

TEST_F(MessageQueueTest, WaitingForTheNextTickNeverAimsPastIt) {
  RestlessSource source;
  InstallEventSource(&source);
  // The wait goes round once per wake-up, so over many waits the tick falls at every point of
  // its round; wherever it falls, the wait ends with the tick and never asks to sleep beyond.
  int overshoots = 0;
  for (int wait = 0; wait < 200; ++wait) {
    source.deadlines.clear();
    WaitMessageOrNextTick();
    // This time is taken after the wait has ended, and every deadline was recorded during it; a
    // deadline later than this moment asked to sleep beyond the tick.
    const auto returned = std::chrono::steady_clock::now();
    overshoots += static_cast<int>(std::count_if(source.deadlines.begin(), source.deadlines.end(),
                                                 [&](auto deadline) { return deadline > returned; }));
  }
  InstallEventSource(nullptr);
  EXPECT_EQ(overshoots, 0);
}

}  // namespace
