#include "vorn/encoder/jpeg/jpeg_frame_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/frame/vardct/jpeg_chroma_from_luma.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn {
namespace {

constexpr size_t kX = 0;
constexpr size_t kY = 1;
constexpr size_t kB = 2;

// With a larger ratio of luma to chroma steps, the prediction would not fit 32 bits.
constexpr int32_t kMaxStepRatio = 255 * kJpegCflOne;

using Block = std::array<int32_t, kBlockSize>;

// A frame's blocks are the transposes of a JPEG file's.
template <typename Sample>
Block Transposed(const Sample* block) {
  Block result;
  for (size_t y = 0; y < kBlockDim; ++y) {
    for (size_t x = 0; x < kBlockDim; ++x) result[y * kBlockDim + x] = block[x * kBlockDim + y];
  }
  return result;
}

// Finds the chroma-from-luma factor that turns the most coefficients of a tile into zeros. Each
// coefficient votes for the interval of factors that would do so for it.
class FactorVotes {
 public:
  void Add(int32_t luma, int32_t step_ratio, int32_t chroma) {
    constexpr float kScale = ChromaFromLumaMap::kDefaultColorFactor;
    constexpr float kTolerance = 0.5f * kScale * 0.9999f;
    if (luma * step_ratio == 0) return;
    const float scaled_luma = static_cast<float>(luma * step_ratio) * (1.0f / kJpegCflOne);
    const float middle = kZeroFactor * scaled_luma + kScale * static_cast<float>(chroma);
    const float a = (middle - kTolerance) / scaled_luma;
    const float b = (middle + kTolerance) / scaled_luma;
    const float low = std::max(std::min(a, b), 0.0f);
    const float high = std::min(std::max(a, b), kNumFactors - 1.0f);
    if (low > high) return;
    ++steps_[static_cast<size_t>(std::ceil(low))];
    --steps_[static_cast<size_t>(high + 1)];
  }

  // Most luma coefficients are zero and have no vote. Listing the others first saves a branch that
  // cannot be predicted.
  void AddBlock(const int16_t* luma, const Block& step_ratios, const int16_t* chroma) {
    uint8_t voters[kBlockSize];
    size_t count = 0;
    for (uint8_t i = 1; i < kBlockSize; ++i) {
      voters[count] = i;
      count += luma[i] != 0;
    }
    for (const uint8_t i : ByteSpan(voters, count)) Add(luma[i], step_ratios[i], chroma[i]);
  }

  // 0 unless another factor is clearly better.
  int8_t Winner() const {
    std::array<int32_t, kNumFactors> votes;
    std::partial_sum(steps_.begin(), steps_.end() - 1, votes.begin());
    const auto best = std::max_element(votes.begin(), votes.end());
    if (*best <= votes[kZeroFactor] + 1) return 0;
    return static_cast<int8_t>(best - votes.begin() - kZeroFactor);
  }

 private:
  static constexpr int kNumFactors = 256;
  static constexpr int kZeroFactor = 127;

  // By how much each factor's votes exceed those of the one before.
  std::array<int32_t, kNumFactors + 1> steps_{};
};

// The DC values of one channel, for cutting them into classes of equal size.
class DcHistogram {
 public:
  // The last bin also takes all values outside the range, low or high.
  void Add(int32_t dc) {
    ++bins_[std::min<uint32_t>(dc + kZeroBin, kNumBins - 1)];
    ++total_;
  }

  std::vector<int32_t> Thresholds() const {
    const uint32_t num_classes = NumClasses();
    std::vector<int32_t> thresholds;
    uint64_t sum = 0;
    for (int32_t bin = 0; bin < kNumBins && thresholds.size() + 1 < num_classes; ++bin) {
      sum += bins_[bin];
      if (sum > (thresholds.size() + 1) * total_ / num_classes) {
        thresholds.push_back(bin - kZeroBin - 1);
      }
    }
    return thresholds;
  }

 private:
  static constexpr int32_t kNumBins = 2048;
  static constexpr int32_t kZeroBin = 1024;

  uint32_t NumClasses() const {
    if (total_ <= 1 << 11 || total_ > 1 << 15) return 3;
    return total_ > 1 << 13 ? 2 : 1;
  }

  std::array<uint32_t, kNumBins> bins_{};
  uint64_t total_ = 0;
};

// Luma blocks are told apart by their chroma's classes, and chroma blocks by their luma's.
void MapLfClassesToContexts(BlockContextMap& map) {
  const size_t luma_classes = map.lf_thresholds[kY].size() + 1;
  const size_t chroma_classes =
      (map.lf_thresholds[kX].size() + 1) * (map.lf_thresholds[kB].size() + 1);
  map.num_lf_contexts = luma_classes * chroma_classes;
  map.num_contexts = luma_classes + chroma_classes;
  map.quant_thresholds.clear();
  map.context_map.assign(BlockContextMap::kEntriesPerClass * map.num_lf_contexts, 0);
  const size_t channel_stride = kNumOrderBuckets * map.num_lf_contexts;
  for (size_t i = 0; i < map.num_lf_contexts; ++i) {
    map.context_map[i] = static_cast<uint8_t>(i / luma_classes);
    map.context_map[channel_stride + i] = map.context_map[2 * channel_stride + i] =
        static_cast<uint8_t>(chroma_classes + i % luma_classes);
  }
}

class JpegFrameBuilder {
 public:
  JpegFrameBuilder(const JpegReconstructionData& jpeg, const FrameHeader& header,
                   RunnerHandle runner, ModularEncoderState& modular, FrameEncoderState& state)
      : header_(header), runner_(runner), modular_(modular), state_(state) {
    const bool is_gray = jpeg.components.size() == 1;
    for (size_t c = 0; c < 3; ++c) {
      const JpegComponent& component =
          jpeg.components[jpeg.ComponentOfChannel(c, header.color_transform)];
      if (c == kY || !is_gray) components_[c] = &component;
      steps_[c] = Transposed(jpeg.quant_tables[component.quant_table_index].values.data());
    }
    for (const size_t c : {kX, kB}) {
      std::transform(steps_[kY].begin(), steps_[kY].end(), steps_[c].begin(),
                     step_ratios_[c].begin(), JpegCflStepRatio);
    }
  }

  Status Build() {
    VORN_TRY(SetUpQuantization());
    VORN_TRY(ChooseChromaFromLuma());
    VORN_TRY(StoreCoefficients());
    VORN_TRY_ASSIGN(const FloatImage lf, MakeLfImageAndContexts());
    return RunParallel(runner_, state_.sizes.num_lf_groups, NoopThreadInit,
                       [&](uint32_t lf_group, size_t) { return StoreLfGroup(lf, lf_group); });
  }

 private:
  // Every scale is 1, so that the JPEG file's tables are the steps.
  Status SetUpQuantization() {
    state_.transform_kinds.FillWithDct8x8();
    ZeroFillPlane(&state_.epf_sharpness);
    FillPlane(1, &state_.raw_quant_field);

    QuantTableEncodings encodings;
    encodings[0].mode = QuantEncodingMode::kRaw;
    encodings[0].raw_denominator = kJpegQuantDenominator;
    std::array<float, 3> lf_scales;
    for (size_t c = 0; c < 3; ++c) {
      std::vector<int32_t>& values = encodings[0].raw_values;
      values.insert(values.end(), steps_[c].begin(), steps_[c].end());
      lf_scales[c] = 255.0f * kBlockDim / static_cast<float>(steps_[c][0]);
    }
    VORN_TRY(SetDcQuant(state_.memory, lf_scales, &state_.dequant_tables));
    VORN_TRY(PrepareQuantMatrices(state_.memory, std::move(encodings), &modular_,
                                  &state_.dequant_tables));
    state_.quantizer =
        Quantizer(state_.dequant_tables, /*lf_quant=*/1, Quantizer::kGlobalScaleDenominator);
    return Status::Ok();
  }

  ImagePlane<int8_t>& FactorPlane(size_t c) const {
    return c == kX ? state_.chroma_from_luma.x_factors : state_.chroma_from_luma.b_factors;
  }

  Status ChooseChromaFromLuma() {
    VORN_TRY_ASSIGN(
        state_.chroma_from_luma,
        ChromaFromLumaMap::Create(state_.memory, state_.sizes.xsize_padded,
                                  state_.sizes.ysize_padded, /*predict_b_from_y=*/false));
    if (!state_.params.jpeg_chroma_from_luma || components_[kX] == nullptr ||
        !IsChromaSubsamplingUniform(header_.chroma_subsampling)) {
      return Status::Ok();
    }
    for (const size_t c : {kX, kB}) {
      const Block& ratios = step_ratios_[c];
      if (*std::max_element(ratios.begin(), ratios.end()) > kMaxStepRatio) continue;
      ImagePlane<int8_t>& factors = FactorPlane(c);
      VORN_TRY(RunParallel(runner_, factors.ysize(), NoopThreadInit, [&](uint32_t y, size_t) {
        for (size_t x = 0; x < factors.xsize(); ++x) factors.Row(y)[x] = BestTileFactor(c, x, y);
      }));
    }
    return Status::Ok();
  }

  // The ratios are not transposed back to match the file's blocks. Tables are nearly symmetric, and
  // a poor choice costs only size.
  int8_t BestTileFactor(size_t c, size_t tile_x, size_t tile_y) const {
    constexpr size_t kDim = kColorTileDimInBlocks;
    const Rect blocks = Rect{tile_x * kDim, tile_y * kDim, kDim, kDim}.ClippedTo(
        state_.sizes.xsize_blocks, state_.sizes.ysize_blocks);
    FactorVotes votes;
    for (size_t by = blocks.y0; by < blocks.y1(); ++by) {
      for (size_t bx = blocks.x0; bx < blocks.x1(); ++bx) {
        votes.AddBlock(components_[kY]->Block(bx, by), step_ratios_[c],
                       components_[c]->Block(bx, by));
      }
    }
    return votes.Winner();
  }

  Status StoreCoefficients() {
    state_.pass_coefficients.resize(state_.passes.num_passes);
    for (CoefficientImage32& image : state_.pass_coefficients) {
      VORN_TRY_ASSIGN(image, CreateCoefficientImage<int32_t>(state_.memory, state_.sizes));
    }
    return RunParallel(runner_, state_.sizes.num_groups, NoopThreadInit,
                       [&](uint32_t group, size_t) {
                         for (size_t c = 0; c < 3; ++c) StoreGroupChannel(group, c);
                       });
  }

  // A subsampled channel's blocks lie together at the start of the group's row, and zeros follow.
  void StoreGroupChannel(size_t group, size_t c) {
    const size_t num_passes = state_.pass_coefficients.size();
    int32_t* outputs[kMaxNumPasses];
    for (size_t pass = 0; pass < num_passes; ++pass) {
      outputs[pass] = state_.pass_coefficients[pass].Row(c, group);
    }
    const Rect blocks = state_.sizes.GroupBlockRect(group);
    size_t blocks_left = blocks.xsize * blocks.ysize;
    if (components_[c] != nullptr) {
      const uint32_t h = header_.chroma_subsampling.HShift(c);
      const uint32_t v = header_.chroma_subsampling.VShift(c);
      for (size_t by = blocks.y0 >> v; by < blocks.y1() >> v; ++by) {
        for (size_t bx = blocks.x0 >> h; bx < blocks.x1() >> h; ++bx, --blocks_left) {
          state_.passes.SplitCoefficients(AcBlock(c, bx, by).data(), TransformKind::kDct8x8,
                                          outputs);
          for (size_t pass = 0; pass < num_passes; ++pass) outputs[pass] += kBlockSize;
        }
      }
    }
    for (size_t pass = 0; pass < num_passes; ++pass) {
      std::fill_n(outputs[pass], blocks_left * kBlockSize, 0);
    }
  }

  Block AcBlock(size_t c, size_t bx, size_t by) const {
    Block block = Transposed(components_[c]->Block(bx, by));
    const int32_t stored_factor =
        c == kY ? 0 : FactorPlane(c).Row(by / kColorTileDimInBlocks)[bx / kColorTileDimInBlocks];
    if (stored_factor != 0) {
      const int32_t factor = JpegCflFactor(stored_factor);
      const Block luma = Transposed(components_[kY]->Block(bx, by));
      for (size_t i = 0; i < kBlockSize; ++i) {
        block[i] -= JpegCflPrediction(luma[i], step_ratios_[c][i], factor);
      }
    }
    block[0] = 0;
    return block;
  }

  // Samples are multiples of the step as it was stored, rounded to a half float, so that quantising
  // them gives the file's DC values back.
  ValueOrStatus<FloatImage> MakeLfImageAndContexts() {
    VORN_TRY_ASSIGN(FloatImage lf, FloatImage::Create(state_.memory, state_.sizes.xsize_blocks,
                                                      state_.sizes.ysize_blocks));
    ZeroFillThreePlaneImage(&lf);
    for (size_t c = 0; c < 3; ++c) {
      DcHistogram histogram;
      if (const JpegComponent* const component = components_[c]) {
        const bool is_rgb = header_.color_transform != ColorTransform::kYCbCr;
        const int32_t offset = is_rgb ? kJpegLevelShiftDc / steps_[c][0] : 0;
        const float step = state_.quantizer.lf_multipliers()[c];
        for (size_t by = 0; by < component->height_in_blocks; ++by) {
          float* const row = lf.Row(c, by);
          for (size_t bx = 0; bx < component->width_in_blocks; ++bx) {
            const int32_t dc = component->Block(bx, by)[0] + offset;
            histogram.Add(dc);
            row[bx] = static_cast<float>(dc) * step;
          }
        }
      } else {
        histogram.Add(0);
      }
      state_.block_contexts.lf_thresholds[c] = histogram.Thresholds();
    }
    MapLfClassesToContexts(state_.block_contexts);
    return lf;
  }

  Status StoreLfGroup(const FloatImage& lf, size_t lf_group) {
    const Rect blocks = state_.sizes.LfGroupBlockRect(lf_group);
    VORN_TRY(modular_.StoreVarDctDcGroup(header_, lf, blocks, lf_group, /*extra_precision=*/false,
                                         state_));
    return modular_.StoreAcMetadataGroup(blocks, lf_group, /*is_jpeg=*/true, state_);
  }

  const FrameHeader& header_;
  const RunnerHandle runner_;
  ModularEncoderState& modular_;
  FrameEncoderState& state_;

  // All by channel of the frame, and in its layout. A grey file has no components for X and B.
  std::array<const JpegComponent*, 3> components_{};
  std::array<Block, 3> steps_;
  std::array<Block, 3> step_ratios_{};
};

}  // namespace

Status ComputeJpegFrameData(const JpegReconstructionData& jpeg, const FrameHeader& header,
                            RunnerHandle runner, ModularEncoderState& modular,
                            FrameEncoderState& state) {
  // Only then do the components' grids of blocks match the frame's.
  VORN_REQUIRE(state.sizes.xsize == jpeg.width && state.sizes.ysize == jpeg.height);
  return JpegFrameBuilder(jpeg, header, runner, modular, state).Build();
}

}  // namespace vorn
