/*
 * Works out in plain double arithmetic what a frame described by a FrameRecipe must decode to, and
 * makes recipes with pseudo-random content. For pixels, the LF image is dequantised first, then
 * each varblock gets its coefficients from VarblockReference and its lowest frequencies from that
 * LF image, is inverted and is pasted into its channel; upsampling and the colour transform come
 * last. The random content is a pure function of position, so it reads the same in whatever order,
 * and however often, it is asked for.
 */
#include "frame/reference_frame.h"

#include <cmath>
#include <map>
#include <vector>

#include "support/random.h"
#include "support/render_formulas.h"
#include "support/vardct_formulas.h"
#include "vorn/base/integer_math.h"

namespace vorn::test {
namespace {

VarDctRecipe::ChromaFromLuma CorrelationOf(const FrameRecipe& frame) {
  return frame.vardct.chroma_from_luma.value_or(VarDctRecipe::ChromaFromLuma());
}

// The share of Y in each channel, given the stored factors.
Color SharesOfY(const FrameRecipe& frame, double x_factor, double b_factor) {
  const VarDctRecipe::ChromaFromLuma fields = CorrelationOf(frame);
  return {fields.base_x + x_factor / fields.color_factor, 0,
          fields.base_b + b_factor / fields.color_factor};
}

// Dequantises the coefficients of one frame, summing its first `num_passes` passes. It keeps a
// reference to the recipe, which must outlive it, and computes the weights of a table and channel
// on first use.
class VarblockReference {
 public:
  VarblockReference(const FrameRecipe& frame, size_t num_passes)
      : frame_(frame), num_passes_(num_passes) {}

  // A subsampled channel has data just for varblocks that start on its coarser grid. With a shift
  // of 1, bx = 6 has the channel and bx = 7 does not; with a shift of 0, every position does.
  bool HasChannel(const PlacedVarblock& varblock, size_t c) const {
    const ChromaSubsampling& subsampling = frame_.header.chroma_subsampling;
    return varblock.bx % (1 << subsampling.HShift(c)) == 0 &&
           varblock.by % (1 << subsampling.VShift(c)) == 0;
  }

  // With chroma from luma, but without the lowest frequencies.
  std::vector<double> Coefficients(const PlacedVarblock& varblock, size_t c) {
    std::vector<double> values = Dequantized(varblock, c);
    if (c == 1) return values;
    const std::vector<double> luma = Dequantized(varblock, 1);
    // One factor serves a tile of 8x8 blocks, and the varblock's first block picks the tile: bx =
    // 9 reads column 1.
    const double share = SharesOfY(frame_, frame_.vardct.x_factor(varblock.bx / 8, varblock.by / 8),
                                   frame_.vardct.b_factor(varblock.bx / 8, varblock.by / 8))[c];
    for (size_t i = 0; i < values.size(); ++i) values[i] += share * luma[i];
    return values;
  }

 private:
  const std::vector<double>& Weights(size_t table, size_t c) {
    // An empty entry means not computed yet. References into a std::map stay valid as entries are
    // added, so the result may be held across calls for other channels.
    std::vector<double>& weights = weights_[3 * table + c];
    if (!weights.empty()) return weights;
    const QuantTableEncoding& coded = frame_.vardct.tables[table];
    const bool is_default = coded.mode == QuantEncodingMode::kLibrary;
    return weights =
               ReferenceQuantWeights(is_default ? LibraryQuantEncoding(table) : coded, table, c);
  }

  std::vector<double> Dequantized(const PlacedVarblock& varblock, size_t c) {
    const FrameHeader& header = frame_.header;
    const auto& biases = header.headers->transform_data.opsin_inverse_matrix.quant_biases;
    const double matrix_scales[] = {double(header.x_qm_scale), 2, double(header.b_qm_scale)};
    // A larger quantisation value means a finer step: a global scale of 4096 and a value of 16
    // give 65536 / 4096 / 16 = 1.
    double step =
        65536.0 / frame_.vardct.global_scale / frame_.vardct.quant(varblock.bx, varblock.by);
    // The stored scales are exponents around 2: 2 leaves the step alone and 3 makes it 0.8 times
    // as large. Y has the constant 2, so its step never changes here.
    if (header.color_transform == ColorTransform::kXyb) step *= std::pow(0.8, matrix_scales[c] - 2);

    const std::vector<double>& weights = Weights(QuantTableIndex(varblock.kind), c);
    const size_t long_side = LongSideBlocks(varblock.kind);
    std::vector<double> values(weights.size());
    for (size_t i = 0; HasChannel(varblock, c) && i < values.size(); ++i) {
      // Rows are 8 * long_side long, and their top left corner holds the lowest frequencies. These
      // stay 0 here, because they come from the LF image later. For two blocks side by side,
      // positions 0 and 1 are skipped and 16, in the next row, is not.
      if (i % (8 * long_side) < long_side && i / (8 * long_side) < ShortSideBlocks(varblock.kind))
        continue;
      double q = 0;
      for (size_t pass = 0; pass < num_passes_; ++pass) {
        // Each pass adds its value times two to the power of its shift: a 3 with shift 1 adds 6.
        q += std::ldexp(frame_.vardct.coefficient(pass, c, varblock, i), header.passes.shift[pass]);
      }
      // Plus and minus 1 become plus and minus the channel's own bias, while larger values lose
      // biases[3] / q. Zero must stay out, as it would divide by itself.
      if (q != 0)
        values[i] = (std::abs(q) == 1 ? q * biases[c] : q - biases[3] / q) * step / weights[i];
    }
    return values;
  }

  const FrameRecipe& frame_;
  const size_t num_passes_;
  std::map<size_t, std::vector<double>> weights_;
};

Color XybToLinear(const Color& xyb) {
  Color lms = {xyb[1] + xyb[0], xyb[1] - xyb[0], xyb[2]};
  // Undoes a cube root with an offset, so that 0 maps back to 0. The exponent is a whole number,
  // so std::pow also takes the negative bases that occur here.
  for (double& v : lms) v = std::pow(v - std::cbrt(kDefaultOpsinBias), 3) + kDefaultOpsinBias;
  Color rgb{};
  for (size_t i = 0; i < 9; ++i)
    rgb[i / 3] += kDefaultInverseOpsinMatrix[i / 3][i % 3] * lms[i % 3];
  return rgb;
}

// Takes Cb, Y, Cr in that order. Green is solved from Y = 0.299 R + 0.587 G + 0.114 B, so zero
// input gives 128 / 255 in all three.
Color CbYCrToRgb(const Color& in) {
  const double y = in[1] + 128.0 / 255;
  const double red = y + 1.402 * in[2];
  const double blue = y + 1.772 * in[0];
  return {red, (y - 0.299 * red - 0.114 * blue) / 0.587, blue};
}

}  // namespace

int32_t Scramble(int32_t low, int32_t high, std::initializer_list<size_t> keys) {
  uint64_t seed = 0;
  // Adding 1 makes leading zeros count, so that {0, 5} and {5} get different seeds. {2, 3} gives 3
  // and then 3 * 1000003 + 4 = 3000013; overflow wraps, being unsigned.
  for (const size_t key : keys) seed = seed * 1000003 + key + 1;
  return Random(seed).Int(low, high);
}

FrameRecipe RandomVarDctFrame(const StreamBuilder& stream) {
  FrameRecipe frame = stream.VarDctFrame();
  VarDctRecipe& content = frame.vardct;
  content.quant = [](size_t bx, size_t by) { return Scramble(16, 48, {bx, by}); };
  content.x_factor = [](size_t x, size_t y) { return Scramble(-128, 127, {0, x, y}); };
  content.b_factor = [](size_t x, size_t y) { return Scramble(-128, 127, {2, x, y}); };
  // Close enough together for some to be smoothed.
  content.lf = [](size_t c, size_t x, size_t y) {
    return (c == 1 ? 200 : 0) + Scramble(-1, 1, {c, x, y});
  };
  content.coefficient = [](size_t pass, size_t c, const PlacedVarblock& varblock, size_t position) {
    // From blocks that are full to blocks that are mostly empty.
    const int32_t rarity = 1 << Scramble(0, 7, {pass, c, varblock.bx, varblock.by});
    // One draw decides everything: its low bits whether the value is zero, bits from 8 up whether
    // it exceeds 1, bits from 16 up by how much, and bit 30 the sign. The draw is below 2^31, so
    // the last shift gives 0 or 1.
    const int32_t draw = Scramble(0, INT32_MAX, {pass, c, varblock.bx, varblock.by, position});
    if (draw % rarity != 0) return 0;
    // The steps of B are so large that it needs small values for pixels to stay around 1.
    const int32_t magnitude = 1 + ((draw >> 8) % 16 == 0 ? (draw >> 16) % (c == 2 ? 2 : 40) : 0);
    return draw >> 30 ? magnitude : -magnitude;
  };
  return frame;
}

// Relies on the order of the enumerators: those from 0 to kAfv3 must be the small kinds.
TransformKind RandomSmallKind(size_t bx, size_t by) {
  return static_cast<TransformKind>(
      Scramble(0, static_cast<int32_t>(TransformKind::kAfv3), {by, bx, 7}));
}

DoublePlanes ReferenceLfImage(const FrameRecipe& frame) {
  const FrameSizes sizes = ComputeFrameSizes(frame.header);
  const VarDctRecipe& content = frame.vardct;
  const auto factors = frame.lf_factors.value_or(std::array{0x1p-12f, 0x1p-9f, 0x1p-8f});
  Color steps;
  DoublePlanes lf;
  for (size_t c = 0; c < 3; ++c) {
    // The step leaves out the extra precision, which divides just the values below; smoothing gets
    // the undivided step.
    steps[c] = 65536.0 / content.global_scale / content.lf_quant * factors[c];
    lf.emplace_back(sizes.xsize_blocks, sizes.ysize_blocks, [&](int x, int y) {
      return content.lf(c, x, y) * steps[c] / (1 << content.lf_extra_precision);
    });
  }
  // Adding a share of Y needs all three channels on the same grid, so with mixed subsampling X and
  // B stay as coded.
  if (IsChromaSubsamplingUniform(frame.header.chroma_subsampling)) {
    const Color shares = SharesOfY(frame, CorrelationOf(frame).lf_x, CorrelationOf(frame).lf_b);
    lf = MapColors(lf, [&](Color v) {
      return Color{v[0] + shares[0] * v[1], v[1], v[2] + shares[2] * v[1]};
    });
  }
  return frame.header.HasFlag(FrameFlag::kSkipAdaptiveLfSmoothing)
             ? lf
             : ReferenceLfSmoothing(lf, steps);
}

DoublePlanes ReferenceVarDctChannels(const FrameRecipe& frame, const DoublePlanes& lf,
                                     size_t num_passes) {
  const FrameSizes sizes = ComputeFrameSizes(frame.header);
  const std::vector<PlacedVarblock> varblocks = PlaceVarblocks(frame);
  VarblockReference reference(frame, num_passes);
  DoublePlanes channels;
  for (size_t c = 0; c < 3; ++c) {
    const uint32_t hshift = frame.header.chroma_subsampling.HShift(c);
    const uint32_t vshift = frame.header.chroma_subsampling.VShift(c);
    DoublePlane& channel =
        channels.emplace_back(DivCeil(sizes.xsize, 1 << hshift), DivCeil(sizes.ysize, 1 << vshift));
    for (const PlacedVarblock& varblock : varblocks) {
      if (!reference.HasChannel(varblock, c)) continue;
      // Positions in the channel's own blocks: bx = 6 with a shift of 1 is its block 3.
      const int bx = varblock.bx >> hshift;
      const int by = varblock.by >> vshift;
      const DoublePlane own_lf(CoveredBlocksX(varblock.kind), CoveredBlocksY(varblock.kind),
                               [&](int x, int y) { return lf[c](bx + x, by + y); });
      std::vector<double> coefficients = reference.Coefficients(varblock, c);
      // Must come before the inverse transform, and after chroma from luma, which the LF image
      // already includes.
      SetReferenceLowestFrequencies(varblock.kind, own_lf, &coefficients);
      const DoublePlane pixels = ReferenceInverseTransform(varblock.kind, coefficients);
      // Varblocks may reach past the edge of the picture. In a channel of 20 rows, one at by = 2
      // keeps 20 - 16 = 4 rows.
      for (int y = 0; y < std::min(pixels.ysize, channel.ysize - 8 * by); ++y) {
        for (int x = 0; x < std::min(pixels.xsize, channel.xsize - 8 * bx); ++x) {
          channel.At(8 * bx + x, 8 * by + y) = pixels(x, y);
        }
      }
    }
  }
  return channels;
}

DoublePlanes ReferenceVarDctPixels(const FrameRecipe& frame) {
  const size_t num_passes = frame.header.passes.num_passes;
  return ReferenceColors(frame.header,
                         ReferenceVarDctChannels(frame, ReferenceLfImage(frame), num_passes));
}

DoublePlanes ReferenceColors(const FrameHeader& header, DoublePlanes channels) {
  const FrameSizes sizes = ComputeFrameSizes(header);
  for (size_t c = 0; c < 3; ++c) {
    const int h = header.chroma_subsampling.HShift(c);
    const int v = header.chroma_subsampling.VShift(c);
    const DoublePlane in = channels[c];
    // Each output sample is 3/4 the nearest input and 1/4 the next nearest: with a shift of 1, x =
    // 5 mixes columns 2 and 3, and x = 4 columns 2 and 1. With a shift of 0 both terms read the
    // same sample, which leaves it unchanged. At x = 0 this reads column -1, so the plane must
    // answer for positions outside it.
    channels[c] = DoublePlane(sizes.xsize, sizes.ysize, [&](int x, int y) {
      const auto in_row = [&](int row) {
        return 0.75 * in(x >> h, row) + 0.25 * in((x >> h) + (x % 2 ? h : -h), row);
      };
      return 0.75 * in_row(y >> v) + 0.25 * in_row((y >> v) + (y % 2 ? v : -v));
    });
  }
  if (header.color_transform == ColorTransform::kNone) return channels;
  return MapColors(channels,
                   header.color_transform == ColorTransform::kXyb ? XybToLinear : CbYCrToRgb);
}

DoublePlanes ToDoublePlanes(const Pixels& pixels) {
  DoublePlanes pictures;
  for (size_t c = 0; c < pixels.format.num_channels; ++c) {
    pictures.emplace_back(pixels.xsize, pixels.ysize,
                          [&](int x, int y) { return pixels.At(x, y, c); });
  }
  return pictures;
}

DoublePlanes ToDoublePlanes(const FloatImage& image) {
  DoublePlanes pictures;
  for (const FloatPlane& plane : image) {
    pictures.emplace_back(plane.xsize(), plane.ysize(),
                          [&](int x, int y) { return plane.Row(y)[x]; });
  }
  return pictures;
}

DoublePlanes DecodeLastFrame(const StreamBuilder& stream, DecodeOptions options) {
  const DecodedFile file = DecodeFile(stream.bytes(), options.Format(3, VORN_SAMPLE_FLOAT32));
  if (!file.ok()) return {};
  DoublePlanes pictures = ToDoublePlanes(file.frames.back().color);
  // Each extra channel gives a single plane, so the first of them lands at index 3, after the
  // colours.
  for (const Pixels& channel : file.frames.back().extra_channels)
    pictures.push_back(ToDoublePlanes(channel)[0]);
  return pictures;
}

}  // namespace vorn::test
