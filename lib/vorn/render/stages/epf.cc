#include "vorn/render/stages/epf.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/base/simd_wide.h"
#include "vorn/headers/frame_sizes.h"
#include "vorn/render/thread_scratch.h"

// The SAD from a pixel to its neighbour is also the SAD from that neighbour back to the pixel, to
// the last bit. So only the SADs towards the later half of the neighbours are computed, a row at a
// time, and those towards the earlier half are looked up where that neighbour left them.

namespace vorn {
namespace {

// Blocks below this, whose sigma is under 0.3, are left as they are.
constexpr float kMinInverseSigma = -3.905243f;
constexpr double kSadMultiplier = 1.65;

struct Offset {
  int dy;
  int dx;
};

constexpr std::array<Offset, 5> kCross = {{{0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}}};

// kForward has the neighbours after the pixel in raster order; their mirror images are the rest.
struct Pass0 {
  static constexpr const char* kName = "EPF0";
  static constexpr int kBorder = 3;
  static constexpr std::array<Offset, 6> kForward = {
      {{0, 1}, {0, 2}, {1, -1}, {1, 0}, {1, 1}, {2, 0}}};
  static constexpr std::array<Offset, 5> kPatch = kCross;
};

struct Pass1 {
  static constexpr const char* kName = "EPF1";
  static constexpr int kBorder = 2;
  static constexpr std::array<Offset, 2> kForward = {{{0, 1}, {1, 0}}};
  static constexpr std::array<Offset, 5> kPatch = kCross;
};

struct Pass2 {
  static constexpr const char* kName = "EPF2";
  static constexpr int kBorder = 1;
  static constexpr std::array<Offset, 2> kForward = Pass1::kForward;
  static constexpr std::array<Offset, 1> kPatch = {{{0, 0}}};
};

// The furthest that a neighbour is from its pixel, in rows.
constexpr int kMaxRowsBack = 2;

// The filtering of one row. It is a local object, so the compiler knows that no store changes it.
template <typename Pass>
struct RowFilter {
  static constexpr size_t kNumForward = Pass::kForward.size();
  static constexpr int kRowsBack = Pass::kForward.back().dy;
  // Only the wide pass has a forward neighbour to the left, whose SAD is looked up to the right.
  static constexpr ptrdiff_t kColumnsAhead = kRowsBack > 1 ? kLanes : 0;

  template <typename Vector>
  VORN_INLINE Vector Sample(size_t c, ptrdiff_t x, int dy, int dx) const {
    return LoadVector<Vector>(channels[c].In(dy) + x + dx);
  }

  // Between the pixels at `x` of the row `dy` and their neighbours.
  template <typename Vector>
  VORN_INLINE Vector Sad(ptrdiff_t x, int dy, Offset neighbor) const {
    Vector total = 0.0f;
    VORN_UNROLL
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      Vector sum = 0.0f;
      VORN_UNROLL
      for (size_t i = 0; i < Pass::kPatch.size(); ++i) {
        const Offset k = Pass::kPatch[i];
        const Vector difference =
            Abs(Sample<Vector>(c, x, dy + k.dy, k.dx) -
                Sample<Vector>(c, x, dy + k.dy + neighbor.dy, k.dx + neighbor.dx));
        sum = i == 0 ? difference : sum + difference;
      }
      total = c == 0 ? sum * channel_scales[c] : sum * channel_scales[c] + total;
    }
    return total;
  }

  template <int kBack, typename Vector>
  VORN_INLINE void ComputeSadsAt(ptrdiff_t x) const {
    std::array<Vector, kNumForward> results{};
    VORN_UNROLL
    for (size_t n = 0; n < kNumForward; ++n) {
      if (Pass::kForward[n].dy >= kBack) results[n] = Sad<Vector>(x, -kBack, Pass::kForward[n]);
    }
    VORN_UNROLL
    for (size_t n = 0; n < kNumForward; ++n) {
      if (Pass::kForward[n].dy >= kBack) Store(results[n], sads[n][kBack] + x);
    }
  }

  // Those SADs of the row kBack above the current one that the current one can need.
  template <int kBack, typename Wide>
  VORN_INLINE void ComputeSads(ptrdiff_t begin, ptrdiff_t end) const {
    ptrdiff_t x = begin - ptrdiff_t{kLanes};
    const ptrdiff_t stop = end + kColumnsAhead;
    if constexpr (Wide::kSize > kLanes) {
      for (; x + ptrdiff_t{Wide::kSize} <= stop; x += Wide::kSize) ComputeSadsAt<kBack, Wide>(x);
    }
    for (; x < stop; x += kLanes) ComputeSadsAt<kBack, Float4>(x);
  }

  template <typename Vector>
  VORN_INLINE void FilterVector(ptrdiff_t x, Vector inverse_sigma) const {
    Vector total_weight = 1.0f;
    std::array<Vector, kNumColorChannels> sums;
    VORN_UNROLL
    for (size_t c = 0; c < kNumColorChannels; ++c) sums[c] = Sample<Vector>(c, x, 0, 0);

    const auto add_neighbor = [&](int dy, int dx, const float* sad) VORN_INLINE_LAMBDA {
      const Vector weight = AtLeast(LoadVector<Vector>(sad) * inverse_sigma + 1.0f, 0.0f);
      total_weight = total_weight + weight;
      VORN_UNROLL
      for (size_t c = 0; c < kNumColorChannels; ++c) {
        sums[c] = sums[c] + weight * Sample<Vector>(c, x, dy, dx);
      }
    };
    VORN_UNROLL
    for (size_t i = 1; i <= kNumForward; ++i) {
      const size_t n = kNumForward - i;
      const Offset forward = Pass::kForward[n];
      add_neighbor(-forward.dy, -forward.dx, sads[n][forward.dy] + x - forward.dx);
    }
    VORN_UNROLL
    for (size_t n = 0; n < kNumForward; ++n) {
      add_neighbor(Pass::kForward[n].dy, Pass::kForward[n].dx, sads[n][0] + x);
    }

    const Vector scale = DivideByNonZero(1.0f, total_weight);
    VORN_UNROLL
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      Store(sums[c] * scale, channels[c].out[0] + x);
    }
  }

  VORN_INLINE size_t Column(ptrdiff_t x) const { return first_column + x; }
  VORN_INLINE float InverseSigma(ptrdiff_t x) const {
    return inverse_sigmas[Column(x) / kBlockDim];
  }
  VORN_INLINE bool IsSkipped(ptrdiff_t x) const { return InverseSigma(x) < kMinInverseSigma; }

  // `Wide` is Float4, or Float8 where it may be used.
  template <typename Wide>
  VORN_INLINE void FilterRun(ptrdiff_t begin, ptrdiff_t end) const {
    if (!has_sads_above) {
      if constexpr (kRowsBack > 1) ComputeSads<2, Wide>(begin, end);
      ComputeSads<1, Wide>(begin, end);
    }
    ComputeSads<0, Wide>(begin, end);
    ptrdiff_t x = begin;
#if VORN_HAS_FLOAT8
    if constexpr (std::is_same_v<Wide, Float8>) {
      // Wide vectors cover whole blocks.
      if (x < end && Column(x) % kBlockDim != 0) {
        FilterHalfBlock(x);
        x += kLanes;
      }
      const Wide block_multipliers = FromHalves(multipliers[0], multipliers[1]);
      for (; x + ptrdiff_t{kBlockDim} <= end; x += kBlockDim) {
        FilterVector<Wide>(x, block_multipliers * InverseSigma(x));
      }
    }
#endif
    for (; x < end; x += kLanes) FilterHalfBlock(x);
  }

  VORN_INLINE void FilterHalfBlock(ptrdiff_t x) const {
    FilterVector<Float4>(x, multipliers[Column(x) / kLanes % 2] * InverseSigma(x));
  }

  template <typename Wide>
  VORN_INLINE void Run(ptrdiff_t xsize) const {
    for (ptrdiff_t x = 0; x < xsize;) {
      for (; x < xsize && IsSkipped(x); x += kLanes) {
        VORN_UNROLL
        for (size_t c = 0; c < kNumColorChannels; ++c) {
          Store(Sample<Float4>(c, x, 0, 0), channels[c].out[0] + x);
        }
      }
      const ptrdiff_t begin = x;
      while (x < xsize && !IsSkipped(x)) x += kLanes;
      if (x != begin) FilterRun<Wide>(begin, x);
    }
  }

  std::array<ChannelRows, kNumColorChannels> channels;
  std::array<float, kNumColorChannels> channel_scales;
  // Of the row of blocks; indexed from the frame's edge, unlike all else.
  const float* inverse_sigmas;
  size_t first_column;
  // For the left and the right half of a block.
  std::array<Float4, 2> multipliers;
  // By forward neighbour, then by rows above the current one.
  std::array<std::array<float*, kMaxRowsBack + 1>, kNumForward> sads;
  bool has_sads_above;
};

#if VORN_HAS_FLOAT8
template <typename Pass>
VORN_AVX2_LOOP void RunFilterOf8(const RowFilter<Pass> filter, ptrdiff_t xsize) {
  filter.template Run<Float8>(xsize);
}
#endif

template <typename Pass>
void RunFilter(const RowFilter<Pass>& filter, ptrdiff_t xsize) {
  // Passed on by value, so that the filter stays a local object.
#if VORN_HAS_FLOAT8
  if (HasAvx2()) return RunFilterOf8(filter, xsize);
#endif
  filter.template Run<Float4>(xsize);
}

template <typename Pass>
class StageEpf final : public RenderStage {
 public:
  StageEpf(const VornMemoryManager* memory, const RestorationFilter& filter,
           const FloatPlane& inverse_sigma, float sigma_scale)
      : RenderStage({Pass::kBorder, Pass::kBorder}),
        inverse_sigma_(inverse_sigma),
        channel_scales_(filter.epf_channel_scale),
        inner_multiplier_(static_cast<float>(sigma_scale * kSadMultiplier)),
        edge_multiplier_(filter.epf_border_sad_multiplier * inner_multiplier_),
        sad_rows_(memory) {}

  const char* Name() const override { return Pass::kName; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < kNumColorChannels ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

  Status AcceptInputSizes(Span<const ChannelSize> sizes) override {
    VORN_REQUIRE(inverse_sigma_.xsize() >= DivCeil(sizes[0].xsize, kBlockDim));
    VORN_REQUIRE(inverse_sigma_.ysize() >= DivCeil(sizes[0].ysize, kBlockDim));
    return Status::Ok();
  }

  Status ReserveThreadScratch(size_t num_threads, size_t max_xsize) override {
    sad_stride_ = RoundUpTo(max_xsize, kLanes) + 2 * kLanes;
    return sad_rows_.Reserve(num_threads,
                             uint64_t{sad_stride_} * kRingRows * Pass::kForward.size());
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    const size_t row_in_block = segment.y % kBlockDim;
    const float edge = edge_multiplier_;
    const float inner =
        row_in_block == 0 || row_in_block == kBlockDim - 1 ? edge : inner_multiplier_;
    const RowFilter<Pass> filter = {
        {rows[0], rows[1], rows[2]},
        channel_scales_,
        inverse_sigma_.Row(segment.y / kBlockDim),
        segment.x,
        {FromLanes(edge, inner, inner, inner), FromLanes(inner, inner, inner, edge)},
        SadRows(segment),
        // The blocks above may have been skipped.
        segment.follows_previous_row && row_in_block != 0};
    RunFilter(filter, static_cast<ptrdiff_t>(segment.xsize));
    return Status::Ok();
  }

 private:
  static constexpr size_t kRingRows = 4;
  static_assert(kRingRows > kMaxRowsBack);

  // Each forward neighbour has a ring, of which it uses only as many rows as it reaches down.
  auto SadRows(const RowSegment& segment) {
    decltype(RowFilter<Pass>::sads) sads{};
    float* ring = sad_rows_.ForThread(segment.thread) + kLanes;
    for (size_t n = 0; n < sads.size(); ++n, ring += kRingRows * sad_stride_) {
      const size_t dy = Pass::kForward[n].dy;
      const size_t mask = (size_t{1} << BitWidth(dy)) - 1;
      for (size_t back = 0; back <= dy; ++back) {
        sads[n][back] = ring + ((segment.y - back) & mask) * sad_stride_;
      }
    }
    return sads;
  }

  const FloatPlane& inverse_sigma_;
  const std::array<float, kNumColorChannels> channel_scales_;
  // Differences across the edge of a block count for less, so that blocking is smoothed away.
  const float inner_multiplier_;
  const float edge_multiplier_;
  ThreadScratch<float> sad_rows_;
  size_t sad_stride_ = 0;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageEpf(const VornMemoryManager* memory,
                                          const RestorationFilter& filter,
                                          const FloatPlane& inverse_sigma, int pass) {
  if (filter.epf_iterations == 0) return nullptr;
  switch (pass) {
    case 0:
      return std::make_unique<StageEpf<Pass0>>(memory, filter, inverse_sigma,
                                               filter.epf_pass0_sigma_scale);
    case 1:
      return std::make_unique<StageEpf<Pass1>>(memory, filter, inverse_sigma, 1.0f);
    case 2:
      return std::make_unique<StageEpf<Pass2>>(memory, filter, inverse_sigma,
                                               filter.epf_pass2_sigma_scale);
    default:
      return nullptr;
  }
}

}  // namespace vorn
