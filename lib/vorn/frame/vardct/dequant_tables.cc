/*
 * Keeps a frame's quantisation tables as encodings and expands one into floats when a transform
 * kind first needs it. Replacing the encodings empties the tables, and an empty table is what
 * tells ComputeOnce to build it, so no matrix outlives the encoding it came from. The LF factors
 * are separate from this and are updated together with their reciprocals.
 */
#include "vorn/frame/vardct/dequant_tables.h"

#include <algorithm>
#include <utility>

#include "vorn/frame/vardct/quant_weights.h"
#include "vorn/headers/field_coders.h"

namespace vorn {

Status DequantTables::ReadLf(BitReader& reader) {
  const bool all_default = reader.ReadBool();
  // Checked before the flag is used, since a set flag ends the read successfully.
  VORN_REQUIRE(reader.CheckInBounds());
  if (all_default) return Status::Ok();
  for (size_t c = 0; c < 3; ++c) {
    float coded;
    VORN_TRY(ReadF16Field(reader, &coded));
    // A coded 0.25 gives 0.25 / 128 = 1/512, and the inverse factor becomes 512.
    const float factor = coded / kCodedLfFactorScale;
    VORN_REQUIRE(factor >= kMinQuantWeight);
    lf_factors_[c] = factor;
    lf_inverse_factors_[c] = 1.0f / factor;
  }
  return Status::Ok();
}

void DequantTables::SetLfInverseFactors(const std::array<float, 3>& inverse_factors) {
  lf_inverse_factors_ = inverse_factors;
  for (size_t c = 0; c < 3; ++c) lf_factors_[c] = 1.0f / inverse_factors[c];
}

Status DequantTables::Read(const VornMemoryManager* memory, BitReader& reader,
                           const RawQuantTableStreams& streams) {
  tables_ = {};
  const bool all_default = reader.ReadBool();
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    if (all_default) {
      encodings_[table] = {};
    } else {
      VORN_TRY_ASSIGN(encodings_[table], ReadQuantTableEncoding(memory, table, reader, streams));
    }
  }
  return Status::Ok();
}

void DequantTables::SetEncodings(QuantTableEncodings encodings) {
  tables_ = {};
  encodings_ = std::move(encodings);
}

Status DequantTables::ComputeOnce(const VornMemoryManager* memory, uint32_t kinds_mask) {
  uint32_t needed_tables = 0;
  // Kinds that share a table set the same bit, so the table is computed once for them.
  ForEachKind(kinds_mask,
              [&](TransformKind kind) { needed_tables |= 1u << QuantTableIndex(kind); });
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    if ((needed_tables >> table & 1) && tables_[table].empty()) {
      VORN_TRY(ComputeQuantTable(memory, table));
    }
  }
  return Status::Ok();
}

Status DequantTables::ComputeQuantTable(const VornMemoryManager* memory, size_t table) {
  const TransformKind kind = FirstKindOfQuantTable(table);
  const size_t count = CoefficientCount(kind);
  VORN_TRY_ASSIGN(ManagedArray<float> storage, ManagedArray<float>::Create(memory, 2 * 3 * count));

  const QuantTableEncoding library = LibraryQuantEncoding(table);
  const QuantTableEncoding& coded = encodings_[table];
  const QuantTableEncoding& encoding = coded.mode == QuantEncodingMode::kLibrary ? library : coded;
  for (size_t c = 0; c < 3; ++c) {
    float* matrix = storage.data() + c * count;
    // The weights fill the second half of the storage, where InverseMatrix finds them as channels
    // 3 to 5.
    float* weights = matrix + 3 * count;
    VORN_TRY(ComputeQuantWeights(encoding, table, c, weights));
    for (size_t i = 0; i < count; ++i) matrix[i] = 1.0f / weights[i];
    // Must follow the reciprocals, which would otherwise divide by 0. With sides of 2 and 4
    // blocks, rows are 32 long and the first 4 entries of rows 0 and 1 are cleared.
    for (size_t row = 0; row < ShortSideBlocks(kind); ++row) {
      std::fill_n(weights + row * kBlockDim * LongSideBlocks(kind), LongSideBlocks(kind), 0.0f);
    }
  }
  // Stored only when complete, so a failure above leaves the table empty and a later ComputeOnce
  // tries again.
  tables_[table] = std::move(storage);
  return Status::Ok();
}

}  // namespace vorn
