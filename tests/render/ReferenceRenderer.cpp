/*
 * A plain per-pixel model of the span machine. CopyTree turns a DXRNode tree into RefNode form,
 * and Prepare gives the root the destination's channels. Prepare then pushes each blend mode's
 * needs down to the children, folds trivial blends and marks which registers the tree reads.
 * RunSpan, which relies on these channels and marks, then for each pixel applies the depth test,
 * evaluates the tree or takes a shortcut, packs and writes the result, and steps the marked
 * registers. Components are 16-bit words with the 8-bit value in the high byte and a fraction
 * below.
 */
#include "ReferenceRenderer.h"

#include <algorithm>

namespace {

// Thrown from any depth of evaluation when a texel is keyed out. RunSpan catches it, leaves that
// pixel unwritten and still steps every register.
struct SkipPixel {};

uint8_t Comp(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
uint16_t Word(int component) { return static_cast<uint16_t>(component << 8); }
// The word with its high byte replaced by the component; the fraction below stays.
uint16_t WithComponent(uint16_t word, int component) {
  return static_cast<uint16_t>(Word(component) | (word & 0xFF));
}

RefWords ToWords(const DXRColor& c) { return {c.R, c.G, c.B, c.A}; }

// Bit k of a channel set stands for word k of RefWords: 1 is R, 2 G, 4 B and 8 alpha, so 7 is the
// colour and 15 is all four.
bool Needs(DXRChannels channels, int k) { return (channels >> k) & 1; }

uint8_t* PixelRow(const TDXRSurface& surface, uint32_t y) {
  return static_cast<uint8_t*>(surface.Bits) + static_cast<int64_t>(y) * surface.Pitch;
}

// What each blend mode asks of its two children: {pass1, force1, pass2, force2}.
std::array<DXRChannels, 4> ChildNeeds(uint8_t mode) {
  // A child is asked for (parent's channels & pass) | force. Mode 7, for example, passes only the
  // colour to child 1 but always asks for its alpha, which weights it, and asks nothing of child
  // 2.
  switch (mode) {
    case 0:
      return {0, 0, 0, 0};
    case 1:
      return {15, 0, 0, 0};
    case 2:
      return {0, 0, 15, 0};
    case 7:
      return {7, 8, 0, 0};
    case 8:
    case 9:
    case 10:
    case 11:
      return {7, 8, 15, 0};
    case 12:
      return {15, 0, 0, 0};
    case 13:
      return {7, 0, 0, 8};
    case 15:
      return {7, 8, 7, 8};
    default:
      return {15, 0, 15, 0};  // 3, 4, 5, 6, 14, 16
  }
}

std::unique_ptr<RefNode> Take(std::unique_ptr<RefNode>& child, DXRChannels channels) {
  // The child is moved out before the caller's assignment destroys the parent. It takes the
  // parent's channels, so it delivers what the parent was asked for.
  std::unique_ptr<RefNode> taken = std::move(child);
  taken->channels = channels;
  return taken;
}

void Simplify(std::unique_ptr<RefNode>& node) {
  if (node->type != NodeBlend) return;
  const auto needs = ChildNeeds(node->mode);
  node->child1->channels = (node->channels & needs[0]) | needs[1];
  node->child2->channels = (node->channels & needs[2]) | needs[3];
  Simplify(node->child1);
  Simplify(node->child2);
  const bool black1 = node->child1->type == NodeBlack;
  const bool black2 = node->child2->type == NodeBlack;
  const DXRChannels channels = node->channels;
  switch (node->mode) {
    case 0:
      node->type = NodeBlack;
      break;
    case 1:
    case 12:
      node = Take(node->child1, channels);
      break;
    case 2:
      node = Take(node->child2, channels);
      break;
    // Adding black changes nothing, so the other operand replaces the node; when both are black,
    // child 1, itself black, survives.
    case 3:
      if (black2)
        node = Take(node->child1, channels);
      else if (black1)
        node = Take(node->child2, channels);
      break;
    case 5:
      if (black1) node = Take(node->child2, channels);
      break;
    case 7:
      node->child2.reset();
      break;
    default:
      break;
  }
}

DXRChannels ChannelsOf(const TDXRSurface& s) {
  if (s.ColorType == ColorTypeRGB)
    return (s.RGB.R.Mask ? 1 : 0) | (s.RGB.G.Mask ? 2 : 0) | (s.RGB.B.Mask ? 4 : 0) | (s.RGB.A.Mask ? 8 : 0);
  return (s.Indexed.Index.Mask ? 7 : 0) | (s.Indexed.Alpha.Mask ? 8 : 0);
}

uint32_t AlphaMaskOf(const TDXRSurface& s) { return s.ColorType == ColorTypeRGB ? s.RGB.A.Mask : s.Indexed.Alpha.Mask; }

// True when the texel is keyed out; a 32-bit texel without alpha loses its top byte.
bool KeyMatches(const DXRTextureRegister& texture, uint32_t& raw) {
  // With an alpha mask, the alpha bits, and on a 32-bit texel also the top byte, are left out of
  // the comparison. Without alpha, raw itself is cut in place, so RunSpan's raw-copy path writes
  // the cut value.
  if (!texture.ColorKeyEnable) return false;
  const TDXRSurface& s = *texture.Surface;
  const uint32_t alpha = AlphaMaskOf(s);
  if (alpha == 0) {
    if (s.BitCount == 32) raw &= 0xFFFFFF;
    return raw == texture.ColorKey;
  }
  uint32_t keep = ~alpha;
  if (s.BitCount == 32) keep &= 0xFFFFFF;
  return (raw & keep) == texture.ColorKey;
}

bool DestSupported(const TDXRSurface& dest) {
  return dest.BitCount == 8 || dest.BitCount == 16 || dest.BitCount == 24 || dest.BitCount == 32;
}

struct Evaluator {
  RefMachine& m;
  int32_t destX;

  uint32_t Fetch(const DXRTextureRegister& t, uint32_t u, uint32_t v) {
    return RefFetch(*t.Surface, static_cast<int32_t>(u), static_cast<int32_t>(v), t.Addressing == 0);
  }

  RefWords PointLoad(const DXRTextureRegister& t, DXRChannels channels, uint32_t u, uint32_t v) {
    uint32_t raw = Fetch(t, u, v);
    if (KeyMatches(t, raw)) throw SkipPixel{};
    return RefUnpack(*t.Surface, raw, channels, ToWords(t.DefaultColor));
  }

  RefWords Load(const DXRTextureRegister& t, DXRChannels channels) {
    if (!channels) return {};
    const auto u = static_cast<uint32_t>(t.U), v = static_cast<uint32_t>(t.V);
    // Coordinates are 16.16 fixed point; with bit 0 of Filter clear the nearest texel is taken.
    // Only that base texel is key-tested, while its right, lower and diagonal neighbours (+65536)
    // are read as they are.
    if ((t.Filter & 1) == 0) return PointLoad(t, channels, u, v);
    const RefWords t00 = PointLoad(t, channels, u, v);
    const RefWords defaults = ToWords(t.DefaultColor);
    const RefWords t10 = RefUnpack(*t.Surface, Fetch(t, u + 65536, v), channels, defaults);
    const RefWords t11 = RefUnpack(*t.Surface, Fetch(t, u + 65536, v + 65536), channels, defaults);
    const RefWords t01 = RefUnpack(*t.Surface, Fetch(t, u, v + 65536), channels, defaults);
    // fu and fv are the top eight fraction bits, each axis weighs by 255 − f and f, and the
    // product is scaled down by 16 bits. For example, fu 128, fv 0, left 100 and right 200 give
    // top 38300 and (38300 × 255) >> 16 = 149.
    const int fu = (u >> 8) & 255, fv = (v >> 8) & 255;
    RefWords out{};
    for (int k = 0; k < 4; ++k) {
      if (!Needs(channels, k)) continue;
      const int top = Comp(t00[k]) * (255 - fu) + Comp(t10[k]) * fu;
      const int bottom = Comp(t01[k]) * (255 - fu) + Comp(t11[k]) * fu;
      out[k] = Word((top * (255 - fv) + bottom * fv) >> 16);
    }
    return out;
  }

  RefWords IndirectLoad(const RefNode& node) {
    const DXRTextureRegister& t1 = m.textures[node.index];
    const DXRTextureRegister& t2 = m.textures[node.second];
    if (!node.channels) return {};
    const auto u2 = static_cast<uint32_t>(t2.U), v2 = static_cast<uint32_t>(t2.V);
    // The second texture's value here, minus its value one step back along u or v, is shifted into
    // whole texels and offsets the first texture's coordinates; 10 against 7 moves u three texels
    // on.
    const uint32_t here = Fetch(t2, u2, v2);
    const uint32_t pu = static_cast<uint32_t>(t1.U) + ((here - Fetch(t2, u2 - static_cast<uint32_t>(t2.dU), v2)) << 16);
    const uint32_t pv = static_cast<uint32_t>(t1.V) + ((here - Fetch(t2, u2, v2 - static_cast<uint32_t>(t2.dV))) << 16);
    return PointLoad(t1, node.channels, pu, pv);
  }

  RefWords Operand(RefNode& child) {
    switch (child.type) {
      case NodeBlack:
        return {};
      case NodeColor:
        return ToWords(m.colors[child.index].Color);
      case NodeConstColor:
        return child.color;
      case NodeTexture: {
        const DXRTextureRegister& t = m.textures[child.index];
        // Mark keeps textureUsed within the surface's channels, so only asked channels the surface
        // holds are fetched and the rest come from DefaultColor. If the surface holds none of
        // them, nothing is fetched and no key is tested.
        const DXRChannels constant = child.channels & ~m.textureUsed[child.index];
        RefWords value = Load(t, child.channels & m.textureUsed[child.index]);
        const RefWords defaults = ToWords(t.DefaultColor);
        for (int k = 0; k < 4; ++k)
          if (Needs(constant, k)) value[k] = defaults[k];
        return value;
      }
      default:
        return Eval(child);
    }
  }

  RefWords Eval(RefNode& node) {
    switch (node.type) {
      case NodeBlack:
        return {};
      case NodeColor:
        return ToWords(m.colors[node.index].Color);
      case NodeConstColor:
        return node.color;
      case NodeTexture:
        return Load(m.textures[node.index], node.channels);
      case NodeIndirectTexture:
        return IndirectLoad(node);
      case NodeDestPixel:
        return RefUnpack(*m.dest, RefReadDest(*m.dest, destX, m.axisY), node.channels, {});
      default: {
        const RefWords a = node.child1 ? Operand(*node.child1) : RefWords{};
        const RefWords b = node.child2 ? Operand(*node.child2) : RefWords{};
        return RefBlend(node.mode, m.mmx, a, b, node.channels);
      }
    }
  }
};

// Walks only through blend nodes, so registers under a folded black node stay unmarked and
// unstepped. A texture is used only for the channels its surface holds, and an indirect texture
// also enables its second texture.
void Mark(RefMachine& m, const RefNode& node) {
  switch (node.type) {
    case NodeColor:
      if (node.channels) m.colorEnabled[node.index] = true;
      break;
    case NodeTexture:
    case NodeIndirectTexture:
      m.textureUsed[node.index] |= node.channels & ChannelsOf(*m.textures[node.index].Surface);
      if (m.textureUsed[node.index]) m.textureEnabled[node.index] = true;
      if (node.type == NodeIndirectTexture) m.textureEnabled[node.second] = true;
      break;
    case NodeBlend:
      if (node.child1) Mark(m, *node.child1);
      if (node.child2) Mark(m, *node.child2);
      break;
    default:
      break;
  }
}

bool ZSkips(uint8_t kind, int32_t stored, int32_t z) {
  // True means the pixel is skipped. Kind 1, for example, skips when the stored value is below the
  // new one, so only a z at or below the stored value passes; unlisted kinds never skip.
  switch (kind) {
    case 1:
      return stored < z;
    case 2:
      return stored == z;
    case 3:
      return stored <= z;
    case 4:
      return stored > z;
    case 5:
      return stored != z;
    case 6:
      return stored >= z;
    default:
      return false;
  }
}

uint32_t ReadBytes(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

void WriteBytes(uint8_t* p, int bytes, uint32_t value) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::unique_ptr<RefNode> CopyTree(const DXRNode* node) {
  auto copy = std::make_unique<RefNode>();
  copy->type = node->Type;
  copy->index = node->Index;
  if (node->Type == NodeIndirectTexture) copy->second = static_cast<int>(SecondTextureOf(*node));
  copy->mode = node->Mode;
  copy->color = ToWords(node->Color);
  if (node->Type == NodeBlend) {
    copy->child1 = CopyTree(node->Child1);
    copy->child2 = CopyTree(node->Child2);
  }
  return copy;
}

uint32_t RefFetch(const TDXRSurface& surface, int32_t u, int32_t v, bool wrap) {
  uint32_t x = static_cast<uint32_t>(u) >> 16, y = static_cast<uint32_t>(v) >> 16;
  if (wrap) {
    x &= surface.WidthMask;
    y &= surface.HeightMask;
  }
  const uint8_t* row = PixelRow(surface, y);
  switch (surface.BitCount) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 2:
      return (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
    case 4:
      return (row[x / 2] >> (4 - 4 * (x % 2))) & 15;
    case 8:
      return row[x];
    case 16:
      return ReadBytes(row + 2 * x, 2);
    case 24:
      return ReadBytes(row + 3 * x, 3);
    default:
      return ReadBytes(row + 4 * x, 4);
  }
}

RefWords RefUnpack(const TDXRSurface& s, uint32_t raw, DXRChannels channels, RefWords defaults) {
  RefWords out{};
  // Unasked channels stay zero, and a channel the surface lacks takes the default. Otherwise the
  // channel's bits are shifted right by RShift, left by LShift and cut to 8 bits; mask 0xF800,
  // RShift 11 and LShift 3 turn 0xFFFF into 248.
  auto channel = [&](int k, const TDXRColorChannel& c) {
    if (c.Mask == 0) {
      out[k] = defaults[k];
      return;
    }
    const uint32_t bits = raw & c.Mask;
    out[k] = Word(((bits >> c.RShift) << c.LShift) & 0xFF);
  };
  if (s.ColorType == ColorTypeRGB) {
    const TDXRColorChannel* records[4] = {&s.RGB.R, &s.RGB.G, &s.RGB.B, &s.RGB.A};
    for (int k = 0; k < 4; ++k)
      if (Needs(channels, k)) channel(k, *records[k]);
    return out;
  }
  if (channels & 7) {
    if (s.Indexed.Index.Mask == 0) {
      for (int k = 0; k < 3; ++k) out[k] = defaults[k];
    } else {
      const uint32_t index = ((raw & s.Indexed.Index.Mask) >> s.Indexed.Index.RShift) & 0xFF;
      const TDXRPaletteEntry& entry = s.Indexed.Palette[index];
      out[0] = Word(entry.Red);
      out[1] = Word(entry.Green);
      out[2] = Word(entry.Blue);
    }
  }
  if (Needs(channels, 3)) channel(3, s.Indexed.Alpha);
  return out;
}

uint32_t RefPack(const TDXRSurface& dest, RefWords color, DXRChannels channels, bool dither, int32_t x, int32_t y) {
  // Rows are picked by the two bits just below the channel's precision, and columns by p = 2·(x &
  // 1) + (y & 1). Row n adds one channel step in n of the four positions. On an indexed
  // destination, R is written as the index and G and B go nowhere.
  static const int table[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 0}};
  const TDXRColorChannel none{};
  const bool indexed = dest.ColorType == ColorTypeIndexed;
  const TDXRColorChannel* records[4] = {indexed ? &dest.Indexed.Index : &dest.RGB.R, indexed ? &none : &dest.RGB.G,
                                        indexed ? &none : &dest.RGB.B, indexed ? &dest.Indexed.Alpha : &dest.RGB.A};
  const int p = 2 * (x & 1) + (y & 1);
  uint32_t raw = 0;
  for (int k = 0; k < 4; ++k) {
    const TDXRColorChannel& c = *records[k];
    if (!Needs(channels, k) || c.Mask == 0) continue;
    uint32_t component = Comp(color[k]);
    if (dither && c.BitCount < 7) {
      // For example, a 5-bit channel with component 132 gives below = 2, so at p 0 it becomes 132
      // + 8 = 140, capped at 255.
      const uint32_t below = (component >> (6 - c.BitCount)) & 3;
      component = std::min<uint32_t>(255, component + table[below][p] * (1u << (8 - c.BitCount)));
    }
    const uint32_t placed = c.RShift ? component << c.RShift : component >> c.LShift;
    raw |= placed & c.Mask;
  }
  return raw;
}

RefWords RefBlend(uint8_t mode, bool mmx, RefWords c1, RefWords c2, DXRChannels channels) {
  RefWords out{};
  // a1 and a2 serve as weights or as the replacing alpha. each applies a component function to the
  // asked channels of its set and drops fractions; words works on all four whole words, fractions
  // included, and ignores the set.
  const int a1 = Comp(c1[3]), a2 = Comp(c2[3]);
  auto each = [&](DXRChannels which, auto f) {
    for (int k = 0; k < 4; ++k)
      if (Needs(channels & which, k)) out[k] = Word(f(Comp(c1[k]), Comp(c2[k])));
  };
  auto words = [&](auto f) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint16_t>(f(int{c1[k]}, int{c2[k]}));
  };
  auto add = [](int x, int y) { return std::min(255, x + y); };
  auto sub = [](int x, int y) { return std::max(0, x - y); };
  auto mul = [](int x, int y) { return (x * y) >> 8; };
  // Halves both words before the product and multiplies by four after: 0xFF00 × 0xFF00 gives
  // 0xFE00, the same high byte as 255 × 255 >> 8.
  auto mmxMul = [](int x, int y) { return (((x >> 1) * (y >> 1)) >> 16) << 2; };
  switch (mode) {
    case 0:
      break;
    case 1:
    case 12:
      out = c1;
      break;
    case 2:
      out = c2;
      break;
    case 3:
      if (mmx)
        words([](int x, int y) { return std::min(65535, x + y); });
      else
        each(15, add);
      break;
    case 4:
      if (mmx)
        words([](int x, int y) { return std::max(0, x - y); });
      else
        each(15, sub);
      break;
    case 5:
      if (mmx)
        words([](int x, int y) { return std::max(0, y - x); });
      else
        each(15, [&](int x, int y) { return sub(y, x); });
      break;
    case 6:
    case 15:
      if (mmx)
        words(mmxMul);
      else
        each(15, mul);
      break;
    case 7:
    case 10:
    // Modes 10 and 11 mix by child 1's alpha, inverted for 11, and mode 7 only scales child 1. R,G
    // and B,A form pairs: a fully asked pair keeps the raw product word, while a lone channel gets
    // a component. Mixing 40 into 200 at weight 0 gives 0xC738 in a pair but 200 alone.
    case 11: {
      const int w1 = mode == 11 ? 255 - a1 : a1;
      for (int first = 0; first < 4; first += 2) {
        if (Needs(channels, first) && Needs(channels, first + 1)) {
          for (int k = first; k < first + 2; ++k)
            out[k] = static_cast<uint16_t>(mode == 7 ? Comp(c1[k]) * a1 : Comp(c1[k]) * w1 + Comp(c2[k]) * (255 - w1));
          continue;
        }
        for (int k = first; k < first + 2; ++k) {
          if (!Needs(channels, k)) continue;
          const int x = Comp(c1[k]), y = Comp(c2[k]);
          out[k] = Word(mode == 7 ? (x * a1) >> 8 : y + (((x - y) * w1) >> 8));
        }
      }
      break;
    }
    case 8:
      each(15, [&](int x, int y) { return add(y, (x * a1) >> 8); });
      break;
    case 9:
      each(15, [&](int x, int y) { return sub(y, (x * a1) >> 8); });
      break;
    case 13:
      // The colour comes from child 1, then only the alpha's high byte is replaced by child 2's,
      // keeping child 1's alpha fraction. If no colour is asked for, out stays zero and so does
      // that fraction.
      if (channels & 7) out = c1;
      if (Needs(channels, 3)) out[3] = WithComponent(out[3], a2);
      break;
    case 14:
      each(7, mul);
      if (Needs(channels, 3)) out[3] = Word(a1);
      break;
    case 16:
      if (mmx)
        words([](int x, int y) { return std::min(65535, x + y); });
      else
        each(7, add);
      if (Needs(channels, 3)) out[3] = WithComponent(out[3], a2);
      break;
    default:
      break;
  }
  return out;
}

uint32_t RefReadDest(const TDXRSurface& dest, int32_t x, int32_t y) {
  const int bytes = static_cast<int>(dest.BitCount / 8);
  return ReadBytes(static_cast<uint8_t*>(dest.Bits) + int64_t{y} * dest.Pitch + int64_t{x} * bytes, bytes);
}

void RefWriteDest(const TDXRSurface& dest, int32_t x, int32_t y, uint32_t raw) {
  const int bytes = static_cast<int>(dest.BitCount / 8);
  WriteBytes(static_cast<uint8_t*>(dest.Bits) + int64_t{y} * dest.Pitch + int64_t{x} * bytes, bytes, raw);
}

void RefMachine::Prepare() {
  // The root's channels drive Simplify, which may replace root, and Mark must then see the
  // simplified tree.
  root->channels = ChannelsOf(*dest);
  Simplify(root);
  Mark(*this, *root);
}

void RefMachine::RunSpan(int32_t count) {
  Evaluator evaluator{*this, axisX};
  for (int32_t i = 0; i < count; ++i) {
    bool skip = false;
    if (zSurface) {
      const int bytes = static_cast<int>(zSurface->BitCount / 8);
      uint8_t* cell =
          static_cast<uint8_t*>(zSurface->Bits) + int64_t{axisY} * zSurface->Pitch + int64_t{evaluator.destX} * bytes;
      // Depth is fixed point with the pixel value in the high 32 bits, and kind 7 skips the read
      // and the comparison. A passing depth is written even if the colour is later keyed out or
      // the destination is unwritable.
      const auto pixelZ = static_cast<int32_t>(static_cast<uint64_t>(z) >> 32);
      if (compareKind != 7) skip = ZSkips(compareKind, static_cast<int32_t>(ReadBytes(cell, bytes)), pixelZ);
      if (!skip && zWrite) WriteBytes(cell, bytes, static_cast<uint32_t>(pixelZ));
    }
    if (!skip && DestSupported(*dest)) {
      try {
        uint32_t raw;
        // A colour root is packed directly. An unfiltered texture root in the destination's own
        // format, without dither, copies the raw texel, still key-tested. Anything else is
        // evaluated and packed.
        const DXRTextureRegister* rawTexture = root->type == NodeTexture ? &textures[root->index] : nullptr;
        if (root->type == NodeColor) {
          raw = RefPack(*dest, ToWords(colors[root->index].Color), root->channels, dither, axisX, axisY);
        } else if (rawTexture && !dither && (rawTexture->Filter & 1) == 0 &&
                   SameSurfaceFormat(*dest, *rawTexture->Surface)) {
          raw =
              evaluator.Fetch(*rawTexture, static_cast<uint32_t>(rawTexture->U), static_cast<uint32_t>(rawTexture->V));
          if (KeyMatches(*rawTexture, raw)) throw SkipPixel{};
        } else {
          raw = RefPack(*dest, evaluator.Eval(*root), root->channels, dither, axisX, axisY);
        }
        RefWriteDest(*dest, evaluator.destX, axisY, raw);
      } catch (const SkipPixel&) {
      }
    }
    if (dither) ++axisX;
    for (int r = 0; r < 8; ++r) {
      DXRColorRegister& reg = colors[r];
      if (!colorEnabled[r] || !reg.Gouraud) continue;
      uint16_t* c = &reg.Color.R;
      const uint16_t* d = &reg.Delta.R;
      // The MMX form steps each 16-bit word alone, wrapping within it. The table form adds R,G and
      // B,A as 32-bit pairs, so R 0xFFC0 plus 0x0080 becomes 0x0040 and G gains 1.
      if (mmx) {
        for (int k = 0; k < 4; ++k) c[k] = static_cast<uint16_t>(c[k] + d[k]);
      } else {
        for (int k = 0; k < 4; k += 2) {
          const uint32_t sum = (c[k] | (uint32_t{c[k + 1]} << 16)) + (d[k] | (uint32_t{d[k + 1]} << 16));
          c[k] = static_cast<uint16_t>(sum);
          c[k + 1] = static_cast<uint16_t>(sum >> 16);
        }
      }
    }
    for (int t = 0; t < 8; ++t) {
      if (!textureEnabled[t]) continue;
      textures[t].U =
          static_cast<int32_t>(static_cast<uint32_t>(textures[t].U) + static_cast<uint32_t>(textures[t].dU));
      textures[t].V =
          static_cast<int32_t>(static_cast<uint32_t>(textures[t].V) + static_cast<uint32_t>(textures[t].dV));
    }
    if (zSurface) z = static_cast<int64_t>(static_cast<uint64_t>(z) + static_cast<uint64_t>(dZ));
    ++evaluator.destX;
  }
}
