/*
 * Parses the description of one quantisation table from the bit stream. ReadQuantTableEncoding
 * reads the mode, which decides what follows: nothing, a Modular image of raw values, or mode
 * parameters and then up to two sets of bands. SyntaxOf gives the counts, so the reading order
 * here and that table must change together. Nothing is expanded into weights yet.
 */
#include "vorn/frame/vardct/quant_table_encoding.h"

#include <algorithm>
#include <cmath>

#include "vorn/headers/field_coders.h"
#include "vorn/modular/decode/stream_decoder.h"
#include "vorn/modular/stream_key.h"

namespace vorn {
namespace {

// Four bits plus one give 1 to 16 bands, which fits kMaxBands. The first band alone is a weight
// and is scaled: a coded 49.21875 becomes 3150.
Status ReadDctBandParams(BitReader& reader, DctBandParams& params) {
  params.num_bands = reader.ReadBits32(DctBandParams::kCountBits) + 1;
  for (auto& bands : params.bands) {
    for (size_t i = 0; i < params.num_bands; ++i) VORN_TRY(ReadF16Field(reader, &bands[i]));
    VORN_REQUIRE(bands[0] >= kMinQuantWeight);
    bands[0] *= kCodedQuantWeightScale;
  }
  return Status::Ok();
}

Status ReadModeParameters(BitReader& reader, QuantTableEncoding& encoding) {
  const QuantModeSyntax syntax = SyntaxOf(encoding.mode);
  // Some AFV parameters are relative steps, for which 0 is a fine value.
  const bool may_be_zero = encoding.mode == QuantEncodingMode::kAfv;
  for (auto& parameters : encoding.parameters) {
    for (size_t i = 0; i < syntax.num_parameters; ++i) {
      VORN_TRY(ReadF16Field(reader, &parameters[i]));
      // Some of these values are divisors, so 0 must not pass. The sign is not checked here; a
      // negative weight fails later in ComputeQuantWeights.
      VORN_REQUIRE(may_be_zero || std::abs(parameters[i]) >= kMinQuantWeight);
      // For AFV this scales the five single weights and the first corner band, but not the three
      // relative steps after them.
      if (i < syntax.num_weights) parameters[i] *= kCodedQuantWeightScale;
    }
  }
  return Status::Ok();
}

Status DecodeModularQuantTable(const VornMemoryManager* memory, size_t table, BitReader& reader,
                               const RawQuantTableStreams& streams, QuantTableEncoding& encoding) {
  VORN_TRY(ReadF16Field(reader, &encoding.raw_denominator));
  VORN_REQUIRE(encoding.raw_denominator >= kMinQuantWeight);

  const size_t rows = QuantTableRows(table);
  const size_t columns = QuantTableColumns(table);
  // The image is as wide as the table is high. Its samples are the table's in plain sequence.
  VORN_TRY_ASSIGN(ModularImage image,
                  CreateModularImage(memory, rows, columns, /*bit_depth=*/8, /*num_channels=*/3));
  ModularDecodeOptions options;
  options.global_code = streams.global_code;
  // Without frame sizes there is no stream index to derive, and the default of the options stays.
  if (streams.sizes != nullptr) {
    options.stream_index = ModularStreamKey::QuantTable(table).Index(*streams.sizes);
  }
  VORN_TRY(DecodeModularImage(reader, options, image));

  std::vector<int32_t>& values = encoding.raw_values;
  values.reserve(3 * rows * columns);
  for (const ModularChannel& channel : image.channels) {
    for (size_t y = 0; y < channel.height; ++y) {
      values.insert(values.end(), channel.Row(y), channel.Row(y) + channel.width);
    }
  }
  // A weight is the reciprocal of denominator times value, so 0 or less would give no usable
  // weight.
  VORN_REQUIRE(std::all_of(values.begin(), values.end(), [](int32_t value) { return value > 0; }));
  return Status::Ok();
}

}  // namespace

ValueOrStatus<QuantTableEncoding> ReadQuantTableEncoding(const VornMemoryManager* memory,
                                                         size_t table, BitReader& reader,
                                                         const RawQuantTableStreams& streams) {
  QuantTableEncoding encoding;
  // Three bits hold 0 to 7, and the enum has exactly these eight values, so the cast yields a
  // named mode.
  encoding.mode = static_cast<QuantEncodingMode>(reader.ReadBits32(kQuantEncodingModeBits));
  if (encoding.mode == QuantEncodingMode::kRaw) {
    VORN_TRY(DecodeModularQuantTable(memory, table, reader, streams, encoding));
    return encoding;
  }
  const QuantModeSyntax syntax = SyntaxOf(encoding.mode);
  const bool is_single_block = CoveredBlocks(FirstKindOfQuantTable(table)) == 1;
  // Modes with parameters describe 8x8 weights and cannot fill a larger table.
  VORN_REQUIRE(syntax.num_parameters == 0 || is_single_block);
  VORN_TRY(ReadModeParameters(reader, encoding));
  if (syntax.num_band_params > 0) VORN_TRY(ReadDctBandParams(reader, encoding.band_params));
  // AFV alone has this second set, for its 4x4 DCT; the set before it is for the 4x8 part.
  if (syntax.num_band_params > 1) VORN_TRY(ReadDctBandParams(reader, encoding.afv_4x4_band_params));
  return encoding;
}

}  // namespace vorn
