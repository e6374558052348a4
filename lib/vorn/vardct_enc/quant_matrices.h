// Installs and writes a frame's quantisation tables and LF steps.
//
// They are installed by way of the bitstream, so that the encoder works with the values, rounded to
// half floats, that a decoder will have.

#pragma once

#include <vorn/memory_manager.h>

#include <array>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/dequant_tables.h"

namespace vorn {

class ModularEncoderState;

// DequantTables::ComputeOnce must follow before a table is read. Raw tables also go into their
// streams of `modular`.
Status PrepareQuantMatrices(const VornMemoryManager* memory, QuantTableEncodings encodings,
                            ModularEncoderState* modular, DequantTables* tables);

// The LF steps become 1 / multiplier. Quantizer::RecomputeDerived must follow these two.
Status SetDcQuant(const VornMemoryManager* memory, const std::array<float, 3>& multipliers,
                  DequantTables* tables);
// Multiplies the LF steps.
Status ScaleDcQuant(const VornMemoryManager* memory, float factor, DequantTables* tables);

// `stats` may be null in both. Without `modular`, raw tables get entropy codes of their own.
Status WriteQuantMatrices(const DequantTables& tables, BitWriter& writer, StatsLayer layer,
                          EncoderStatsRecord* stats, const ModularEncoderState* modular);
Status WriteDcQuant(const DequantTables& tables, BitWriter& writer, StatsLayer layer,
                    EncoderStatsRecord* stats);

}  // namespace vorn
