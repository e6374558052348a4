// Huffman-codes one block of coefficients: sequentially (ITU-T T.81 Annex F), or one band and bit
// plane of it (Annex G).

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/decoder/jpeg/jpeg_output.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// The correction bits of one block in a refinement scan: at most 63.
class CorrectionBits {
 public:
  bool empty() const { return bits_ == kEmpty; }
  void Append(uint32_t bit) { bits_ = bits_ << 1 | bit; }

  // Writes the bits in the order in which they came, and forgets them.
  void Flush(JpegBitWriter& writer);

 private:
  // A leading one marks where the bits begin.
  static constexpr uint64_t kEmpty = 1;

  uint64_t bits_ = kEmpty;
};

// The run of blocks whose bands have ended, in a progressive scan. One symbol stands for them all,
// and is followed by their correction bits, so nothing is written until the run ends.
class JpegCodingState {
 public:
  void BufferEndOfBand(const HuffmanCodeTable& ac_table, CorrectionBits bits,
                       JpegBitWriter& writer);

  void Flush(JpegBitWriter& writer) {
    if (run_ > 0) WriteRun(writer);
  }

 private:
  static constexpr uint32_t kMaxRun = 0x7FFF;

  void WriteRun(JpegBitWriter& writer);

  uint32_t run_ = 0;
  const HuffmanCodeTable* table_ = nullptr;
  std::vector<CorrectionBits> corrections_;
};

struct JpegBlockToCode {
  // In row-major order.
  const int16_t* coefficients;
  const HuffmanCodeTable& dc_table;
  const HuffmanCodeTable& ac_table;
  // The DC value last coded for this component.
  int16_t& dc_predictor;
  // How many needless runs of sixteen zeros the original file had at the block's end.
  uint32_t trailing_zero_runs;
};

// These two fail for a coefficient of -32768, for which JPEG has no symbol.
Status EncodeSequentialBlock(const JpegBlockToCode& block, JpegBitWriter& writer);
Status EncodeFirstPassBlock(const JpegBlockToCode& block, const JpegScanInfo& scan,
                            JpegCodingState& state, JpegBitWriter& writer);

void EncodeRefinementBlock(const JpegBlockToCode& block, const JpegScanInfo& scan,
                           JpegCodingState& state, JpegBitWriter& writer);

}  // namespace vorn
