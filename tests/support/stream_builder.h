// Assembles whole codestreams from plain descriptions, including all that our encoder never writes.
// It shares the header and token writers with the library, but lays out sections, orders and
// contexts by itself. A description that cannot be written ends the program.
//
//   StreamBuilder stream(300, 200);
//   stream.headers.metadata.extra_channels.resize(1);  // Alpha.
//   FrameRecipe frame = stream.ModularFrame();
//   frame.sample = [](size_t channel, size_t x, size_t y) { return (channel + x + y) % 256; };
//   stream.AddFrame(frame);
//   Decode(stream.bytes());

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/frame/features/row_blending.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/modular_transform.h"

namespace vorn::test {

// Functions that describe content must give the same answer every time.
template <typename T>
using GridFunction = std::function<T(size_t x, size_t y)>;
using SampleFunction = std::function<int32_t(size_t channel, size_t x, size_t y)>;

template <typename T>
auto Always(T value) {
  return [value](auto...) { return value; };
}

struct PatchRecipe {
  struct Placement {
    uint32_t x;
    uint32_t y;
    // For the colour channels, then for each extra channel. Those left out are kept as they are.
    std::vector<BlendOpParams> blendings;
  };

  uint32_t slot;
  uint32_t x0;
  uint32_t y0;
  uint32_t xsize;
  uint32_t ysize;
  std::vector<Placement> placements;
};

struct SplineRecipe {
  // Each is x, y.
  std::vector<std::array<int32_t, 2>> control_points;
  std::array<std::array<int32_t, 32>, 3> color_dct{};
  std::array<int32_t, 32> sigma_dct{};
};

// Its position is that of its first block, in the frame.
struct PlacedVarblock {
  TransformKind kind;
  size_t bx;
  size_t by;
};

// Channels are 0, 1, 2 for X, Y, B. Floats are rounded toward zero to half precision.
struct VarDctRecipe {
  struct ChromaFromLuma {
    uint32_t color_factor = 84;
    float base_x = 0;
    float base_b = 1;
    int32_t lf_x = 0;
    int32_t lf_b = 0;
  };

  struct BlockContexts {
    std::array<std::vector<int32_t>, 3> lf_thresholds;
    std::vector<uint32_t> quant_thresholds;
    // Uses every value up to its largest.
    std::vector<uint8_t> map;
  };

  uint32_t global_scale = 4096;
  uint32_t lf_quant = 16;
  // LF steps are divided by 2 to this power, which is at most 3.
  uint32_t lf_extra_precision = 0;
  std::optional<ChromaFromLuma> chroma_from_luma;
  std::optional<BlockContexts> block_contexts;
  QuantTableEncodings tables;

  // Asked at each block that is still free, in raster order. What does not fit there is a DCT8X8.
  GridFunction<TransformKind> kind = Always(TransformKind::kDct8x8);
  // By block; the quantisation value, 1 to 256, is that of a varblock's first block.
  GridFunction<int32_t> quant = Always(16);
  GridFunction<int32_t> sharpness = Always(4);
  // By 64x64 tile.
  GridFunction<int32_t> x_factor = Always(0);
  GridFunction<int32_t> b_factor = Always(0);

  // Quantised, by the channel's own blocks.
  SampleFunction lf = Always(0);
  // What a pass codes, before its shift, at a position of the coefficient layout. It is not asked
  // for the lowest frequencies.
  std::function<int32_t(size_t pass, size_t channel, const PlacedVarblock&, size_t position)>
      coefficient = Always(0);

  // These order buckets get a random scan order in each pass and channel.
  uint32_t shuffled_buckets = 0;
  // Group g uses set g modulo this, which is at most the number of groups.
  size_t num_histogram_sets = 1;
  EntropyCoderOptions entropy = {ClusteringMode::kFarthestFirst,
                                 HybridUintMode::kFixed420,
                                 Lz77Method::kNone,
                                 AnsShiftSearch::kThreeShifts,
                                 {}};
  // For hostile streams: may change the tokens of each pass group before they are coded.
  std::function<void(TokenStream&)> tamper;
};

struct FrameRecipe {
  explicit FrameRecipe(const CodestreamHeaders* headers) : header(headers) {}

  // The flags for patches, splines and noise are set from the members below.
  FrameHeader header;

  // The Modular channels, each at its own resolution and before `transforms`: the colour channels
  // of a Modular frame (one if grey; Y, X, B - Y if XYB), then the extra channels.
  SampleFunction sample = Always(0);
  std::vector<ModularTransform> transforms;
  // One tree for all Modular streams, under which each stream's number matters.
  bool global_tree = false;

  // The LF steps of X, Y and B, which also scale a Modular XYB frame.
  std::optional<std::array<float, 3>> lf_factors;
  VarDctRecipe vardct;

  std::vector<PatchRecipe> patches;
  std::vector<SplineRecipe> splines;
  int32_t spline_quantization_adjustment = 0;
  // In 1024ths.
  std::optional<std::array<uint32_t, 8>> noise;

  // Unless 0, the seed by which the sections are shuffled.
  uint64_t toc_shuffle = 0;
};

// The varblocks of a VarDCT frame, in raster order.
std::vector<PlacedVarblock> PlaceVarblocks(const FrameRecipe& frame);

// Where a frame lies in the stream, in bytes.
struct FrameExtent {
  struct Section {
    size_t begin;
    size_t end;
  };

  size_t begin;
  size_t end;
  // By id: LF global, the LF groups, HF global, and the groups of one pass after another.
  std::vector<Section> sections;
};

class StreamBuilder {
 public:
  // An 8-bit sRGB image that is not XYB-encoded.
  StreamBuilder(uint32_t xsize, uint32_t ysize);
  StreamBuilder(const StreamBuilder&) = delete;
  StreamBuilder& operator=(const StreamBuilder&) = delete;

  // A last frame of all zeros without restoration filters. For a preview, set `header.is_preview`.
  FrameRecipe ModularFrame() const;
  FrameRecipe VarDctFrame() const;

  // The first call also writes `headers` and `icc`.
  FrameExtent AddFrame(FrameRecipe frame);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // To be settled before any frame is made.
  CodestreamHeaders headers;
  // If not empty, the profile that takes the place of the colour encoding's fields.
  std::vector<uint8_t> icc;

 private:
  void WriteImageHeaders();

  std::vector<uint8_t> bytes_;
};

}  // namespace vorn::test
