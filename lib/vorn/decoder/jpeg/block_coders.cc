/*
 * Writes the coefficients of a block as Huffman-coded JPEG data, for sequential scans and for the
 * first and refinement passes of progressive ones. Each coder lists the significant coefficients
 * first and gets the zero runs from the gaps between their positions. The end of a progressive
 * block is not written at once: JpegCodingState counts such blocks in run_ and keeps their
 * correction bits. That run has to be flushed before a later block writes AC symbols, or the
 * decoder would see them out of order.
 */
#include "vorn/decoder/jpeg/block_coders.h"

#include <cstdlib>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// A magnitude of 32768 would need 16 bits, and that count would spill into the symbol's half for
// the zero run.
constexpr uint32_t kMaxAcMagnitude = 32767;

// The coefficients of a band that are not zero once their low bits are dropped. Listing them first,
// without branches, spares the coders a hard-to-predict branch for every zero.
struct SignificantCoefficients {
  VORN_INLINE SignificantCoefficients(const int16_t* block, uint32_t first, uint32_t last,
                                      uint32_t shift) {
    uint32_t n = 0;
#pragma GCC unroll 64
    for (uint32_t k = first; k <= last; ++k) {
      // Stored in any case, but n moves on only past a significant one, so the next position
      // overwrites the others.
      positions[n] = static_cast<uint8_t>(k);
      const int32_t value = block[kJpegZigZag[k]];
      // The sign goes before the shift: -3 >> 2 would be -1 and count as significant, while 3 >> 2
      // is 0.
      n += (shift == 0 ? value : std::abs(value) >> shift) != 0;
    }
    count = n;
  }

  // In coding order.
  uint8_t positions[kBlockSize];
  uint32_t count;
};

// A symbol holds the zero run and the bit count of the magnitude. The magnitude follows it,
// complemented if the value is negative.
VORN_INLINE void WriteValue(const HuffmanCodeTable& table, uint32_t zero_run, uint32_t magnitude,
                            bool negative, JpegBitWriter& writer) {
  const uint32_t count = BitWidth(magnitude);
  // For -5 after two zeros the count is 3, the symbol 0x23 and the bits 010, the complement of
  // 101.
  const uint32_t bits = (magnitude ^ (0u - negative)) & ((1u << count) - 1);
  writer.WriteSymbol(table, zero_run << 4 | count, count, bits);
}

// A difference of -32768 asks for symbol 16, which no DC table has.
VORN_INLINE void WriteDc(const JpegBlockToCode& block, uint32_t shift, JpegBitWriter& writer) {
  // DC is shifted with its sign, unlike AC: -3 with a shift of 1 becomes -2. The predictor holds
  // the shifted value.
  const auto value = static_cast<int16_t>(block.coefficients[0] >> shift);
  const auto difference = static_cast<int16_t>(value - block.dc_predictor);
  block.dc_predictor = value;
  WriteValue(block.dc_table, 0, std::abs(difference), difference < 0, writer);
}

// Writes the significant coefficients of a band that starts at `first`, and the trailing zero runs.
// Returns the position after the last one written.
VORN_INLINE ValueOrStatus<uint32_t> WriteAcValues(const JpegBlockToCode& block,
                                                  const SignificantCoefficients& significant,
                                                  uint32_t first, uint32_t shift,
                                                  JpegBitWriter& writer) {
  const int16_t* const coefficients = block.coefficients;
  const HuffmanCodeTable& table = block.ac_table;
  uint32_t next = first;
  for (uint32_t i = 0; i < significant.count; ++i) {
    const uint32_t k = significant.positions[i];
    uint32_t zero_run = k - next;
    // A run of 35 zeros becomes two of these symbols, and the remaining 3 go into the symbol of
    // the value.
    for (; zero_run >= kJpegZerosPerRun; zero_run -= kJpegZerosPerRun) {
      writer.WriteSymbol(table, kJpegSixteenZeros);
    }
    const int32_t value = coefficients[kJpegZigZag[k]];
    const uint32_t magnitude = std::abs(value);
    VORN_REQUIRE(magnitude <= kMaxAcMagnitude);
    WriteValue(table, zero_run, magnitude >> shift, value < 0, writer);
    next = k + 1;
  }
  for (uint32_t i = 0; i < block.trailing_zero_runs; ++i) {
    writer.WriteSymbol(table, kJpegSixteenZeros);
  }
  // Counting the trailing runs lets the callers see whether the band is already full and needs no
  // end symbol.
  return next + block.trailing_zero_runs * kJpegZerosPerRun;
}

uint32_t FirstAcPosition(const JpegScanInfo& scan) { return std::max(scan.spectral_start, 1u); }

// A band that begins with DC shares no run with the next block.
void EndBand(const JpegBlockToCode& block, const JpegScanInfo& scan, CorrectionBits corrections,
             JpegCodingState& state, JpegBitWriter& writer) {
  state.BufferEndOfBand(block.ac_table, corrections, writer);
  if (scan.spectral_start == 0) state.Flush(writer);
}

}  // namespace

void CorrectionBits::Flush(JpegBitWriter& writer) {
  // The highest set bit only marks the length: 0b1101 holds the three bits 101.
  uint32_t count = FloorLog2(bits_);
  const uint64_t bits = bits_ & LowBitsMask(count);
  if (count > 32) {
    writer.WriteBits(count - 32, static_cast<uint32_t>(bits >> 32));
    count = 32;
  }
  writer.WriteBits(count, static_cast<uint32_t>(bits));
  bits_ = kEmpty;
}

void JpegCodingState::BufferEndOfBand(const HuffmanCodeTable& ac_table, CorrectionBits bits,
                                      JpegBitWriter& writer) {
  // The run is written later, perhaps during another block, so the table is remembered from its
  // first block.
  if (run_ == 0) table_ = &ac_table;
  if (!bits.empty()) corrections_.push_back(bits);
  if (++run_ == kMaxRun) WriteRun(writer);
}

void JpegCodingState::WriteRun(JpegBitWriter& writer) {
  // Needs a run of at least 1. A run of 10 gives the symbol 0x30 and the value 2 in 3 extra bits,
  // as 10 is 8 + 2. The correction bits follow in block order.
  const uint32_t count = FloorLog2(run_);
  writer.WriteSymbol(*table_, count << 4, count, run_ - (1u << count));
  for (CorrectionBits& bits : corrections_) bits.Flush(writer);
  corrections_.clear();
  run_ = 0;
}

Status EncodeSequentialBlock(const JpegBlockToCode& block, JpegBitWriter& writer) {
  const SignificantCoefficients significant(block.coefficients, 1, kBlockSize - 1, 0);
  JpegBitWriter local = writer;
  WriteDc(block, 0, local);
  VORN_TRY_ASSIGN(const uint32_t next, WriteAcValues(block, significant, 1, 0, local));
  // A value at the last position leaves next at kBlockSize, and the block is then complete without
  // an end symbol.
  if (next < kBlockSize) local.WriteSymbol(block.ac_table, kJpegEndOfBlock);
  // The caller's writer takes over the new state only when the whole block has been coded.
  writer = local;
  return Status::Ok();
}

Status EncodeFirstPassBlock(const JpegBlockToCode& block, const JpegScanInfo& scan,
                            JpegCodingState& state, JpegBitWriter& writer) {
  // No run is pending here, because EndBand flushes at once in scans that start with DC.
  if (scan.spectral_start == 0) WriteDc(block, scan.approx_low, writer);
  const uint32_t first = FirstAcPosition(scan);
  const SignificantCoefficients significant(block.coefficients, first, scan.spectral_end,
                                            scan.approx_low);
  // A block without AC symbols of its own leaves the run open and lengthens it in EndBand.
  if (significant.count > 0 || block.trailing_zero_runs > 0) state.Flush(writer);
  VORN_TRY_ASSIGN(const uint32_t next,
                  WriteAcValues(block, significant, first, scan.approx_low, writer));
  if (next <= scan.spectral_end) EndBand(block, scan, {}, state, writer);
  return Status::Ok();
}

void EncodeRefinementBlock(const JpegBlockToCode& block, const JpegScanInfo& scan,
                           JpegCodingState& state, JpegBitWriter& writer) {
  const uint32_t shift = scan.approx_low;
  if (scan.spectral_start == 0) writer.WriteBits(1, (block.coefficients[0] >> shift) & 1);
  uint32_t next = FirstAcPosition(scan);
  const SignificantCoefficients significant(block.coefficients, next, scan.spectral_end, shift);
  const auto value = [&](uint32_t i) -> int32_t {
    return block.coefficients[kJpegZigZag[significant.positions[i]]];
  };
  const auto magnitude = [&](uint32_t i) -> uint32_t { return std::abs(value(i)) >> shift; };

  // A magnitude of 1 is new in this scan. What follows the last of those joins the end-of-band run.
  uint32_t num_coded = significant.count;
  while (num_coded > 0 && magnitude(num_coded - 1) != 1) --num_coded;
  if (num_coded > 0) state.Flush(writer);

  CorrectionBits corrections;
  uint32_t zero_run = 0;
  for (uint32_t i = 0; i < num_coded; ++i) {
    // Coefficients that were already nonzero do not count in the run. From position 1, a magnitude
    // of 3 at 2 and a new 1 at 4 give a run of 2, hence symbol 0x21, the sign bit, and then
    // correction bit 1 for the former.
    zero_run += significant.positions[i] - next;
    next = significant.positions[i] + 1;
    // num_coded ends with a new coefficient, so one is sure to follow these zeros and the run
    // cannot be left to the end of the band.
    for (; zero_run >= kJpegZerosPerRun; zero_run -= kJpegZerosPerRun) {
      writer.WriteSymbol(block.ac_table, kJpegSixteenZeros);
      // The bits belong to the coefficients passed over so far, and must come right after the
      // symbol that covers them.
      corrections.Flush(writer);
    }
    if (magnitude(i) > 1) {
      corrections.Append(magnitude(i) & 1);
    } else {
      writer.WriteSymbol(block.ac_table, zero_run << 4 | 1, 1, value(i) > 0);
      corrections.Flush(writer);
      zero_run = 0;
    }
  }
  for (uint32_t i = num_coded; i < significant.count; ++i) corrections.Append(magnitude(i) & 1);
  // If the band's last position was coded, no correction bits are left over and there is no end to
  // signal.
  if (next <= scan.spectral_end) EndBand(block, scan, corrections, state, writer);
}

}  // namespace vorn
