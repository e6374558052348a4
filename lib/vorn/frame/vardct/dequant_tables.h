// A frame's quantisation tables, computed on demand from their encodings, and its three LF steps.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/managed_array.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

class DequantTables {
 public:
  // For X, Y and B.
  static constexpr std::array<float, 3> kDefaultLfFactors = {1.0f / 4096, 1.0f / 512, 1.0f / 256};
  // LF factors are multiplied by this in the stream.
  static constexpr float kCodedLfFactorScale = 128.0f;

  Status ReadLf(BitReader& reader);

  // For the encoder, which then writes the factors and reads them back to get them rounded.
  void SetLfInverseFactors(const std::array<float, 3>& inverse_factors);

  const std::array<float, 3>& lf_factors() const { return lf_factors_; }
  const std::array<float, 3>& lf_inverse_factors() const { return lf_inverse_factors_; }

  // These two replace the encodings and drop the tables; ComputeOnce must follow.
  Status Read(const VornMemoryManager* memory, BitReader& reader,
              const RawQuantTableStreams& streams = {});
  void SetEncodings(QuantTableEncodings encodings);

  const QuantTableEncodings& encodings() const { return encodings_; }

  // Computes the tables that the kinds of the mask (see KindBit) still lack.
  Status ComputeOnce(const VornMemoryManager* memory, uint32_t kinds_mask);

  // 1 / weight, in the kind's coefficient layout. The channels follow each other in memory.
  const float* Matrix(TransformKind kind, size_t channel) const {
    VORN_ASSERT(!tables_[QuantTableIndex(kind)].empty());
    return tables_[QuantTableIndex(kind)].data() + channel * CoefficientCount(kind);
  }

  // The weights, but 0 for the lowest frequencies, so that those always quantise to 0.
  const float* InverseMatrix(TransformKind kind, size_t channel) const {
    return Matrix(kind, 3 + channel);
  }

 private:
  Status ComputeQuantTable(const VornMemoryManager* memory, size_t table);

  std::array<float, 3> lf_factors_ = kDefaultLfFactors;
  std::array<float, 3> lf_inverse_factors_ = {4096.0f, 512.0f, 256.0f};
  QuantTableEncodings encodings_;
  // Three matrices and their three inverses; empty until computed.
  std::array<ManagedArray<float>, kNumQuantTables> tables_;
};

}  // namespace vorn
