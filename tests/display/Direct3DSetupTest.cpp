/*
 * Tests how the display sets up Direct3D: which device it takes (hardware first, the last hardware
 * device listed, software as fallback), the depth buffer, the DirectX 6 path with and without
 * retained mode, and how every failed step leaves the display finalised with no live objects. A
 * fixture builds a form and a client-area display per test, and its TearDown checks the Direct3D
 * object count after the form is freed. `DriverSelectionTest` feeds several fake display drivers
 * into `SelectDriver` and reads back which one won and the bit count it left. The last test checks
 * the flag helpers the selection scores with.
 */
#include "display/Direct3DSetup.h"

#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "display/DXDrawDrivers.h"
#include "dxbase/DXConsts.h"

namespace {

// Base options for the windowed tests; the first test shows doSelectDriver drops out of the
// effective options on a windowed display.
const TDXDrawOptions Windowed3D = {doCenter, do3D, doDirectX7Mode, doHardware, doSelectDriver};

// Takes the device by value and returns a copy with its render and depth-buffer DDBD masks
// replaced, so the default device lists are never changed.
D3DTestDevice WithDepths(D3DTestDevice device, DWORD renderDepths, DWORD zDepths) {
  device.desc.dwDeviceRenderBitDepth = renderDepths;
  device.desc.dwDeviceZBufferBitDepth = zDepths;
  return device;
}

// The default device list has the software device at index 0 and the hardware device at index 1;
// every test that builds its own list relies on that order.
D3DTestDevice Software() { return TestD3DDefaultDevices()[0]; }
D3DTestDevice Hardware() { return TestD3DDefaultDevices()[1]; }

}  // namespace

class Direct3DSetupTest : public DisplayTest {
 protected:
  // Builds a fresh form and a display in its client area with the given options; each test calls
  // this once before `Initialize`.
  void MakeDisplay(TDXDrawOptions options) {
    form = MakeForm();
    dx = MakeClientDisplay(form, options);
  }

  // Only meaningful when a DirectX 7 device exists (doDirectX7Mode), since it calls `GetCaps` on
  // `D3DDevice7` without a null check; the GUID tells which device was chosen.
  GUID DeviceInUse() {
    D3DDEVICEDESC7 caps{};
    dx->D3DDevice7()->GetCaps(&caps);
    return caps.deviceGUID;
  }

  // The form goes first and the base class next, so a test that keeps any Direct3D reference alive
  // fails on the live-object count here.
  void TearDown() override {
    delete form;
    DisplayTest::TearDown();
    EXPECT_EQ(TestD3DLiveObjects(), 0u);
  }

  TForm* form = nullptr;
  TDXDraw* dx = nullptr;
};

TEST_F(Direct3DSetupTest, HardwareDeviceOnAVideoMemoryBackSurface) {
  MakeDisplay(Windowed3D);
  dx->Initialize();
  ASSERT_NE(dx->D3DDevice7(), nullptr);
  EXPECT_NE(dx->D3D7(), nullptr);
  EXPECT_TRUE(DeviceInUse() == IID_IDirect3DHALDevice);
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doHardware));
  // Without doZBuffer in the options no depth buffer is made.
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doSelectDriver));
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doZBuffer));
  EXPECT_EQ(dx->ZBuffer(), nullptr);
  // The device draws into the back surface.
  IDirectDrawSurface7* target = nullptr;
  // `GetRenderTarget` adds a reference, which is why `target` is released below.
  ASSERT_EQ(dx->D3DDevice7()->GetRenderTarget(&target), D3D_OK);
  EXPECT_EQ(target, ISurface7(dx->Surface()));
  target->Release();

  dx->Finalize();
  EXPECT_EQ(dx->D3DDevice7(), nullptr);
  EXPECT_EQ(TestD3DLiveObjects(), 0u);
}

// A back surface in system memory rules out the hardware device, so the RGB software device is
// taken and doHardware leaves the effective options.
TEST_F(Direct3DSetupTest, SystemMemoryBackSurfaceGetsTheSoftwareDevice) {
  MakeDisplay(Windowed3D + TDXDrawOptions{doSystemMemory});
  dx->Initialize();
  ASSERT_NE(dx->D3DDevice7(), nullptr);
  EXPECT_TRUE(DeviceInUse() == IID_IDirect3DRGBDevice);
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doHardware));
}

// Two hardware devices: the TnL device listed second beats the HAL device listed first, and the
// software device listed last does not win at all.
TEST_F(Direct3DSetupTest, DeviceSearchPrefersTheLastHardwareDevice) {
  D3DTestDevice second = Hardware();
  second.desc.deviceGUID = IID_IDirect3DTnLHalDevice;
  TestD3DSetDevices({Hardware(), second, Software()});
  MakeDisplay(Windowed3D);
  dx->Initialize();
  EXPECT_TRUE(DeviceInUse() == IID_IDirect3DTnLHalDevice);
}

// Neither the reference device nor a hardware device that renders only at 16 bits is taken here,
// so `Initialize` raises and leaves no device.
TEST_F(Direct3DSetupTest, NoUsableDeviceLeavesTheDisplayFinalised) {
  D3DTestDevice reference = Software();
  reference.desc.deviceGUID = IID_IDirect3DRefDevice;
  TestD3DSetDevices({reference, WithDepths(Hardware(), DDBD_16, DDBD_16)});
  MakeDisplay(Windowed3D);
  try {
    dx->Initialize();
    FAIL() << "no device should have been found";
  } catch (EDXDrawError& error) {
    EXPECT_EQ(error.Message(), Msg3DDeviceNotFound);
  }
  EXPECT_FALSE(dx->Initialized());
  EXPECT_EQ(dx->D3DDevice7(), nullptr);
}

TEST_F(Direct3DSetupTest, ADirectDrawWithoutDirect3DRaisesTheInterfaceConversionError) {
  TestD3DWithholdInterface(IID_IDirect3D7);
  MakeDisplay(Windowed3D);
  // Withholding `IID_IDirect3D7` makes the interface cast fail, so the error is an
  // `EIntfCastError`, not the display's own error type.
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { dx->Initialize(); }), "Interface nicht unterstützt");
  EXPECT_FALSE(dx->Initialized());
}

TEST_F(Direct3DSetupTest, FailedHardwareDeviceFallsBackToSoftware) {
  MakeDisplay(Windowed3D);
  // One refusal hits only the hardware device; the software device that is tried next succeeds.
  TestD3DRefuseNext(D3DCall::CreateDevice);
  dx->Initialize();
  EXPECT_TRUE(DeviceInUse() == IID_IDirect3DRGBDevice);
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doHardware));

  // Refusing two creations fails both devices; `Initialize` on an initialised display starts over,
  // and the message names the DirectX 7 device interface.
  TestD3DRefuseNext(D3DCall::CreateDevice, DDERR_GENERIC, 2);
  try {
    dx->Initialize();
    FAIL() << "both devices were refused";
  } catch (EDXDrawError& error) {
    EXPECT_EQ(error.Message(), "IDirect3DDevice7 cannot be made");
  }
  EXPECT_FALSE(dx->Initialized());
}

TEST_F(Direct3DSetupTest, DepthBufferTakesTheSmallestOfferedDepth) {
  // The offered depths are 32 and 16 bits; 16 is taken, the smaller one.
  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_16 | DDBD_24 | DDBD_32, DDBD_32 | DDBD_16)});
  MakeDisplay(Windowed3D + TDXDrawOptions{doZBuffer});
  dx->Initialize();
  ASSERT_NE(dx->ZBuffer(), nullptr);
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doZBuffer));
  DDSURFACEDESC2 desc{};
  desc.dwSize = kDDSurfaceDesc2Size;
  ASSERT_EQ(ISurface7(dx->ZBuffer())->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.ddpfPixelFormat.dwZBufferBitDepth, 16u);

  // A device without depth buffers: no buffer, and the option is not in effect.
  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_32, 0)});
  // Initialising again with the new device list rebuilds the display, so the depth buffer follows
  // the new device.
  dx->Initialize();
  EXPECT_EQ(dx->ZBuffer(), nullptr);
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doZBuffer));
}

// Without doDirectX7Mode the display creates versions 1 to 3 of the Direct3D object and of the
// device, and no DirectX 7 objects; retained mode is not made because doRetainedMode is not asked
// for.
TEST_F(Direct3DSetupTest, DirectX6PathMakesEveryVersionAndSetsTheDepthTest) {
  MakeDisplay({doCenter, do3D, doHardware, doZBuffer});
  dx->Initialize();
  const TDirectX6Objects& d3d = dx->DirectX6();
  EXPECT_TRUE(d3d.D3D && d3d.D3D2 && d3d.D3D3);
  ASSERT_TRUE(d3d.D3DDevice && d3d.D3DDevice2 && d3d.D3DDevice3);
  EXPECT_EQ(dx->D3DDevice7(), nullptr);
  EXPECT_EQ(dx->D3D7(), nullptr);
  EXPECT_FALSE(d3d.D3DRM);
  D3DDEVICEDESC hardware{}, software{};
  d3d.D3DDevice3->GetCaps(&hardware, &software);
  EXPECT_EQ(hardware.dcmColorModel, D3DCOLOR_RGB);  // the hardware device
  const TDXDrawOptions decidedBy3D{doHardware, doZBuffer, doRetainedMode};
  // `*` keeps only the options that the 3D setup decides: hardware and depth buffer are in effect,
  // and retained mode is not.
  EXPECT_EQ(dx->EffectiveOptions() * decidedBy3D, (TDXDrawOptions{doHardware, doZBuffer}));
  auto state = [&](D3DRENDERSTATETYPE which) {
    // Starting at 99 makes a `GetRenderState` that fails stand out from TRUE or FALSE.
    DWORD value = 99;
    dx->DirectX6().D3DDevice3->GetRenderState(which, &value);
    return value;
  };
  ASSERT_NE(dx->ZBuffer(), nullptr);
  EXPECT_EQ(state(D3DRENDERSTATE_DITHERENABLE), DWORD{TRUE});
  EXPECT_EQ(state(D3DRENDERSTATE_ZENABLE), DWORD{TRUE});
  EXPECT_EQ(state(D3DRENDERSTATE_ZWRITEENABLE), DWORD{TRUE});

  // A device without depth buffers: no buffer, so no depth test either.
  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_16 | DDBD_32, 0)});
  // With no depth depths offered there is no buffer, and the depth test and depth writes are
  // switched off rather than left on.
  dx->Initialize();
  EXPECT_EQ(dx->ZBuffer(), nullptr);
  EXPECT_EQ(state(D3DRENDERSTATE_ZENABLE), DWORD{FALSE});
  EXPECT_EQ(state(D3DRENDERSTATE_ZWRITEENABLE), DWORD{FALSE});

  // `Finalize` releases every DirectX 6 object; the live count must drop to zero.
  dx->Finalize();
  EXPECT_FALSE(dx->DirectX6().D3D || dx->DirectX6().D3DDevice3);
  EXPECT_EQ(TestD3DLiveObjects(), 0u);
}

TEST_F(Direct3DSetupTest, RetainedModeGetsADeviceASceneWithCameraAndAViewport) {
  MakeDisplay({do3D, doRetainedMode, doHardware});
  // A fixed 320 x 200 surface gives the viewport known sides to check.
  dx->SetAutoSize(false);
  dx->SetSurfaceWidth(320);
  dx->SetSurfaceHeight(200);
  dx->Initialize();
  const TDirectX6Objects& d3d = dx->DirectX6();
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doRetainedMode));
  ASSERT_TRUE(d3d.D3DRM && d3d.D3DRM2 && d3d.D3DRM3);
  ASSERT_TRUE(d3d.D3DRMDevice && d3d.D3DRMDevice2 && d3d.D3DRMDevice3);
  IDirect3DRMDevice* device = d3d.D3DRMDevice.Get();
  EXPECT_EQ(device->GetBufferCount(), 2u);
  // The expected values are the device settings that setup applies; 32 shades holds for this
  // non-8-bit back surface.
  EXPECT_EQ(device->GetQuality(), 0x89u);
  EXPECT_EQ(device->GetTextureQuality(), D3DRMTEXTURE_NEAREST);
  EXPECT_TRUE(device->GetDither());
  EXPECT_EQ(device->GetShades(), 32u);  // only an 8-bit back surface has fewer
  IDirect3DDevice2* drawsThrough = nullptr;
  device->GetDirect3DDevice2(&drawsThrough);
  EXPECT_EQ(drawsThrough, d3d.D3DDevice2.Get());
  drawsThrough->Release();
  EXPECT_EQ(d3d.D3DRM->GetDefaultTextureColors(), 64u);
  EXPECT_EQ(d3d.D3DRM->GetDefaultTextureShades(), 32u);

  ASSERT_TRUE(d3d.Scene && d3d.Camera && d3d.Viewport);
  IDirect3DRMFrame* parent = nullptr;
  d3d.Camera->GetParent(&parent);
  EXPECT_EQ(parent, d3d.Scene.Get());
  parent->Release();
  IDirect3DRMFrame* camera = nullptr;
  d3d.Viewport->GetCamera(&camera);
  EXPECT_EQ(camera, d3d.Camera.Get());
  camera->Release();
  EXPECT_EQ(d3d.Viewport->GetWidth(), 320u);
  EXPECT_EQ(d3d.Viewport->GetHeight(), 200u);
  // The viewport's back clipping plane is set to 5000.
  EXPECT_EQ(d3d.Viewport->GetBack(), 5000);

  // A new back surface gets a new device and viewport, in the scene and camera it had.
  IDirect3DRMFrame* const scene = d3d.Scene.Get();
  // Resizing rebuilds the back surface: the device and viewport are made again at 200 x 100, while
  // the scene frame stays the same object.
  dx->SetSize(200, 100);
  EXPECT_EQ(d3d.Scene.Get(), scene);
  ASSERT_TRUE(d3d.Viewport);
  EXPECT_EQ(d3d.Viewport->GetWidth(), 200u);
  EXPECT_EQ(d3d.D3DRMDevice->GetHeight(), 100u);

  dx->Finalize();
  EXPECT_FALSE(d3d.D3DRM || d3d.Scene || d3d.Viewport);
  EXPECT_EQ(TestD3DRMLiveObjects(), 0u);
  EXPECT_EQ(TestD3DLiveObjects(), 0u);
}

TEST_F(Direct3DSetupTest, EveryFailureOfTheDirectX6PathLeavesNothingBehind) {
  // Each entry names the step refused, a function that makes it fail, and the message `Initialize`
  // must then raise.
  struct Failure {
    const char* refused;
    std::function<void()> refuse;
    std::string message;
  };
  const std::string cast = "Interface nicht unterstützt";
  const std::vector<Failure> failures = {
      {"IDirect3D", [] { TestD3DRefuseNext(D3DCall::QueryInterface); }, cast},
      {"IDirect3D2", [] { TestD3DWithholdInterface(IID_IDirect3D2); }, cast},
      {"IDirect3D3", [] { TestD3DWithholdInterface(IID_IDirect3D3); }, cast},
      {"no device", [] { TestD3DSetDevices({WithDepths(Software(), DDBD_16, DDBD_16)}); },
       Msg3DDeviceNotFound},
      {"both devices",
       [] { TestD3DRefuseNext(D3DCall::CreateDevice, DDERR_GENERIC, 2); },
       "IDirect3DDevice3 cannot be made"},
      {"IDirect3DDevice2", [] { TestD3DWithholdInterface(IID_IDirect3DDevice2); }, cast},
      {"IDirect3DDevice", [] { TestD3DWithholdInterface(IID_IDirect3DDevice); }, cast},
      {"D3DRM.dll", [] { UnregisterBuiltinModule("D3DRM.dll"); }, "D3DRM.dll is not loaded"},
      {"Direct3DRMCreate", [] { TestD3DRMRefuseNext(D3DRMCall::Direct3DRMCreate); },
       "Direct3D RetainedMode cannot be initialized"},
      {"IDirect3DRM2", [] { TestD3DRMWithholdInterface(IID_IDirect3DRM2); }, cast},
      {"IDirect3DRM3", [] { TestD3DRMWithholdInterface(IID_IDirect3DRM3); }, cast},
      {"CreateDeviceFromD3D", [] { TestD3DRMRefuseNext(D3DRMCall::CreateDeviceFromD3D); },
       "IDirect3DRMDevice2 cannot be made"},
      {"IDirect3DRMDevice", [] { TestD3DRMWithholdInterface(IID_IDirect3DRMDevice); }, cast},
      {"IDirect3DRMDevice3", [] { TestD3DRMWithholdInterface(IID_IDirect3DRMDevice3); }, cast},
  };
  // One display is reused for every failure, so each failed `Initialize` must leave it clean
  // enough for the next.
  MakeDisplay({do3D, doRetainedMode, doHardware, doZBuffer});
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.refused);
    failure.refuse();
    EXPECT_EQ(MessageOf<Exception>([&] { dx->Initialize(); }), failure.message);
    EXPECT_FALSE(dx->Initialized());
    EXPECT_EQ(dx->ZBuffer(), nullptr);
    EXPECT_FALSE(dx->DirectX6().D3D || dx->DirectX6().D3DDevice || dx->DirectX6().D3DRM);
    EXPECT_EQ(TestD3DLiveObjects(), 0u);
    EXPECT_EQ(TestD3DRMLiveObjects(), 0u);
    // The knobs are reset after each entry and the D3DRM.dll module is registered again, since one
    // entry unregisters it.
    TestD3DReset();
    TestD3DRMReset();
    RegisterRetainedModeModule();
  }
  // With the knobs back the same display initialises, on software when the hardware device
  // cannot be made.
  TestD3DRefuseNext(D3DCall::CreateDevice);
  dx->Initialize();
  EXPECT_TRUE(dx->DirectX6().Viewport);
  EXPECT_FALSE(dx->EffectiveOptions().Contains(doHardware));
}

TEST_F(Direct3DSetupTest, RetainedModeWithoutFramesOrViewportStillSetsUp) {
  // Frames and the viewport are not checked: a scene retained mode would not make is simply
  // not there, and no clipping plane is set on a viewport that is not there.
  MakeDisplay({do3D, doRetainedMode});
  // Two frame creations are refused; setup carries on with a device and retained mode in effect,
  // and no scene, camera or viewport.
  TestD3DRMRefuseNext(D3DRMCall::CreateFrame, D3DRMERR_BADOBJECT, 2);
  dx->Initialize();
  EXPECT_FALSE(dx->DirectX6().Scene || dx->DirectX6().Camera || dx->DirectX6().Viewport);
  EXPECT_TRUE(dx->DirectX6().D3DRMDevice);
  EXPECT_TRUE(dx->EffectiveOptions().Contains(doRetainedMode));
}

TEST_F(Direct3DSetupTest, DriverSelectionMovesTheBitCountOnlyWhenAllowed) {
  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_24 | DDBD_32, DDBD_16)});
  GUID storage{};
  // `driver` is both input and output: `SelectDriver` sets it to null for the primary driver or to
  // `&storage` for a driver with a GUID.
  GUID* driver = reinterpret_cast<GUID*>(&storage);
  Integer bitCount = 16;
  // The hardware device renders at 24 or 32 bits but not at 16; with sfAnyBitCount it still
  // counts, and the bit count moves to 24, its lowest.
  SelectDriver({sfSelectDriver, sfHardware, sfAnyBitCount}, bitCount, driver, storage);
  EXPECT_EQ(bitCount, 24);
  EXPECT_EQ(driver, nullptr);  // the primary display driver won

  // Without sfAnyBitCount a device that cannot render at the bit count does not count.
  driver = &storage;
  bitCount = 16;
  // Without sfAnyBitCount no device renders at 16 bits, so nothing wins and both `bitCount` and
  // `driver` are left as they were.
  SelectDriver({sfSelectDriver, sfHardware}, bitCount, driver, storage);
  EXPECT_EQ(bitCount, 16);
  EXPECT_EQ(driver, &storage);

  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_16 | DDBD_32, DDBD_16)});
  bitCount = 24;
  driver = nullptr;
  // Even without sfSelectDriver the bit count moves: 24 is not rendered, so it drops to 16, the
  // device's lowest depth.
  SelectDriver({sfHardware, sfAnyBitCount}, bitCount, driver, storage);
  EXPECT_EQ(bitCount, 16);
}

TEST_F(Direct3DSetupTest, FullScreenDisplayRunsTheDriverSelection) {
  // The display asks for 32 bits but its bit count is not fixed, and the hardware device renders
  // only at 16, so display and surface both end at 16.
  TestD3DSetDevices({Software(), WithDepths(Hardware(), DDBD_16, DDBD_16)});
  MakeDisplay({doFullScreen, do3D, doDirectX7Mode, doHardware, doSelectDriver});
  dx->Display()->SetWidth(640);
  dx->Display()->SetHeight(480);
  dx->Display()->SetBitCount(32);
  dx->Display()->SetFixedBitCount(false);
  dx->Initialize();
  EXPECT_EQ(dx->Display()->BitCount(), 16);
  EXPECT_EQ(dx->Surface()->BitCount(), 16);
  EXPECT_TRUE(DeviceInUse() == IID_IDirect3DHALDevice);
}

// Several display drivers, each with its video memory, surface capabilities and one hardware
// device; driver n has the GUID {n, ...}, driver 0 is the primary display driver (no GUID).
class DriverSelectionTest : public Direct3DSetupTest {
 protected:
  struct Offer {
    // Defaults that every offer shares unless overridden: 32 MB, texture and depth-buffer
    // surfaces, dithering, and 16 and 32 bits of render depth.
    DWORD videoMemory = 32u << 20;
    DWORD surfaceCaps = DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER;
    DWORD rasterCaps = D3DPRASTERCAPS_DITHER;
    DWORD renderDepths = DDBD_16 | DDBD_32;
    bool has3D = true;
  };

  // Only `Data1` differs between drivers, which is how `Chosen` reads the number back.
  static GUID DriverGuid(uint32_t n) { return {n, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}; }

  // Driver 0 gets no GUID, so it stands for the primary driver; each driver gets a software device
  // and a hardware device with the offer's render depths, a 16-bit depth buffer and the offer's
  // raster caps.
  void OfferDrivers(const std::vector<Offer>& offers) {
    std::vector<DDrawTestDriver> drivers;
    std::vector<std::vector<D3DTestDevice>> devices;
    for (uint32_t n = 0; n < offers.size(); ++n) {
      DDrawTestDriver driver = TestDDrawDefaultDriver();
      driver.hasGuid = n > 0;
      driver.guid = DriverGuid(n);
      driver.driverCaps.dwVidMemTotal = offers[n].videoMemory;
      driver.driverCaps.ddsCaps.dwCaps = offers[n].surfaceCaps;
      // Clearing DDCAPS_3D is what makes a driver offer no 3D.
      if (!offers[n].has3D) driver.driverCaps.dwCaps &= ~DDCAPS_3D;
      drivers.push_back(driver);
      D3DTestDevice hardware = WithDepths(Hardware(), offers[n].renderDepths, DDBD_16);
      hardware.desc.dpcLineCaps.dwRasterCaps = offers[n].rasterCaps;
      devices.push_back({Software(), hardware});
    }
    TestDDrawSetDrivers(drivers);
    TestD3DSetDriverDevices(devices);
  }

  // The number of the driver chosen (-1: none won), with the bit count it leaves.
  int32_t Chosen(TD3DSetupFlags Flags, Integer& BitCount) {
    GUID storage{};
    // `driver` starts at the address of `unchosen`; if `SelectDriver` leaves it there, no driver
    // won and the result is -1.
    GUID* driver = reinterpret_cast<GUID*>(&unchosen);
    SelectDriver(Flags + TD3DSetupFlags{sfSelectDriver, sfHardware}, BitCount, driver, storage);
    if (driver == reinterpret_cast<GUID*>(&unchosen)) return -1;
    if (!driver) return 0;
    EXPECT_EQ(driver, &storage);
    return static_cast<int32_t>(driver->Data1);
  }
  // The default bit count of 32 is one that every default offer renders at.
  int32_t Chosen() {
    Integer bitCount = 32;
    return Chosen({}, bitCount);
  }

  GUID unchosen{};
};

TEST_F(DriverSelectionTest, LessVideoMemoryLosesAndEqualScoresGoToTheLaterDriver) {
  // More video memory wins whichever side it is on, and three equal offers go to the last one,
  // driver 2.
  OfferDrivers({{.videoMemory = 64u << 20}, {.videoMemory = 32u << 20}});
  EXPECT_EQ(Chosen(), 0);
  OfferDrivers({{.videoMemory = 32u << 20}, {.videoMemory = 64u << 20}});
  EXPECT_EQ(Chosen(), 1);
  OfferDrivers({{}, {}, {}});
  EXPECT_EQ(Chosen(), 2);
}

TEST_F(DriverSelectionTest, ScoreWeighsSurfaceCapabilitiesAgainstLineCapabilities) {
  // Fewer of texture, depth buffer and mipmap surfaces loses.
  OfferDrivers({{.surfaceCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP}, {}});
  EXPECT_EQ(Chosen(), 1);  // equal: one each
  OfferDrivers({{.surfaceCaps = DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP}, {}});
  EXPECT_EQ(Chosen(), 0);
  // The line capabilities count the other way: a later driver with more bits in a field loses
  // a point, one with fewer gains one.
  OfferDrivers({{}, {.rasterCaps = D3DPRASTERCAPS_DITHER | 0x2}});
  // The later driver has one more raster bit, so it loses a point and driver 0 wins.
  EXPECT_EQ(Chosen(), 0);
  OfferDrivers({{.rasterCaps = D3DPRASTERCAPS_DITHER | 0x2},
                {.surfaceCaps = DDSCAPS_TEXTURE, .rasterCaps = 0}});
  // Driver 1 has one counted surface flag to driver 0's two (-1) and no raster bits to driver 0's
  // two (+1); the sum is 0, and the tie goes to driver 1.
  EXPECT_EQ(Chosen(), 1);  // -1 for surfaces, +1 for raster capabilities
}

TEST_F(DriverSelectionTest, DriversWithout3DOrASuitableDeviceAreNotCounted) {
  // A driver without 3D is skipped even with twice the video memory.
  OfferDrivers({{}, {.videoMemory = 64u << 20, .has3D = false}});
  EXPECT_EQ(Chosen(), 0);
  OfferDrivers({{.renderDepths = DDBD_16}, {.videoMemory = 16u << 20}});
  Integer bitCount = 32;
  EXPECT_EQ(Chosen({}, bitCount), 1);  // driver 0 cannot render at 32 bits
  // The only driver cannot render at 32 bits, so none wins and the bit count is untouched.
  OfferDrivers({{.renderDepths = DDBD_16}});
  bitCount = 32;
  EXPECT_EQ(Chosen({}, bitCount), -1);
  EXPECT_EQ(bitCount, 32);
}

TEST_F(DriverSelectionTest, AnyBitCountMovesToWhatTheChosenDeviceRenders) {
  // With sfAnyBitCount every device of 16, 24 or 32 bits counts; the bit count then moves to
  // the chosen device's, the lowest first.
  OfferDrivers({{.videoMemory = 64u << 20, .renderDepths = DDBD_32},
                {.renderDepths = DDBD_16 | DDBD_24}});
  Integer bitCount = 8;
  // Driver 0 has more memory and wins; its only depth is 32, so 8 moves to 32.
  EXPECT_EQ(Chosen({sfAnyBitCount}, bitCount), 0);
  EXPECT_EQ(bitCount, 32);
  OfferDrivers({{.renderDepths = DDBD_32}, {.renderDepths = DDBD_24 | DDBD_32}});
  bitCount = 16;
  // Equal memory and the same surface and raster caps give a tie that goes to driver 1; of its 24
  // and 32 bits, 16 moves to the lower, 24.
  EXPECT_EQ(Chosen({sfAnyBitCount}, bitCount), 1);
  EXPECT_EQ(bitCount, 24);
  // A bit count the chosen device renders at stays.
  bitCount = 32;
  Chosen({sfAnyBitCount}, bitCount);
  EXPECT_EQ(bitCount, 32);
}

TEST_F(DriverSelectionTest, FullScreenDisplayOpensTheChosenDriver) {
  OfferDrivers({{}, {.videoMemory = 64u << 20}, {}});
  // An empty per-driver list makes every driver offer the default devices, so only video memory
  // sets the two default drivers apart.
  TestD3DSetDriverDevices({});  // every driver offers the default devices
  MakeDisplay({doFullScreen, do3D, doDirectX7Mode, doHardware, doSelectDriver});
  dx->Display()->SetWidth(640);
  dx->Display()->SetHeight(480);
  dx->Initialize();
  ASSERT_NE(dx->Driver(), nullptr);
  // The display takes the GUID of the chosen driver, driver 1 with 64 MB, and opens DirectDraw on
  // it.
  EXPECT_TRUE(*dx->Driver() == DriverGuid(1));
  EXPECT_EQ(dx->DDraw()->DriverCaps().dwVidMemTotal, 64u << 20);
}

TEST(Direct3DSetupHelpers, CountAndCompareFlags) {
  EXPECT_EQ(BitCountToDDBD(16), DDBD_16);
  EXPECT_EQ(BitCountToDDBD(1), DDBD_1);
  // 15 is not a DDBD depth, so no flag is returned.
  EXPECT_EQ(BitCountToDDBD(15), 0u);
  // Counts how many of the listed flags are set: 0x1 and 0x1000 are, 0x20000 is not.
  EXPECT_EQ(CountMatchingFlags(0x1001, {0x1, 0x1000, 0x20000}), 2);
  // Compares the counts of listed flags set in each value: 1 against 2 gives -1.
  EXPECT_EQ(CompareMatchingFlags(0x1, 0x1001, {0x1, 0x1000}), -1);
  EXPECT_EQ(CompareMatchingFlags(0x1001, 0x1, {0x1, 0x1000}), 1);
  EXPECT_EQ(CompareMatchingFlags(0x1, 0x1000, {0x1, 0x1000}), 0);
  EXPECT_EQ(CompareBitCounts(0x7, 0x3), 1);
  // Set bits are counted, not compared by value: one bit against one bit gives 0, and 3 bits
  // against 2 gives 1.
  EXPECT_EQ(CompareBitCounts(0x1, 0x80000000), 0);
  EXPECT_EQ(CompareBitCounts(0, 0xFF), -1);
}
