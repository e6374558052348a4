// Turns the quantised coefficients of a group's varblocks into pixels in the pipeline's input.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/pass_reader.h"
#include "vorn/frame/vardct_group.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

// A varblock is drawn in one of two ways, with the same result to the bit.
class VarblockRenderer {
 public:
  // The arguments must outlive the renderer. `cache` is prepared for the group's kinds.
  VarblockRenderer(const FrameDecodingState& state, const VarDctGroup& group,
                   const PipelineGroupInput& input, GroupDecodeCache& cache);

  // From all its coefficients, int16_t or int32_t.
  template <typename Sample>
  void Draw(const Varblock& varblock, const QuantizedVarblock<Sample>& quantized);

  // From the non-zero ones only, which are few. Every channel that the varblock has comes, in
  // coding order, even with no coefficients.
  void BeginSparse(const Varblock& varblock);
  void AddSparse(const Varblock& varblock, size_t channel, const SparseCoefficients& coefficients);
  void FinishSparse(const Varblock& varblock) { TransformToPixels(varblock); }

 private:
  // Zig-zag values below this are looked up.
  static constexpr size_t kNumTabulatedValues = 64;

  void ChooseScales(const Varblock& varblock);
  float AdjustedValue(size_t channel, uint32_t zig_zag_value) const;
  void TransformToPixels(const Varblock& varblock);

  const FrameDecodingState& state_;
  const VarDctGroup& group_;
  const std::array<float, 4> biases_;
  float* const dequantized_;
  float* const scratch_;
  std::array<float*, 3> pixels_;
  std::array<size_t, 3> pixel_stride_;
  float adjusted_values_[3][kNumTabulatedValues];

  // Of the current varblock: the factors on its tables, and the share of Y in X and B.
  std::array<float, 3> scale_{};
  float x_from_y_ = 0.0f;
  float b_from_y_ = 0.0f;
};

}  // namespace vorn
