// How each of the 17 quantisation tables is described in a frame. Tables are given as weights: a
// coefficient's quantisation step is proportional to 1 / weight.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

struct ModularCode;

// A table has the coefficient layout of its kinds.
constexpr size_t QuantTableRows(size_t table) {
  return kBlockDim * ShortSideBlocks(FirstKindOfQuantTable(table));
}
constexpr size_t QuantTableColumns(size_t table) {
  return kBlockDim * LongSideBlocks(FirstKindOfQuantTable(table));
}

// Weights, and the values that they are made from, lie in [kMinQuantWeight, kMaxQuantWeight).
inline constexpr float kMinQuantWeight = 1e-8f;
inline constexpr float kMaxQuantWeight = 1e8f;

// Weights are divided by this in the stream, to fit half floats.
inline constexpr float kCodedQuantWeightScale = 64.0f;

enum class QuantEncodingMode : uint32_t {
  // The table's default encoding.
  kLibrary,
  // These five fit single-block tables only.
  kIdentity,
  kDct2,
  kDct4,
  kDct4x8,
  kAfv,
  kDct,
  kRaw,
};
inline constexpr size_t kQuantEncodingModeBits = 3;

// Weights as a function of the distance from the lowest frequency.
struct DctBandParams {
  static constexpr size_t kCountBits = 4;
  static constexpr size_t kMaxBands = size_t{1} << kCountBits;

  size_t num_bands = 0;
  // Per channel: the first band's weight, then each further band's relative step.
  float bands[3][kMaxBands] = {};
};

// What a mode codes before its band parameters.
struct QuantModeSyntax {
  // Values per channel, the first `num_weights` of them weights (see kCodedQuantWeightScale).
  size_t num_parameters;
  size_t num_weights;
  // 1 for `band_params`, 2 for `afv_4x4_band_params` too.
  size_t num_band_params;
};

constexpr QuantModeSyntax SyntaxOf(QuantEncodingMode mode) {
  switch (mode) {
    case QuantEncodingMode::kIdentity:
      return {3, 3, 0};
    case QuantEncodingMode::kDct2:
      return {6, 6, 0};
    case QuantEncodingMode::kDct4:
      return {2, 0, 1};
    case QuantEncodingMode::kDct4x8:
      return {1, 0, 1};
    case QuantEncodingMode::kAfv:
      return {9, 6, 2};
    case QuantEncodingMode::kDct:
      return {0, 0, 1};
    case QuantEncodingMode::kLibrary:
    case QuantEncodingMode::kRaw:
      break;
  }
  return {0, 0, 0};
}

// The denominator of a raw table that holds the tables of a JPEG file.
inline constexpr float kJpegQuantDenominator = 1.0f / 2040;

struct QuantTableEncoding {
  static constexpr size_t kMaxParameters = 9;

  QuantEncodingMode mode = QuantEncodingMode::kLibrary;
  // Per channel; SyntaxOf(mode) says how many.
  float parameters[3][kMaxParameters] = {};
  DctBandParams band_params = {};
  DctBandParams afv_4x4_band_params = {};

  // kRaw: the three channels one after the other, with weight = 1 / (denominator x value).
  std::vector<int32_t> raw_values = {};
  float raw_denominator = 0.0f;
};

using QuantTableEncodings = std::array<QuantTableEncoding, kNumQuantTables>;

// Raw tables are Modular streams of their frame. The default stands for no frame at all, which is
// how the encoder reads back the tables that it is about to use.
struct RawQuantTableStreams {
  const ModularCode* global_code = nullptr;
  const FrameSizes* sizes = nullptr;
};

ValueOrStatus<QuantTableEncoding> ReadQuantTableEncoding(const VornMemoryManager* memory,
                                                         size_t table, BitReader& reader,
                                                         const RawQuantTableStreams& streams);

// What kLibrary stands for.
QuantTableEncoding LibraryQuantEncoding(size_t table);

}  // namespace vorn
