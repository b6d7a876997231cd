/*
 * Tests the display control TDXDraw against the scripted DirectDraw backend from
 * DisplayTestSupport, whose TestDDraw* calls refuse chosen calls, cap video memory, lose surfaces
 * and report the presented frame. Most tests use DXDrawTest::MakeDisplay to get a borderless form
 * whose client area the display fills, then drive Initialize, Finalize, Flip, SetOptions and
 * SetSize. They check the result in the shared log that every Recorder writes its notifications
 * and events into, or in the pixels of the last presented frame. The fixture owns the recorders so
 * they outlive the form that TearDown frees. The last tests load forms from stored text, so they
 * must register TDXDraw's class info before reading and unregister it afterwards.
 */
#include "display/DXDraw.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DisplayTestSupport.h"
#include "display/DXDrawDrivers.h"
#include "images/DIB.h"
#include "runtime/ComponentStream.h"
#include "runtime/Menus.h"

namespace {

// The log strings the tests compare against come from this table by position, so its order must
// follow the TDisplayNotifyCode enumeration; ncRestore, for instance, must be the seventh value.
const char* CodeName(TDisplayNotifyCode code) {
  static const char* const names[] = {"ncDestroying",      "ncInitializing", "ncInitialize",
                                      "ncInitializeSurface", "ncFinalize",     "ncFinalizeSurface",
                                      "ncRestore",         "ncSetSurfaceSize"};
  return names[code];
}

using Log = std::vector<std::string>;

// Writes every notification and event it receives into one log, optionally under a prefix.
class Recorder : public TObject {
 public:
  // Holds the log by reference, so the log must outlive the recorder. The prefix lets several
  // recorders share one log and still be told apart, as in "early ncRestore" against "late
  // ncRestore".
  explicit Recorder(std::vector<std::string>& log, std::string prefix = "") : Log(log), Prefix(std::move(prefix)) {}

  // Each call builds a new event bound to this object. RemoveNotifyListener(late.Listener())
  // therefore relies on events for the same object and method comparing equal, not on the same
  // event value being kept.
  TDisplayNotifyEvent Listener() { return MakeEvent<&Recorder::Notify>(this); }
  // These handlers log the "On..." names, while Notify logs the "nc..." names, so one log shows
  // how the display's own events interleave with its broadcasts to listeners.
  void Watch(TCustomDXDraw* dx) {
    dx->OnInitializing = MakeEvent<&Recorder::Initializing>(this);
    dx->OnInitialize = MakeEvent<&Recorder::Initialized>(this);
    dx->OnInitializeSurface = MakeEvent<&Recorder::SurfaceInitialized>(this);
    dx->OnRestoreSurface = MakeEvent<&Recorder::Restored>(this);
    dx->OnFinalize = MakeEvent<&Recorder::Finalized>(this);
    dx->OnFinalizeSurface = MakeEvent<&Recorder::SurfaceFinalized>(this);
  }

  void Notify(TCustomDXDraw*, TDisplayNotifyCode code) { Log.push_back(Prefix + CodeName(code)); }
  void Initializing(TObject*) { Log.push_back("OnInitializing"); }
  // When Latecomer is set, a second listener is registered from inside OnInitialize, which lets a
  // test check what a listener joining part-way through initialisation is told.
  void Initialized(TObject*) {
    Log.push_back("OnInitialize");
    if (Latecomer) Latecomer->AddNotifyListenerFrom(this);
  }
  void SurfaceInitialized(TObject*) { Log.push_back("OnInitializeSurface"); }
  void Restored(TObject*) { Log.push_back("OnRestoreSurface"); }
  void Finalized(TObject*) { Log.push_back("OnFinalize"); }
  void SurfaceFinalized(TObject*) { Log.push_back("OnFinalizeSurface"); }

  // A listener that registers itself while OnInitialize runs.
  struct Joiner {
    TCustomDXDraw* Display;
    Recorder* Listener;
    void AddNotifyListenerFrom(Recorder*) { Display->AddNotifyListener(Listener->Listener()); }
  };
  // Null means Initialized only logs. The test that sets it clears it again before the fixture
  // tears down.
  Joiner* Latecomer = nullptr;

  std::vector<std::string>& Log;
  std::string Prefix;
};

// A borderless form holding a display control over its whole client area.
class DXDrawTest : public DisplayTest {
 protected:
  // MakeForm and MakeClientDisplay come from the support code. The 640x480 default is the client
  // size that auto-sizing copies into the back surface; a 320x240 form gives SurfaceWidth 320.
  void MakeDisplay(TDXDrawOptions options, Integer width = 640, Integer height = 480) {
    form = MakeForm(width, height);
    dx = MakeClientDisplay(form, options);
  }

  // The presented frame's pixel at screen position (x, y), 0x00RRGGBB.
  static uint32_t FramePixel(Integer x, Integer y) {
    // Returns 0xDEADBEEF when there is no frame or the point lies past the right or bottom edge.
    // No expectation in this file uses that value, so a bad read fails the check. The index is
    // row-major: in a 100-wide frame, (25, 25) is element 25 * 100 + 25 = 2525.
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!TestLastFrame(pixels, width, height) || x >= width || y >= height) return 0xDEADBEEF;
    return pixels[static_cast<size_t>(y) * width + x];
  }

  // Recorders live as long as the test, so the display can still reach them while the form
  // is freed.
  Recorder& NewRecorder(std::string prefix = "") {
    // Each recorder lives on the heap, so the returned reference stays valid when the vector
    // grows.
    recorders.push_back(std::make_unique<Recorder>(log, std::move(prefix)));
    return *recorders.back();
  }
  // Deleting the form also frees the display it holds, and that finalises it. Tests that free the
  // form themselves set form to nullptr, so this delete does nothing for them.
  void TearDown() override {
    delete form;
    form = nullptr;
    DisplayTest::TearDown();
  }

  TForm* form = nullptr;
  // Owned by the form, not by the fixture.
  TDXDraw* dx = nullptr;
  // Shared by every recorder; tests clear it before the step they want to examine.
  Log log;
  std::vector<std::unique_ptr<Recorder>> recorders;
};

// The same set the stored form in kStoredDisplay carries. Its doRetainedMode and doHardware do not
// survive into EffectiveOptions.
const TDXDrawOptions GameOptions = {doFullScreen, doAllowReboot, doWaitVBlank, doCenter, do3D,
                                    doDirectX7Mode, doRetainedMode, doHardware, doSelectDriver};
// Only doCenter, so the blit driver presents the back surface centred in the control.
const TDXDrawOptions Windowed = {doCenter};

}  // namespace

// ---- Options ----

TEST_F(DXDrawTest, EffectiveOptionsFollowTheRequestedSet) {
  // Across these four requests doHardware never survives, doFlip is dropped when doSystemMemory is
  // also asked for, and doRetainedMode and doZBuffer are kept only in the last set, which has do3D
  // without doDirectX7Mode.
  MakeDisplay(GameOptions);
  EXPECT_EQ(dx->EffectiveOptions(), (TDXDrawOptions{doFullScreen, doAllowReboot, doWaitVBlank, doCenter,
                                                    do3D, doDirectX7Mode, doSelectDriver}));
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doFlip));

  dx->SetOptions(TDXDrawOptions::FromBits(0x368C));  // the defaults, windowed
  EXPECT_EQ(dx->EffectiveOptions(),
            (TDXDrawOptions{doWaitVBlank, doCenter, do3D, doDirectX7Mode, doSelectDriver}));

  dx->SetOptions({doFullScreen, doSystemMemory, doFlip, doRetainedMode, doZBuffer, doAllowPalette256});
  EXPECT_EQ(dx->EffectiveOptions(), (TDXDrawOptions{doFullScreen, doSystemMemory, doAllowPalette256}));
  dx->SetOptions({do3D, doRetainedMode, doZBuffer, doHardware});
  EXPECT_EQ(dx->EffectiveOptions(), (TDXDrawOptions{do3D, doRetainedMode, doZBuffer}));
}

TEST_F(DXDrawTest, OptionsWrittenWhileInitialisedChangeOnlyThePresentation) {
  MakeDisplay({doCenter, doWaitVBlank});
  dx->Initialize();
  // While initialised, only the presentation option takes effect at once: of these four, only
  // doStretch. The rest wait for the next Initialize.
  dx->SetOptions({doStretch, doFullScreen, doFlip, doAllowReboot});
  EXPECT_EQ(dx->EffectiveOptions(), TDXDrawOptions{doStretch});
  dx->Initialize();  // the new set takes full effect now
  EXPECT_EQ(dx->EffectiveOptions(), (TDXDrawOptions{doStretch, doFullScreen, doFlip, doAllowReboot}));
  // The flip driver is chosen only after the rebuild, once doFullScreen and doFlip are both in
  // effect.
  EXPECT_NE(dynamic_cast<TDXDrawDriverFlip*>(dx->DXDrawDriver()), nullptr);
}

TEST_F(DXDrawTest, CooperativeLevelFollowsTheEffectiveOptions) {
  MakeDisplay(TDXDrawOptions::FromBits(0x368C));
  dx->Initialize();
  // Each Initialize hands the backend a cooperative level worked out from the options in effect at
  // that moment.
  EXPECT_EQ(TestDDrawLastCooperativeLevel(), 0x08u) << "windowed: normal";
  dx->SetOptions(GameOptions);
  dx->Initialize();
  // The game's: full screen, exclusive, mode X and reboot.
  EXPECT_EQ(TestDDrawLastCooperativeLevel(), 0x53u);
  dx->SetOptions({doFullScreen, doNoWindowChange});
  dx->Initialize();
  // Adding doNoWindowChange to a full-screen set yields a different level from the game's set.
  EXPECT_EQ(TestDDrawLastCooperativeLevel(), 0x55u);
}

// ---- Listeners ----

TEST_F(DXDrawTest, NewListenersAreToldTheCurrentState) {
  MakeDisplay(Windowed);
  Recorder& early = NewRecorder("early ");
  Recorder& late = NewRecorder("late ");
  dx->AddNotifyListener(early.Listener());
  // A listener added before Initialize is told only the surface size.
  EXPECT_EQ(log, Log{"early ncSetSurfaceSize"});
  dx->Initialize();
  log.clear();
  dx->AddNotifyListener(late.Listener());
  // Once initialised, a newcomer is replayed every step of a finished initialisation in order:
  // size, initialise, surface, restore.
  EXPECT_EQ(log, (Log{"late ncSetSurfaceSize", "late ncInitialize", "late ncInitializeSurface", "late ncRestore"}));

  // Last registered first; registering again keeps one entry (after a goodbye and a new hello).
  log.clear();
  dx->BroadcastNotify(ncRestore);
  EXPECT_EQ(log, (Log{"late ncRestore", "early ncRestore"}));
  // Registering early again moves it ahead of late. The log is cleared straight after, so the
  // goodbye and hello it gets are not checked here.
  dx->AddNotifyListener(early.Listener());
  log.clear();
  dx->BroadcastNotify(ncRestore);
  EXPECT_EQ(log, (Log{"early ncRestore", "late ncRestore"}));

  log.clear();
  // Removing a listener from an initialised display tells that listener the surface and then the
  // display are gone, innermost first.
  dx->RemoveNotifyListener(late.Listener());
  EXPECT_EQ(log, (Log{"late ncFinalizeSurface", "late ncFinalize"}));
  log.clear();
  // A second removal of the same listener logs nothing and leaves early as the only listener.
  dx->RemoveNotifyListener(late.Listener());
  dx->BroadcastNotify(ncRestore);
  EXPECT_EQ(log, Log{"early ncRestore"});
  // Leaves no listener registered when TearDown frees the form.
  dx->RemoveNotifyListener(early.Listener());
}

TEST_F(DXDrawTest, AListenerJoiningDuringOnInitializeIsRestoredOnce) {
  MakeDisplay(Windowed);
  Recorder& events = NewRecorder();
  Recorder& joiner = NewRecorder("joiner ");
  // join registers joiner's listener on dx the moment events' OnInitialize runs.
  Recorder::Joiner join{dx, &joiner};
  events.Latecomer = &join;
  events.Watch(dx);
  dx->Initialize();
  // Only the tail from OnInitialize on is checked. The joiner gets the replay of size and
  // initialise, then hears the surface and restore broadcasts exactly once, each one before the
  // matching display event.
  const auto from = std::find(log.begin(), log.end(), "OnInitialize");
  ASSERT_NE(from, log.end());
  EXPECT_EQ(Log(from, log.end()), (Log{"OnInitialize", "joiner ncSetSurfaceSize", "joiner ncInitialize",
                                       "joiner ncInitializeSurface", "OnInitializeSurface",
                                       "joiner ncRestore", "OnRestoreSurface"}));
  // Cleared so that any later OnInitialize would not register the joiner a second time.
  events.Latecomer = nullptr;
}

// ---- Life ----

TEST_F(DXDrawTest, InitializeAndFinalizeTellEveryStepInOrder) {
  MakeDisplay(Windowed);
  Recorder& recorder = NewRecorder();
  recorder.Watch(dx);
  dx->AddNotifyListener(recorder.Listener());
  log.clear();
  // OnInitializing comes before its broadcast. For every later step the broadcast comes first and
  // the display's event follows it.
  dx->Initialize();
  EXPECT_EQ(log, (Log{"OnInitializing", "ncInitializing", "ncSetSurfaceSize", "ncInitialize", "OnInitialize",
                      "ncInitializeSurface", "OnInitializeSurface", "ncRestore", "OnRestoreSurface"}));
  EXPECT_TRUE(dx->Initialized());

  log.clear();
  // Initialize on an already initialised display first finalises it. On the way down each event
  // comes before its broadcast, the reverse of the order going up.
  dx->Initialize();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(Log(log.begin(), log.begin() + 5),
            (Log{"OnFinalizeSurface", "ncFinalizeSurface", "OnFinalize", "ncFinalize", "OnInitializing"}));

  log.clear();
  // Deleting the display finalises it and broadcasts ncDestroying last.
  delete dx;
  EXPECT_EQ(log, (Log{"OnFinalizeSurface", "ncFinalizeSurface", "OnFinalize", "ncFinalize", "ncDestroying"}));
}

TEST_F(DXDrawTest, FinalizeGoesOnPastAFailingHandler) {
  MakeDisplay(Windowed);
  Recorder& recorder = NewRecorder();
  dx->AddNotifyListener(recorder.Listener());
  struct Thrower : TObject {
    void Raise(TObject*) { throw Exception("handler failed"); }
  } thrower;
  // The handler throws during finalisation, in the middle of the teardown.
  dx->OnFinalizeSurface = MakeEvent<&Thrower::Raise>(&thrower);
  dx->Initialize();
  log.clear();
  // Finalize finishes tearing everything down before the handler's exception leaves it.
  EXPECT_EQ(MessageOf<Exception>([&] { dx->Finalize(); }), "handler failed");
  // The listener still hears that everything went, and nothing is left behind.
  EXPECT_EQ(log, (Log{"ncFinalizeSurface", "ncFinalize"}));
  EXPECT_FALSE(dx->Initialized());
  EXPECT_EQ(dx->DDraw(), nullptr);
  EXPECT_EQ(TestDDrawLiveSurfaces(), 0u);
  // thrower is a local that dies with the test body, so the event must not point at it afterwards.
  dx->OnFinalizeSurface = nullptr;
}

TEST_F(DXDrawTest, WithoutAFormNothingIsBuilt) {
  // Owned by Application and placed on no form, so Initialize has no form to find and raises
  // before anything is created. The test frees it itself.
  auto* alone = new TDXDraw(Application);
  EXPECT_EQ(MessageOf<EDXDrawError>([&] { alone->Initialize(); }), "Form not found");
  EXPECT_FALSE(alone->Initialized());
  EXPECT_EQ(alone->DDraw(), nullptr);
  delete alone;
}

TEST_F(DXDrawTest, BuildFailuresFinaliseAndRaise) {
  MakeDisplay(Windowed);
  Recorder& recorder = NewRecorder();
  recorder.Watch(dx);

  // TestDDrawRefuseNext makes the next named backend call fail. The three refusals here hit the
  // build at its three stages: the DirectDraw object, the primary surface and the back surface.
  TestDDrawRefuseNext(DDrawCall::DirectDrawCreate);
  EXPECT_EQ(MessageOf<EDirectDrawError>([&] { dx->Initialize(); }), "DirectDraw cannot be initialized");
  EXPECT_FALSE(dx->Initialized());

  TestDDrawRefuseNext(DDrawCall::CreateSurface);
  EXPECT_EQ(MessageOf<EDXDrawError>([&] { dx->Initialize(); }), "Primary Surface cannot be made");
  EXPECT_EQ(dx->Primary(), nullptr);
  EXPECT_EQ(TestDDrawLiveSurfaces(), 0u);

  // The primary is made; a back surface wider than any surface may be is refused in both
  // memories.
  dx->SetAutoSize(false);
  // Auto-size is turned off first so that the 20000x10 size is kept instead of following the
  // control.
  dx->SetSize(20000, 10);
  EXPECT_EQ(MessageOf<EDXDrawError>([&] { dx->Initialize(); }), "Surface cannot be made");
  EXPECT_EQ(dx->Surface(), nullptr);
  EXPECT_EQ(TestDDrawLiveSurfaces(), 0u);
  // No OnFinalize for an initialisation that never completed, and the stored size is kept.
  EXPECT_EQ(std::count(log.begin(), log.end(), "OnFinalize"), 0);
  EXPECT_EQ(dx->SurfaceWidth(), 20000);
}

TEST_F(DXDrawTest, BackSurfaceFallsBackToSystemMemoryOrFails) {
  MakeDisplay(Windowed);
  dx->Initialize();
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doSystemMemory));
  EXPECT_TRUE(dx->Surface()->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);

  // The primary takes what video memory there is; the back surface no longer fits.
  const uint32_t primaryBytes = TestDDrawVideoMemoryUsed() - 640u * 480u * 4u;
  dx->Finalize();
  TestDDrawSetVideoMemory(primaryBytes);
  dx->Initialize();
  // The fallback shows in EffectiveOptions only; the stored Options stay as requested (next
  // checks).
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doSystemMemory));
  EXPECT_TRUE(dx->Surface()->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  EXPECT_FALSE(dx->Options().Contains(doSystemMemory));

  dx->Finalize();
  TestDDrawSetVideoMemory(0);
  // With no video memory at all even the primary fails, and no fallback is offered for it.
  EXPECT_EQ(MessageOf<EDXDrawError>([&] { dx->Initialize(); }), "Primary Surface cannot be made");
}

TEST_F(DXDrawTest, RefusedDisplayModeFinalisesAndRaises) {
  // The backend offers only these two modes, both 16-bit.
  TestDDrawSetDisplayModes({{640, 480, 16}, {1024, 768, 16}});
  MakeDisplay({doFullScreen});
  dx->Display()->SetWidth(800);
  dx->Display()->SetHeight(600);
  dx->Display()->SetBitCount(32);
  dx->Display()->SetFixedBitCount(true);
  // Neither offered mode has a bit count of 32, and the bit count is fixed, so the mode change
  // fails and the build is undone.
  EXPECT_EQ(MessageOf<EDXDrawError>([&] { dx->Initialize(); }),
            "Display mode cannot be changed (800x600 32bit)");
  EXPECT_FALSE(dx->Initialized());
  EXPECT_EQ(dx->DDraw(), nullptr);
  EXPECT_EQ(TestDDrawLiveSurfaces(), 0u);

  // With the bit count free, the nearest larger mode of another ratio is taken.
  dx->Display()->SetFixedBitCount(false);
  dx->Display()->SetFixedSize(false);
  dx->Initialize();
  // 640x480 is smaller than the 800x600 asked for, so 1024x768 is taken. The display's settings
  // are rewritten to the mode actually set.
  EXPECT_EQ(TestDDrawCurrentDisplayMode(), (DDrawDisplayMode{1024, 768, 16}));
  EXPECT_EQ(dx->Display()->Width(), 1024);
  EXPECT_EQ(dx->Display()->BitCount(), 16);
}

TEST_F(DXDrawTest, AStoredSizeOfNothingMakesAOnePixelBackSurface) {
  MakeDisplay(Windowed);
  dx->SetAutoSize(false);
  dx->SetSize(0, 0);
  dx->Initialize();
  // A zero stored size still gives a back surface of at least one pixel each way.
  EXPECT_EQ(dx->Surface()->Width(), 1);
  EXPECT_EQ(dx->Surface()->Height(), 1);
}

// ---- Presenting ----

TEST_F(DXDrawTest, FullScreenFrameShowsTheTextWrittenOnTheBackSurface) {
  MakeDisplay({doFullScreen, doAllowReboot, doWaitVBlank, doCenter});
  dx->Display()->SetBitCount(32);
  form->Show();
  dx->Initialize();
  EXPECT_EQ(TestDDrawCurrentDisplayMode(), (DDrawDisplayMode{640, 480, 32}));
  ASSERT_EQ(dx->SurfaceWidth(), 640);
  ASSERT_EQ(dx->SurfaceHeight(), 480);

  TDirectDrawSurface* back = dx->Surface();
  // Black background, clear brush and white font, so only the glyphs light pixels.
  back->Fill(0);
  back->Canvas()->Brush()->SetStyle(bsClear);
  back->Canvas()->Font()->SetColor(clWhite);
  back->Canvas()->Font()->SetHeight(-16);
  back->Canvas()->TextOut(0, 0, "FPS: 30, Explosions 7");
  // Ends canvas drawing on the back surface before it is presented.
  back->Canvas()->Release();
  const uint32_t frames = TestFrameCount();
  const uint32_t waits = TestDDrawVerticalBlankWaits();
  // With doWaitVBlank in effect, one Flip means one presented frame and one wait for the vertical
  // blank.
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames + 1);
  EXPECT_EQ(TestDDrawVerticalBlankWaits(), waits + 1);

  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(TestLastFrame(pixels, width, height));
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  // Lit pixels are counted inside the top-left 320x24 box, where text 16 pixels high starts, and
  // everywhere else. Any light outside the box is stray drawing.
  Integer textPixels = 0, elsewhere = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool lit = pixels[static_cast<size_t>(y) * width + x] != 0;
      (x < 320 && y < 24 ? textPixels : elsewhere) += lit;
    }
  EXPECT_GT(textPixels, 100);
  EXPECT_EQ(elsewhere, 0);
  // The frame's top byte is zero, matching the 0x00RRGGBB layout.
  EXPECT_EQ(FramePixel(0, 0) & 0xFF000000u, 0u);
}

TEST_F(DXDrawTest, BlitDriverCentresOrStretchesTheBackSurface) {
  MakeDisplay(Windowed, 100, 100);
  dx->SetAutoSize(false);
  dx->SetSize(50, 50);
  dx->Initialize();
  dx->Surface()->Fill(0xFF0000);
  dx->Flip();
  // A 50x50 surface centred in 100x100 starts at (100 - 50) / 2 = 25, so columns and rows 25 to 74
  // are red while 24 and 75 stay black.
  EXPECT_EQ(FramePixel(25, 25), 0xFF0000u);
  EXPECT_EQ(FramePixel(74, 74), 0xFF0000u);
  EXPECT_EQ(FramePixel(24, 25), 0u);
  EXPECT_EQ(FramePixel(75, 74), 0u);

  // Options changed while initialised take effect on the very next Flip.
  dx->SetOptions({doCenter, doStretch});  // stretching wins
  dx->Flip();
  EXPECT_EQ(FramePixel(0, 0), 0xFF0000u);
  EXPECT_EQ(FramePixel(99, 99), 0xFF0000u);
  // (100, 100) lies past the 100x100 frame, so FramePixel gives 0 only if the frame is no larger
  // than the control.
  EXPECT_EQ(FramePixel(100, 100), 0u);  // the clipper keeps to the control

  // A back surface larger than the control moves up and left by half the difference.
  dx->SetOptions({doCenter});
  dx->SetSize(161, 160);
  ASSERT_EQ(dx->SurfaceWidth(), 161);
  dx->Surface()->Fill(0);
  // The mark sits at (30, 30) on the surface. A -30 offset moves it to the frame's origin.
  dx->Surface()->SetPixels(30, 30, 0x00FF00);
  dx->Flip();
  EXPECT_EQ(FramePixel(0, 0), 0x00FF00u);  // (100 - 161) div 2 = -30

  // With no placement option the surface is drawn at the origin, so the mark stays at (30, 30).
  dx->SetOptions({});
  dx->Flip();
  EXPECT_EQ(FramePixel(30, 30), 0x00FF00u);
}

TEST_F(DXDrawTest, FlipPresentsNothingWhenToldToSkipOrUninitialised) {
  MakeDisplay(Windowed);
  // The flag is consumed by Flip even on an uninitialised display, which presents nothing anyway.
  SkipNextFlip = true;
  dx->Flip();
  EXPECT_FALSE(SkipNextFlip);
  EXPECT_EQ(TestFrameCount(), 0u);

  dx->Initialize();
  const uint32_t frames = TestFrameCount();
  SkipNextFlip = true;
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames);
  EXPECT_FALSE(SkipNextFlip);
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames + 1);
}

TEST_F(DXDrawTest, LostSurfacesAreRestoredBeforeTheFrameOrTheFrameIsDropped) {
  MakeDisplay(Windowed);
  Recorder& recorder = NewRecorder();
  recorder.Watch(dx);
  dx->Initialize();
  dx->AddNotifyListener(recorder.Listener());
  log.clear();
  uint32_t frames = TestFrameCount();
  TestDDrawLoseAllSurfaces();
  // The backend refuses the fill because the surface is lost.
  dx->Surface()->Fill(0x0000FF);  // refused: the surface is lost
  // Flip restores the lost surfaces first, broadcasting and raising the restore events, and then
  // presents.
  dx->Flip();
  EXPECT_EQ(log, (Log{"ncRestore", "OnRestoreSurface"}));
  EXPECT_GT(TestFrameCount(), frames);

  // While the surfaces cannot be restored no frame goes out.
  log.clear();
  TestDDrawLoseAllSurfaces();
  // Restore fails twice. The refusals are spent by the CanDraw check and the first Flip, so that
  // Flip presents nothing and logs nothing, and the second restores and presents.
  TestDDrawRefuseNext(DDrawCall::Restore, DDERR_SURFACELOST, 2);
  EXPECT_FALSE(dx->CanDraw());
  frames = TestFrameCount();
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames);
  EXPECT_TRUE(log.empty());
  dx->Flip();
  EXPECT_EQ(log, (Log{"ncRestore", "OnRestoreSurface"}));
  EXPECT_GT(TestFrameCount(), frames);
  dx->RemoveNotifyListener(recorder.Listener());
}

TEST_F(DXDrawTest, FlipDriverPresentsOnlyForTheActiveForm) {
  MakeDisplay({doFullScreen, doFlip});
  dx->Display()->SetBitCount(32);
  dx->Initialize();
  ASSERT_NE(dynamic_cast<TDXDrawDriverFlip*>(dx->DXDrawDriver()), nullptr);
  ASSERT_NE(ISurface(dx->Surface()), nullptr);
  const uint32_t frames = TestFrameCount();
  // The form is not shown yet, so nothing is presented. The primary still reports DD_OK, so the
  // skipped frame is not treated as an error.
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames);
  EXPECT_EQ(dx->Primary()->DXResult(), DD_OK);

  form->Show();
  ASSERT_TRUE(form->Active());
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames + 1);
  // Resizing is ignored here; the back surface keeps the 640 width of the display mode.
  dx->SetSize(300, 200);  // the flipping chain cannot be resized
  EXPECT_EQ(dx->SurfaceWidth(), 640);
}

TEST_F(DXDrawTest, PaintingPresentsWithoutWaitingForTheVerticalBlank) {
  MakeDisplay({doCenter, doWaitVBlank});
  dx->Initialize();
  const uint32_t frames = TestFrameCount();
  const uint32_t waits = TestDDrawVerticalBlankWaits();
  // WM_PAINT presents one frame but skips the vertical-blank wait, even though doWaitVBlank stays
  // in effect.
  dx->Perform(WM_PAINT, 0, 0);
  EXPECT_EQ(TestFrameCount(), frames + 1);
  EXPECT_EQ(TestDDrawVerticalBlankWaits(), waits);
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doWaitVBlank));
}

TEST_F(DXDrawTest, AtDesignTimePaintingOutlinesTheControlAndNamesItsClass) {
  TDIB picture;
  picture.SetSize(100, 100, 32);
  picture.Canvas()->Brush()->SetColor(clWhite);
  picture.Canvas()->FillRect(Rect(0, 0, 100, 100));
  // A parentless control in design mode; its default size is 100x100.
  TDXDraw designed(nullptr);
  designed.SetDesigning(true);
  ASSERT_EQ(designed.Width(), 100);
  // Borrows the DIB's device context so the design-time paint lands in picture.
  designed.Canvas()->SetHandle(picture.Canvas()->Handle());
  designed.Perform(WM_PAINT, 0, 0);
  const TSize caption = designed.Canvas()->TextExtent("(TDXDraw)");
  // Detached before the caption size is used, so the control no longer draws into the DIB's device
  // context.
  designed.Canvas()->SetHandle(nullptr);
  // Drops the top byte so that colours compare as 0x00RRGGBB.
  auto at = [&](Integer x, Integer y) { return picture.Pixels(x, y) & 0xFFFFFFu; };

  // The outline is dashed: black with gaps along every side.
  for (bool vertical : {false, true})
    for (Integer edge : {0, 99}) {
      Integer black = 0, gaps = 0;
      // Corners 0 and 99 are left out. A side passes when it has more than twice as many black
      // pixels as white ones and at least one white gap.
      for (Integer along = 1; along < 99; ++along) {
        const DWORD pixel = vertical ? at(edge, along) : at(along, edge);
        black += pixel == 0;
        gaps += pixel == 0xFFFFFF;
      }
      EXPECT_GT(black, 2 * gaps) << (vertical ? "column " : "row ") << edge;
      EXPECT_GT(gaps, 0) << (vertical ? "column " : "row ") << edge;
    }
  // Grey diagonals from corner to corner.
  for (Integer i : {5, 20, 70, 94}) {
    EXPECT_EQ(at(i, i), 0x808080u) << i;
    // (i, 100 - i) follows the other diagonal, for example (5, 95) and (94, 6).
    EXPECT_EQ(at(i, 100 - i), 0x808080u) << i;
  }
  // A point on neither diagonal keeps the white background.
  EXPECT_EQ(at(30, 20), 0xFFFFFFu);

  // The class name in brackets, centred on the button face colour.
  const Integer left = (100 - caption.cx) / 2, top = (100 - caption.cy) / 2;
  const DWORD face = ColorToRGB(clBtnFace);
  // A white face colour could not be told from the background, and the box-edge checks below would
  // prove nothing.
  ASSERT_NE(face, 0xFFFFFFu);
  EXPECT_EQ(at(left, top), face);
  EXPECT_EQ(at(left + caption.cx - 1, top + caption.cy - 1), face);
  EXPECT_NE(at(left - 1, top), face);
  EXPECT_NE(at(left + caption.cx, top + caption.cy - 1), face);
  // Counts black text pixels inside the caption box; more than 20 shows the name was drawn.
  Integer ink = 0;
  for (Integer y = top; y < top + caption.cy; ++y)
    for (Integer x = left; x < left + caption.cx; ++x) ink += at(x, y) == 0;
  EXPECT_GT(ink, 20);
}

TEST_F(DXDrawTest, PaletteChangesAndNewWindowsReachTheDisplay) {
  MakeDisplay(Windowed);
  Recorder& recorder = NewRecorder();
  dx->Initialize();
  dx->AddNotifyListener(recorder.Listener());
  log.clear();
  // PaletteChanged(false) returns false and broadcasts nothing. PaletteChanged(true) returns true
  // and broadcasts one restore.
  EXPECT_FALSE(dx->PaletteChanged(false));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(dx->PaletteChanged(true));
  EXPECT_EQ(log, Log{"ncRestore"});

  // A new window for the control: the clipper follows it.
  dx->DestroyHandle();
  // Reading Handle after DestroyHandle makes a new window, and the clipper must point at that one.
  HWND window = dx->Handle();
  HWND clipped = nullptr;
  ASSERT_EQ(IClipper(dx->Clipper())->GetHWnd(&clipped), DD_OK);
  EXPECT_EQ(clipped, window);
  dx->RemoveNotifyListener(recorder.Listener());
}

TEST_F(DXDrawTest, FlipDriverWithoutABackBufferDrawsNothingAndRaisesNothing) {
  MakeDisplay({doFullScreen, doFlip});
  dx->Display()->SetBitCount(32);
  // The back buffer cannot be fetched from the flipping chain, yet Initialize completes without
  // raising.
  TestDDrawRefuseNext(DDrawCall::GetAttachedSurface);
  dx->Initialize();
  EXPECT_EQ(ISurface(dx->Surface()), nullptr);
  form->Show();
  const uint32_t frames = TestFrameCount();
  EXPECT_FALSE(dx->CanDraw());
  dx->Flip();
  EXPECT_EQ(TestFrameCount(), frames);
}

// ---- Back-surface size ----

TEST_F(DXDrawTest, ResizingTheBackSurfaceRemakesItWithItsEvents) {
  MakeDisplay(Windowed);
  dx->SetAutoSize(false);
  Recorder& recorder = NewRecorder();
  recorder.Watch(dx);
  dx->Initialize();
  dx->AddNotifyListener(recorder.Listener());
  log.clear();
  // With auto-size off, resizing an initialised display rebuilds only the back surface: finalise,
  // initialise, then the size broadcast last.
  dx->SetSize(200, 150);
  EXPECT_EQ(log, (Log{"ncFinalizeSurface", "OnFinalizeSurface", "ncInitializeSurface", "OnInitializeSurface",
                      "ncSetSurfaceSize"}));
  EXPECT_EQ(dx->SurfaceWidth(), 200);
  EXPECT_EQ(dx->Surface()->Height(), 150);
  log.clear();
  dx->SetSize(200, 150);  // unchanged: nothing happens
  EXPECT_TRUE(log.empty());

  dx->Finalize();
  // Finalize keeps the stored size for the next build.
  EXPECT_EQ(dx->SurfaceWidth(), 200);
  EXPECT_EQ(dx->SurfaceHeight(), 150);
  dx->RemoveNotifyListener(recorder.Listener());
}

TEST_F(DXDrawTest, AutoSizeFollowsTheControl) {
  MakeDisplay(Windowed, 320, 240);
  // Auto-size is on by default, so the stored size follows the 320x240 control even before
  // Initialize.
  EXPECT_EQ(dx->SurfaceWidth(), 320);
  dx->Initialize();
  EXPECT_EQ(dx->Surface()->Width(), 320);
  EXPECT_EQ(dx->Surface()->Height(), 240);
  // While initialised, resizing the form remakes the back surface at the new control size.
  form->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(dx->Surface()->Width(), 400);
  EXPECT_EQ(dx->Surface()->Height(), 300);
}

// ---- The form's messages ----

TEST_F(DXDrawTest, TheFormsFirstShowingInitialisesOnce) {
  MakeDisplay(Windowed);
  dx->SetAutoInitialize(true);
  Recorder& recorder = NewRecorder();
  recorder.Watch(dx);
  // With AutoInitialize the form's first showing initialises the display. Hiding and showing again
  // does not initialise a second time.
  form->Show();
  EXPECT_TRUE(dx->Initialized());
  form->Hide();
  form->Show();
  EXPECT_EQ(std::count(log.begin(), log.end(), "OnInitialize"), 1);

  // Moving or sizing finalises at the start and initialises at the end.
  form->Perform(WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_FALSE(dx->Initialized());
  form->Perform(WM_EXITSIZEMOVE, 0, 0);
  EXPECT_TRUE(dx->Initialized());
  form->Perform(WM_DESTROY, 0, 0);
  EXPECT_FALSE(dx->Initialized());
}

TEST_F(DXDrawTest, AFailedFirstShowingIsNotRetried) {
  MakeDisplay(Windowed);
  dx->SetAutoInitialize(true);
  TestDDrawRefuseNext(DDrawCall::DirectDrawCreate);
  // The failure does not escape Show.
  form->Show();  // the application reports the failure
  EXPECT_FALSE(dx->Initialized());
  form->Hide();
  form->Show();
  // The first showing counts as done even though it failed, so showing again does not try again.
  EXPECT_FALSE(dx->Initialized());
}

TEST_F(DXDrawTest, FreeingTheFormFinalisesTheDisplay) {
  MakeDisplay(Windowed);
  dx->Initialize();
  EXPECT_GT(TestDDrawLiveSurfaces(), 0u);
  delete form;
  // Cleared so TearDown does not free the form twice.
  form = nullptr;
  EXPECT_EQ(TestDDrawLiveSurfaces(), 0u);
}

// ---- Palette ----

TEST_F(DXDrawTest, PaletteKeepsTheSystemColoursUnlessAllowedAll) {
  TColorTable table;
  // RGBQUAD runs blue, green, red, so {1, 2, 3} is red 3, green 2 and blue 1, the PALETTEENTRY {3,
  // 2, 1, 0} expected below.
  table.fill(RGBQUAD{1, 2, 3, 0});
  TPaletteEntryTable system;
  ReadSystemPalette(system);
  TPaletteEntryTable entries;
  // The system palette is read on the screen's device context, given back at once.
  const uint32_t screenDCs = TestUserScreenDCsTaken();
  ColorTableToPaletteEntries(table, false, entries);
  EXPECT_EQ(TestUserScreenDCsTaken(), screenDCs + 1);
  EXPECT_EQ(TestUserScreenDCsOut(), 0u);
  for (int i = 0; i < 256; ++i) {
    // The first ten and last ten entries keep the system colours; all 256 entries get the same
    // flag byte.
    const bool reserved = i < 10 || i >= 246;
    const PALETTEENTRY expected = reserved ? system[i] : PALETTEENTRY{3, 2, 1, 0};
    EXPECT_EQ(entries[i].peRed, expected.peRed) << i;
    EXPECT_EQ(entries[i].peBlue, expected.peBlue) << i;
    EXPECT_EQ(entries[i].peFlags, 0x40) << i;
  }
  // Allowing all 256 entries takes the table for entries 0 and 255 as well and reads no system
  // palette, so the screen DC count stays unchanged.
  ColorTableToPaletteEntries(table, true, entries);
  EXPECT_EQ(entries[0].peRed, 3);
  EXPECT_EQ(entries[255].peBlue, 1);
  EXPECT_EQ(TestUserScreenDCsTaken(), screenDCs + 1);

  // The display's own colour tables start from the system palette, read the same way.
  MakeDisplay({doFullScreen, doAllowPalette256});
  EXPECT_EQ(TestUserScreenDCsTaken(), screenDCs + 2);
  EXPECT_EQ(TestUserScreenDCsOut(), 0u);
  dx->Initialize();
  ASSERT_NE(IPalette(dx->Palette()), nullptr);
  // Blue 9 and red 7 in RGBQUAD order. Passing the display's own table back through SetColorTable
  // writes it into the DirectDraw palette.
  dx->ColorTable().fill(RGBQUAD{9, 8, 7, 0});
  dx->SetColorTable(dx->ColorTable());
  PALETTEENTRY first{};
  ASSERT_EQ(IPalette(dx->Palette())->GetEntries(0, 0, 1, &first), DD_OK);
  EXPECT_EQ(first.peRed, 7);
  EXPECT_EQ(first.peBlue, 9);
}

// ---- Driver choice and the stream ----

TEST_F(DXDrawTest, DriverIsCopiedWhenReadable) {
  MakeDisplay(Windowed);
  const GUID guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The display keeps its own copy of the GUID, not the pointer it was given; nullptr clears it.
  dx->SetDriver(&guid);
  ASSERT_NE(dx->Driver(), nullptr);
  EXPECT_NE(dx->Driver(), &guid);
  EXPECT_EQ(dx->Driver()->Data1, 1u);
  dx->SetDriver(nullptr);
  EXPECT_EQ(dx->Driver(), nullptr);
}

TEST_F(DXDrawTest, PublishesItsSettings) {
  const TPropInfo* surfaceWidth = GetPropInfo(&TDXDraw::StaticClassInfo(), "SurfaceWidth");
  ASSERT_NE(surfaceWidth, nullptr);
  // SurfaceWidth has a default of 640, so it is written only when it differs from that.
  EXPECT_EQ(surfaceWidth->DefaultValue, 640);
  const TPropInfo* options = GetPropInfo(&TDXDraw::StaticClassInfo(), "Options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->Kind(), tkSet);
  EXPECT_FALSE(options->DefaultValue.has_value());  // always stored
  for (const char* event : {"OnFinalize", "OnFinalizeSurface", "OnInitialize", "OnInitializeSurface",
                            "OnInitializing", "OnRestoreSurface"})
    EXPECT_EQ(GetPropInfo(&TDXDraw::StaticClassInfo(), event)->Kind(), tkMethod) << event;

  MakeDisplay(Windowed);
  // Set through the published property while the display is uninitialised, so the whole set takes
  // effect at once.
  SetOrdProp(dx, "Options", TDXDrawOptions{doFullScreen, doFlip}.Bits());
  EXPECT_EQ(dx->EffectiveOptions(), (TDXDrawOptions{doFullScreen, doFlip}));
  const TPropInfo* display = GetPropInfo(dx, "Display");
  ASSERT_NE(display, nullptr);
  // Display is published as an object property that returns the display's settings object.
  EXPECT_EQ(std::get<TObject*>(display->Get(dx)), dx->Display());
}

// ---- Stored settings ----

namespace {

// A form that reads its display from stored settings, as the game's main form does.
class TDisplayForm : public TForm {
  // ReadFormText resolves the handler names in the text through the published methods, and the
  // DXDraw object through the published field of the same name.
  ORVALIS_CLASS(TDisplayForm, TForm)

  using TForm::TForm;
  void Load(std::string_view Text) { ReadFormText(Text); }
  void DisplayInitialized(TObject*) { ++Initializations; }
  void DisplayFinalized(TObject*) { ++Finalizations; }

  TDXDraw* DXDraw = nullptr;
  Integer Initializations = 0;
  Integer Finalizations = 0;
};

// The stored size is 480x281 and the display mode is 1024x768 at a fixed 32 bits, with the size
// free.
constexpr const char* kStoredDisplay = R"(
object DisplayForm: TDisplayForm
  BorderStyle = bsNone
  ClientHeight = 281
  ClientWidth = 480
  object DXDraw: TDXDraw
    Left = 0
    Top = 0
    Width = 480
    Height = 281
    AutoInitialize = True
    AutoSize = True
    Color = clBlack
    Display.BitCount = 32
    Display.FixedBitCount = True
    Display.FixedRatio = True
    Display.FixedSize = False
    Display.Height = 768
    Display.Width = 1024
    Options = [doFullScreen, doAllowReboot, doWaitVBlank, doCenter, do3D, doDirectX7Mode, doRetainedMode, doHardware, doSelectDriver]
    SurfaceHeight = 281
    SurfaceWidth = 480
    OnFinalize = DisplayFinalized
    OnInitialize = DisplayInitialized
    Align = alClient
  end
end
)";

}  // namespace

const TClassInfo& TDisplayForm::StaticClassInfo() {
  // These names must match those in kStoredDisplay: the reader finds handlers and the DXDraw field
  // by name.
  static const TClassInfo info = DefineClass<TDisplayForm>(
      {},
      {PublishedMethod<&TDisplayForm::DisplayInitialized>("DisplayInitialized"),
       PublishedMethod<&TDisplayForm::DisplayFinalized>("DisplayFinalized")},
      {PublishedField("DXDraw", &TDisplayForm::DXDraw)});
  return info;
}

TEST_F(DXDrawTest, StoredSettingsMakeADisplayThatStartsOnTheFirstShowing) {
  // The reader can create a TDXDraw from its class name only while it is registered.
  RegisterClass(&TDXDraw::StaticClassInfo());
  auto* stored = new TDisplayForm(Application);
  stored->Load(kStoredDisplay);
  TDXDraw* display = stored->DXDraw;
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Form(), stored);
  EXPECT_FALSE(display->Initialized());  // loading does not initialise on a form
  EXPECT_EQ(display->Display()->Width(), 1024);
  EXPECT_EQ(display->Display()->BitCount(), 32);
  EXPECT_FALSE(display->Display()->FixedSize());
  EXPECT_EQ(display->Options(), GameOptions);
  EXPECT_EQ(display->SurfaceWidth(), 480);

  stored->Show();
  EXPECT_TRUE(display->Initialized());
  EXPECT_EQ(stored->Initializations, 1);
  // The free size does not matter here, since the backend's mode list, left as earlier tests set
  // it, accepts 1024x768x32.
  EXPECT_EQ(TestDDrawCurrentDisplayMode(), (DDrawDisplayMode{1024, 768, 32}));
  // The mode change stretches the borderless form over the screen, and the back surface follows
  // the control that fills it.
  EXPECT_EQ(display->Surface()->Width(), 1024);
  EXPECT_EQ(display->Surface()->Height(), 768);

  display->Display()->SetWidth(1280);
  display->Display()->SetHeight(1024);
  // Re-initialising with a new mode finalises once and initialises again, and the form's counters
  // show both.
  display->Initialize();
  EXPECT_EQ(stored->Finalizations, 1);
  EXPECT_EQ(stored->Initializations, 2);
  EXPECT_EQ(TestDDrawCurrentDisplayMode(), (DDrawDisplayMode{1280, 1024, 32}));
  // The application frees the form (and so the display) at the end, while the form is whole.
  UnRegisterClass(&TDXDraw::StaticClassInfo());
}

// ---- The class library's control properties ----

namespace {

// A form with a handler for every kind of event a display control publishes.
class TControlEventsForm : public TForm {
  // One handler for each event signature the display publishes, plus the menu that PopupMenu
  // refers to.
  ORVALIS_CLASS(TControlEventsForm, TForm)

  using TForm::TForm;
  void Load(std::string_view Text) { ReadFormText(Text); }
  void Notified(TObject*) {}
  void Dropped(TObject*, TObject*, Integer, Integer) {}
  void DraggedOver(TObject*, TObject*, Integer, Integer, TDragState, bool&) {}
  void DragStarted(TObject*, TDragObject*&) {}
  void KeyChanged(TObject*, Word&, TShiftState) {}
  void KeyPressed(TObject*, char&) {}
  void MouseChanged(TObject*, TMouseButton, TShiftState, Integer, Integer) {}
  void MouseMoved(TObject*, TShiftState, Integer, Integer) {}

  TPopupMenu* Menu = nullptr;
  TDXDraw* DXDraw = nullptr;
};

// Height 500 is stored but MaxHeight is 400, so the loaded control is 400 high.
constexpr const char* kStoredControlProperties = R"(
object ControlEventsForm: TControlEventsForm
  object Menu: TPopupMenu
  end
  object DXDraw: TDXDraw
    Left = 0
    Top = 0
    Width = 300
    Height = 500
    Anchors = [akLeft, akTop, akRight]
    AutoInitialize = False
    Constraints.MaxHeight = 400
    Constraints.MinWidth = 50
    DragCursor = crHandPoint
    DragMode = dmAutomatic
    ParentShowHint = False
    PopupMenu = Menu
    ShowHint = True
    TabOrder = 2
    TabStop = True
    OnClick = Notified
    OnDblClick = Notified
    OnDragDrop = Dropped
    OnDragOver = DraggedOver
    OnEndDrag = Dropped
    OnEnter = Notified
    OnExit = Notified
    OnKeyDown = KeyChanged
    OnKeyPress = KeyPressed
    OnKeyUp = KeyChanged
    OnMouseDown = MouseChanged
    OnMouseMove = MouseMoved
    OnMouseUp = MouseChanged
    OnStartDrag = DragStarted
  end
end
)";

}  // namespace

const TClassInfo& TControlEventsForm::StaticClassInfo() {
  // Every handler and both fields are published under the names the stored text uses.
  static const TClassInfo info = DefineClass<TControlEventsForm>(
      {},
      {PublishedMethod<&TControlEventsForm::Notified>("Notified"),
       PublishedMethod<&TControlEventsForm::Dropped>("Dropped"),
       PublishedMethod<&TControlEventsForm::DraggedOver>("DraggedOver"),
       PublishedMethod<&TControlEventsForm::DragStarted>("DragStarted"),
       PublishedMethod<&TControlEventsForm::KeyChanged>("KeyChanged"),
       PublishedMethod<&TControlEventsForm::KeyPressed>("KeyPressed"),
       PublishedMethod<&TControlEventsForm::MouseChanged>("MouseChanged"),
       PublishedMethod<&TControlEventsForm::MouseMoved>("MouseMoved")},
      {PublishedField("Menu", &TControlEventsForm::Menu), PublishedField("DXDraw", &TControlEventsForm::DXDraw)});
  return info;
}

TEST_F(DXDrawTest, StoredControlPropertiesLoadAndWriteBack) {
  RegisterClass(&TDXDraw::StaticClassInfo());
  RegisterClass(&TPopupMenu::StaticClassInfo());
  // Run once on the loaded form and once on the form read back from the stream.
  auto expectStored = [](TControlEventsForm* form) {
    TDXDraw* display = form->DXDraw;
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->Anchors(), (TAnchors{akLeft, akTop, akRight}));
    EXPECT_EQ(display->Constraints()->MaxHeight(), 400);
    EXPECT_EQ(display->Height(), 400) << "the constraints limit the size";
    EXPECT_EQ(display->Constraints()->MinWidth(), 50);
    EXPECT_EQ(display->DragCursor(), crHandPoint);
    EXPECT_EQ(display->DragMode(), dmAutomatic);
    EXPECT_FALSE(display->ParentShowHint());
    EXPECT_TRUE(display->ShowHint());
    EXPECT_EQ(display->PopupMenu(), form->Menu);
    EXPECT_EQ(display->TabOrder(), 2);
    EXPECT_TRUE(display->TabStop());
    EXPECT_TRUE(display->OnClick == MakeEvent<&TControlEventsForm::Notified>(form));
    EXPECT_TRUE(display->OnDblClick == MakeEvent<&TControlEventsForm::Notified>(form));
    EXPECT_TRUE(display->OnDragDrop == MakeEvent<&TControlEventsForm::Dropped>(form));
    EXPECT_TRUE(display->OnDragOver == MakeEvent<&TControlEventsForm::DraggedOver>(form));
    EXPECT_TRUE(display->OnEndDrag == MakeEvent<&TControlEventsForm::Dropped>(form));
    EXPECT_TRUE(display->OnEnter == MakeEvent<&TControlEventsForm::Notified>(form));
    EXPECT_TRUE(display->OnExit == MakeEvent<&TControlEventsForm::Notified>(form));
    EXPECT_TRUE(display->OnKeyDown == MakeEvent<&TControlEventsForm::KeyChanged>(form));
    EXPECT_TRUE(display->OnKeyPress == MakeEvent<&TControlEventsForm::KeyPressed>(form));
    EXPECT_TRUE(display->OnKeyUp == MakeEvent<&TControlEventsForm::KeyChanged>(form));
    EXPECT_TRUE(display->OnMouseDown == MakeEvent<&TControlEventsForm::MouseChanged>(form));
    EXPECT_TRUE(display->OnMouseMove == MakeEvent<&TControlEventsForm::MouseMoved>(form));
    EXPECT_TRUE(display->OnMouseUp == MakeEvent<&TControlEventsForm::MouseChanged>(form));
    EXPECT_TRUE(display->OnStartDrag == MakeEvent<&TControlEventsForm::DragStarted>(form));
  };
  auto* stored = new TControlEventsForm(Application);
  stored->Load(kStoredControlProperties);
  expectStored(stored);

  TMemoryStream written;
  // Writes the whole form, handler references included, in the binary component format.
  WriteComponent(written, stored);
  delete stored;  // the copy takes its name
  auto* reread = new TControlEventsForm(Application);
  written.SetPosition(0);
  ReadComponent(written, reread);
  expectStored(reread);
  TMemoryStream rewritten;
  WriteComponent(rewritten, reread);
  // Writing the re-read form again must give the same bytes, so nothing is lost or added on the
  // round trip.
  ASSERT_EQ(rewritten.Size(), written.Size());
  EXPECT_EQ(std::memcmp(rewritten.Memory(), written.Memory(), static_cast<size_t>(written.Size())), 0);

  // The reference goes with the menu; untouched settings are not written.
  delete reread->Menu;
  // Freeing the menu clears the display's reference to it.
  EXPECT_EQ(reread->DXDraw->PopupMenu(), nullptr);
  auto* plain = new TDXDraw(Application);
  EXPECT_EQ(plain->DragCursor(), crDrag);
  EXPECT_TRUE(plain->ParentShowHint());
  // A plain display keeps the class defaults, and ShowHint left untouched is not stored.
  EXPECT_FALSE(GetPropInfo(plain, "ShowHint")->IsStored(plain));
  EXPECT_EQ(plain->TabOrder(), -1);
  UnRegisterClass(&TPopupMenu::StaticClassInfo());
  UnRegisterClass(&TDXDraw::StaticClassInfo());
}
