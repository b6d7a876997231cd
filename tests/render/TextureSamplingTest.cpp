// Colour keys, bilinear and indirect reads, and the per-pixel steps of textures and colours.
#include "RenderFixture.h"

namespace {

// Tests here take the code form as their parameter; the ConstantSteps and Gouraud tests show
// GetParam() is true for MMX. UseTexture binds a surface to a texture register and returns the
// register for further settings. Fill32 writes 32-bit values from the start of a surface's memory
// and leaves the rest as it was.
class TextureSampling : public RenderTest {
 protected:
  DXRTextureRegister& UseTexture(int index, TestSurface& texture) {
    DXRTextureRegister& tex = machine->TextureRegisters[index];
    tex.Surface = &texture.desc;
    return tex;
  }
  static void Fill32(TestSurface& s, std::initializer_list<uint32_t> values) {
    std::memcpy(s.memory.data(), values.begin(), values.size() * 4);
  }
};

TEST_P(TextureSampling, KeyOfA32BitTextureWithoutAlphaIgnoresTheTopByte) {
  // The texture is four texels wide with only three filled. With dU at one texel per pixel, pixel
  // x reads texel x. The key matches the first two texels whatever their top byte, so those pixels
  // keep the 0xEE fill.
  TestSurface texture(PixelFormat::RGB32, 4, 1);
  Fill32(texture, {0xAB123456, 0x00123456, 0xCD654321});
  TestSurface dest(PixelFormat::RGB32, 3, 1);
  std::fill(dest.memory.begin(), dest.memory.end(), 0xEE);
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.dU = 65536;
  tex.ColorKeyEnable = true;
  tex.ColorKey = 0x123456;
  Draw(dest, machine->NewTextureNode(0), 0, 0, 3);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0xEEEEEEEEu);
  EXPECT_EQ(RefReadPixel(dest, 1, 0), 0xEEEEEEEEu);
  EXPECT_EQ(RefReadPixel(dest, 2, 0), 0x00654321u) << "a copied texel loses its top byte";

  // After Initialize no key is set, so the same texels are copied unchanged.
  machine->Initialize();
  UseTexture(0, texture).dU = 65536;
  Draw(dest, machine->NewTextureNode(0), 0, 0, 3);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0xAB123456u) << "without a key the copy is exact";
  EXPECT_EQ(RefReadPixel(dest, 2, 0), 0xCD654321u);
}

TEST_P(TextureSampling, KeyWithAlphaBitsNeverMatchesThem) {
  // The key matches the first texel's colour bits even though its alpha is 0x80, so that pixel is
  // skipped and stays 0. The second texel differs in its lowest bit and is copied.
  TestSurface texture(PixelFormat::ARGB32, 2, 1);
  Fill32(texture, {0x80102030, 0x00102031});
  TestSurface dest(PixelFormat::ARGB32, 2, 1);
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.dU = 65536;
  tex.ColorKeyEnable = true;
  tex.ColorKey = 0x102030;
  Draw(dest, machine->NewTextureNode(0), 0, 0, 2);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0u) << "alpha is not part of the comparison";
  EXPECT_EQ(RefReadPixel(dest, 1, 0), 0x00102031u);

  machine->Initialize();
  UseTexture(0, texture).ColorKeyEnable = true;
  machine->TextureRegisters[0].ColorKey = 0x80102030;  // bits inside the alpha mask
  machine->TextureRegisters[0].dU = 65536;
  Draw(dest, machine->NewTextureNode(0), 0, 0, 1);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0x80102030u);
}

TEST_P(TextureSampling, SixteenBitKeyZeroSkipsOnlyZero) {
  // ColorKeyEnable with no ColorKey set keys on 0. Only texel 0 is skipped, leaving the 0x11 fill,
  // while 1 and 0x8000 are copied.
  TestSurface texture(PixelFormat::RGB565, 4, 1);
  const uint16_t texels[3] = {0, 1, 0x8000};
  std::memcpy(texture.memory.data(), texels, sizeof(texels));
  TestSurface dest(PixelFormat::RGB565, 3, 1);
  std::fill(dest.memory.begin(), dest.memory.end(), 0x11);
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.dU = 65536;
  tex.ColorKeyEnable = true;
  Draw(dest, machine->NewTextureNode(0), 0, 0, 3);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0x1111u);
  EXPECT_EQ(RefReadPixel(dest, 1, 0), 1u);
  EXPECT_EQ(RefReadPixel(dest, 2, 0), 0x8000u);
}

TEST_P(TextureSampling, BilinearWeightsSumTo255Over65536) {
  TestSurface texture(PixelFormat::ARGB32, 4, 4);
  // All channels are 255 at U 1.5 and V 2.25. The weights add up to 255 × 255 out of 65536, so
  // each channel is 255 × 65025 >> 16 = 253 = 0xFD.
  std::fill(texture.memory.begin(), texture.memory.end(), 0xFF);
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.Filter = 1;
  tex.U = 0x18000;
  tex.V = 0x24000;
  EXPECT_EQ(Evaluate(machine->NewTextureNode(0)), 0xFDFDFDFDu);

  machine->Initialize();
  // Only the first texel is written. Filter 3 also has bit 0 set, which selects bilinear sampling,
  // and U and V are back at 0.
  Fill32(texture, {0x80402010});
  UseTexture(0, texture).Filter = 3;
  // With both fractions 0 only the first texel counts: c × 255 × 255 >> 16.
  EXPECT_EQ(Evaluate(machine->NewTextureNode(0)), 0x7F3F1F0Fu);
}

TEST_P(TextureSampling, BilinearBlendsTheFourNeighbours) {
  TestSurface texture(PixelFormat::RGB32, 2, 2);
  // Texels in row order are black top left, blue top right, green bottom left and red bottom
  // right.
  Fill32(texture, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000});
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.Filter = 1;
  tex.U = 0x8000;  // fu = 128
  tex.V = 0x4000;  // fv = 64
  // Blue only on the right top texel, green on the left bottom one, red on the right bottom one.
  const uint32_t blue = (255 * 128 * 191) >> 16, green = (255 * 127 * 64) >> 16, red = (255 * 128 * 64) >> 16;
  // Horizontal weights are 128 for the right texels and 127 for the left; vertical weights are 191
  // for the top and 64 for the bottom. That gives blue 95, green 31 and red 31, and the black
  // top-left texel adds nothing.
  EXPECT_EQ(Evaluate(machine->NewTextureNode(0)) & 0xFFFFFF, (red << 16) | (green << 8) | blue);
}

TEST_P(TextureSampling, IndirectReadsArePerturbedByTheSecondTexture) {
  TestSurface texture(PixelFormat::RGB32, 8, 2);
  // Texel i holds the value i, so the result names the texel read: column c of row r is 8r + c.
  for (uint32_t i = 0; i < 16; ++i) std::memcpy(texture.memory.data() + 4 * i, &i, 4);
  TestSurface offsets(PixelFormat::Indexed8, 4, 4);
  offsets.memory[0] = 1;
  offsets.memory[1] = 4;  // the U difference: 3 texels
  DXRTextureRegister& first = UseTexture(0, texture);
  first.U = 2 * 65536;
  DXRTextureRegister& second = UseTexture(1, offsets);
  second.U = 65536;
  second.dU = 65536;
  second.dV = 0;
  DXRNode* node = machine->NewTypedNode(NodeIndirectTexture);
  node->Index = 0;
  node->Child1 = SecondTextureChild(1);
  // The offset is the perturbing texel at U minus the one a step back, 4 − 1 = 3, which moves the
  // read from texel 2 to texel 5. The indirect read also enables texture 1.
  EXPECT_EQ(Evaluate(node) & 0xFFFFFF, 5u);
  EXPECT_TRUE(machine->TextureRegisters[1].Enable);

  // Along V the second texture is read one step back in V.
  machine->Initialize();
  UseTexture(0, texture);
  DXRTextureRegister& perturbing = UseTexture(1, offsets);
  perturbing.U = 65536;
  perturbing.V = 0;
  perturbing.dV = 3 * 65536;  // one step back lands on row 65533, wrapped to row 1
  offsets.memory[4 * 1 + 1] = 3;  // 4 − 3: one row down
  node = machine->NewTypedNode(NodeIndirectTexture);
  node->Index = 0;
  node->Child1 = SecondTextureChild(1);
  // With no U difference the read stays in column 0 and moves one row down, to texel 8.
  EXPECT_EQ(Evaluate(node) & 0xFFFFFF, 8u);
}

// A plain read of the perturbing texture that finds none of its channels must not stop that
// texture's steps, or the indirect read would be perturbed by the first pixel's texels all along.
TEST_P(TextureSampling, PerturbingTextureStepsWhateverPlainReadsOfItNeed) {
  // Pixel 0 reads offset 4 − 1 = 3 and gets texel 5; pixel 1 reads 4 − 4 = 0 and gets texel 2.
  // After two pixels the perturbing U has reached 3 texels. Indexed8 has no alpha, so the plain
  // read wants no channels.
  TestSurface texture(PixelFormat::RGB32, 8, 1);
  for (uint32_t i = 0; i < 8; ++i) std::memcpy(texture.memory.data() + 4 * i, &i, 4);
  TestSurface offsets(PixelFormat::Indexed8, 4, 1);  // no alpha
  offsets.memory[0] = 1;
  offsets.memory[1] = 4;
  offsets.memory[2] = 4;
  UseTexture(0, texture).U = 2 * 65536;
  DXRTextureRegister& perturbing = UseTexture(1, offsets);
  perturbing.U = 65536;
  perturbing.dU = 65536;
  DXRNode* indirect = machine->NewTypedNode(NodeIndirectTexture);
  indirect->Child1 = SecondTextureChild(1);
  // Colour from the indirect read, alpha from the perturbing texture, which has none.
  DXRNode* tree = machine->NewBlendNode(BlendColorKeepAlpha, indirect, machine->NewTextureNode(1));
  TestSurface dest(PixelFormat::RGB32, 2, 1);
  Draw(dest, tree, 0, 0, 2);
  EXPECT_EQ(machine->TextureRegisters[1].ChannelsUsed, 0);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 2u + 3u);
  EXPECT_EQ(RefReadPixel(dest, 1, 0), 2u + 0u);
  EXPECT_EQ(perturbing.U, 3 * 65536);
}

TEST_P(TextureSampling, ConstantStepsAreFixedOnlyInTheTableForm) {
  TestSurface texture(PixelFormat::RGB32, 8, 1);
  for (uint32_t i = 0; i < 8; ++i) std::memcpy(texture.memory.data() + 4 * i, &i, 4);
  TestSurface dest(PixelFormat::RGB32, 3, 1);
  DXRTextureRegister& tex = UseTexture(0, texture);
  tex.dU = 65536;
  tex.ConstantSteps = true;
  machine->Dest = &dest.desc;
  machine->Compile(machine->NewTextureNode(0));
  // The step changes after Compile. The table form keeps the compiled step of 1 texel, giving 0,
  // 1, 2, while MMX uses the new step of 3, giving 0, 3, 6.
  tex.dU = 3 * 65536;
  machine->Run(3);
  const uint32_t expectedLast = GetParam() ? 6 : 2;
  EXPECT_EQ(RefReadPixel(dest, 1, 0), GetParam() ? 3u : 1u);
  EXPECT_EQ(RefReadPixel(dest, 2, 0), expectedLast);
}

TEST_P(TextureSampling, GouraudStepsWrapPerWordOnlyWithMMX) {
  TestSurface dest(PixelFormat::RGB32, 2, 1);
  DXRColorRegister& reg = machine->ColorRegisters[0];
  reg.Color = {0x1000, 0x2000, 0x3000, 0};
  reg.Delta = {0xFF00, 0, 0, 0};
  reg.Gouraud = true;
  // R + dR is 0x1000 + 0xFF00 = 0x10F00. With MMX each 16-bit word wraps on its own, leaving R at
  // 0x0F00, while the table form carries the 1 into G. The pixel takes the start colour's high
  // bytes, 0x10, 0x20 and 0x30.
  Draw(dest, Register(0), 0, 0, 1);
  EXPECT_EQ(reg.Color.R, 0x0F00);
  EXPECT_EQ(reg.Color.G, GetParam() ? 0x2000 : 0x2001);
  EXPECT_EQ(reg.Color.B, 0x3000);
  EXPECT_EQ(RefReadPixel(dest, 0, 0), 0x102030u);
}

INSTANTIATE_BOTH_FORMS(TextureSampling);

}  // namespace
