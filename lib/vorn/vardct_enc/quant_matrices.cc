/*
 * Gives a `DequantTables` its tables and LF steps by writing them to a temporary stream and
 * reading that stream back into the same object. The two public writers serve this trial as well
 * as the real bitstream, so the values go through the same rounding in both. Raw tables take a
 * second path: they are also stored in the modular encoder, which is passed in again when the real
 * stream is written. Errors from either half of the trial are returned, and the object may then
 * still hold the unrounded values.
 */
#include "vorn/vardct_enc/quant_matrices.h"

#include <algorithm>
#include <utility>

#include "vorn/base/bit_reader.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/headers/field_coders.h"

namespace vorn {
namespace {

// Without the streams of raw tables, which reserve their own.
constexpr size_t kMaxQuantMatricesBits = 512 * 1024;
// One flag bit, then a half float for each of the three channels.
constexpr size_t kMaxDcQuantBits = 1 + 3 * kF16Bits;

// The first `num_weights` values are weights; the others are ratios.
Status WriteParameters(Span<const float> values, size_t num_weights, BitWriter& writer) {
  // With `num_weights` 1 and the values w, a and b, w is divided by the scale while a and b are
  // written as they are.
  for (size_t i = 0; i < values.size(); ++i) {
    VORN_TRY(
        WriteF16Field(i < num_weights ? values[i] / kCodedQuantWeightScale : values[i], writer));
  }
  return Status::Ok();
}

Status WriteDctBandParams(const DctBandParams& params, BitWriter& writer) {
  // Checked before the count is stored less one, since a count of 0 would have no valid code. A
  // single band is written as 0.
  VORN_REQUIRE(params.num_bands >= 1 && params.num_bands <= DctBandParams::kMaxBands);
  writer.Write(DctBandParams::kCountBits, params.num_bands - 1);
  for (const float* bands : params.bands) {
    VORN_TRY(WriteParameters({bands, params.num_bands}, 1, writer));
  }
  return Status::Ok();
}

Status WriteQuantTableEncoding(const QuantTableEncoding& encoding, size_t table, BitWriter& writer,
                               const ModularEncoderState* modular) {
  // The mode goes first because it decides the layout of all that follows.
  writer.Write(kQuantEncodingModeBits, static_cast<uint32_t>(encoding.mode));
  if (encoding.mode == QuantEncodingMode::kRaw) {
    // The stream's width is the table's number of rows, and its height that of the columns.
    return WriteRawQuantTable(writer.memory(), QuantTableRows(table), QuantTableColumns(table),
                              writer, encoding, table, modular);
  }
  // The syntax tells how many values each channel has, how many of them are weights, and whether
  // none, one or two sets of band parameters follow.
  const QuantModeSyntax syntax = SyntaxOf(encoding.mode);
  for (const float* parameters : encoding.parameters) {
    VORN_TRY(WriteParameters({parameters, syntax.num_parameters}, syntax.num_weights, writer));
  }
  if (syntax.num_band_params > 0) VORN_TRY(WriteDctBandParams(encoding.band_params, writer));
  if (syntax.num_band_params > 1) {
    VORN_TRY(WriteDctBandParams(encoding.afv_4x4_band_params, writer));
  }
  return Status::Ok();
}

// Both callbacks work on one buffer that is dropped on return. The bounds are checked after the
// reading, so a read past the written bytes fails the whole call.
Status WriteAndReadBack(const VornMemoryManager* memory, FunctionRef<Status(BitWriter&)> write,
                        FunctionRef<Status(BitReader&)> read) {
  BitWriter writer(memory);
  VORN_TRY(write(writer));
  BitReader reader(writer.Bytes());
  VORN_TRY(read(reader));
  VORN_REQUIRE(reader.CheckInBounds());
  return Status::Ok();
}

}  // namespace

Status PrepareQuantMatrices(const VornMemoryManager* memory, QuantTableEncodings encodings,
                            ModularEncoderState* modular, DequantTables* tables) {
  VORN_REQUIRE(modular != nullptr);
  // This has to come before SetEncodings, which takes the encodings over.
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    if (encodings[table].mode != QuantEncodingMode::kRaw) continue;
    VORN_TRY(modular->StoreRawQuantTable(QuantTableRows(table), QuantTableColumns(table),
                                         encodings[table], table));
  }
  tables->SetEncodings(std::move(encodings));
  return WriteAndReadBack(
      memory,
      [&](BitWriter& writer) {
        // Without a record, the bits of the trial stay out of the statistics.
        return WriteQuantMatrices(*tables, writer, StatsLayer::kHeaders, nullptr, nullptr);
      },
      [&](BitReader& reader) { return tables->Read(memory, reader); });
}

Status SetDcQuant(const VornMemoryManager* memory, const std::array<float, 3>& multipliers,
                  DequantTables* tables) {
  // The writer takes the steps from `tables`, so they are set unrounded first and then replaced by
  // what is read back.
  tables->SetLfInverseFactors(multipliers);
  return WriteAndReadBack(
      memory,
      [&](BitWriter& writer) {
        return WriteDcQuant(*tables, writer, StatsLayer::kHeaders, nullptr);
      },
      [&](BitReader& reader) { return tables->ReadLf(reader); });
}

Status ScaleDcQuant(const VornMemoryManager* memory, float factor, DequantTables* tables) {
  std::array<float, 3> multipliers = tables->lf_inverse_factors();
  // The multipliers are inverses of the steps, so dividing them scales the steps up. With a factor
  // of 2, a step of 0.5 has the multiplier 2, which becomes 1, and so does the step. The factor
  // must not be 0.
  for (float& multiplier : multipliers) multiplier /= factor;
  return SetDcQuant(memory, multipliers, tables);
}

Status WriteQuantMatrices(const DequantTables& tables, BitWriter& writer, StatsLayer layer,
                          EncoderStatsRecord* stats, const ModularEncoderState* modular) {
  const QuantTableEncodings& encodings = tables.encodings();
  // Only the modes count here. A single table of another mode causes all of them to be written,
  // the library ones included.
  const bool all_default = std::all_of(
      encodings.begin(), encodings.end(),
      [](const auto& encoding) { return encoding.mode == QuantEncodingMode::kLibrary; });
  return writer.WriteWithBudget(all_default ? 1 : kMaxQuantMatricesBits, layer, stats, [&] {
    writer.Write(1, all_default);
    // The tables go out in index order, and a table that is not raw is written without its index,
    // so the order must stay as it is.
    for (size_t table = 0; !all_default && table < kNumQuantTables; ++table) {
      VORN_TRY(WriteQuantTableEncoding(encodings[table], table, writer, modular));
    }
    return Status::Ok();
  });
}

Status WriteDcQuant(const DequantTables& tables, BitWriter& writer, StatsLayer layer,
                    EncoderStatsRecord* stats) {
  return writer.WriteWithBudget(kMaxDcQuantBits, layer, stats, [&] {
    // The comparison is exact, so steps that differ from the defaults by the least amount are
    // written in full.
    const bool all_default = tables.lf_factors() == DequantTables::kDefaultLfFactors;
    writer.Write(1, all_default);
    if (all_default) return Status::Ok();
    for (const float step : tables.lf_factors()) {
      VORN_TRY(WriteF16Field(step * DequantTables::kCodedLfFactorScale, writer));
    }
    return Status::Ok();
  });
}

}  // namespace vorn
