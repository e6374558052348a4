/*
 * Decodes one scan, sequential or progressive, into the coefficient blocks of its components. Read
 * first claims the coefficient bits that the scan will deliver, then goes through the MCUs,
 * restarting where it is due, and finally takes the padding bits and returns the rest of the
 * input. For each block, the band and the kind of pass choose between first-pass and refinement
 * decoding. The coefficients and the claimed bits last from scan to scan, so a refinement builds
 * on earlier scans, while the DC predictors and the end-of-band run end with a restart or the
 * scan.
 */
#include "vorn/encoder/jpeg/scan_reader.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr uint32_t kMaxPointTransform = 10;
constexpr uint32_t kMaxAcBits = 11;

// A magnitude without its top bit set is the complement of a negative value's. `count` is not 0.
VORN_INLINE int32_t ReadValue(uint32_t count, JpegBitReader& reader) {
  // With a count of 3, the bits 101 have their top bit set and stay 5, while 010 gives 2 + (1 - 8)
  // = -5.
  const auto bits = static_cast<int32_t>(reader.ReadHeldBits(count));
  const int32_t negative_mask = (bits >> (count - 1)) - 1;
  return bits + (negative_mask & (1 - (1 << count)));
}

class ScanReader {
 public:
  ScanReader(ByteSpan input, JpegReaderState& state, JpegScanInfo& scan,
             JpegReconstructionData& jpeg)
      : state_(state), scan_(scan), jpeg_(jpeg), reader_(input) {
    // A sequential scan holds everything, whatever its header says.
    if (!state.progressive) return;
    band_start_ = scan.spectral_start;
    band_end_ = scan.spectral_end;
    shift_ = scan.approx_low;
    is_refinement_ = scan.approx_high > 0;
  }

  ValueOrStatus<ByteSpan> Read() {
    VORN_TRY(ClaimCoefficientBits());
    const JpegMcuGrid mcus = jpeg_.CountScanMcus(scan_);
    for (size_t y = 0; y < mcus.rows; ++y) {
      for (size_t x = 0; x < mcus.columns; ++x) {
        VORN_TRY(RestartWhenDue());
        VORN_TRY(ReadMcu(x, y));
      }
      // Checked once per row, so data that ends early costs at most the rest of a row before the
      // scan fails.
      VORN_REQUIRE(!reader_.HasOverrun());
    }
    return FinishScanSegment();
  }

 private:
  // Bits must come from the highest down, and each once. This also bounds the number of scans.
  Status ClaimCoefficientBits() {
    VORN_REQUIRE(shift_ <= kMaxPointTransform);
    // A first pass with shift 1 claims 0xFFFE, and a refinement with shift 0 then claims the last
    // bit. After that no further scan can have this coefficient, because the test covers the lower
    // bits too and so includes bit 0 for any shift.
    const auto bits = static_cast<uint16_t>((is_refinement_ ? 1u : 0xFFFFu) << shift_);
    const uint32_t lower_bits = (1u << shift_) - 1;
    for (const JpegScanComponent& entry : scan_.Components()) {
      for (uint32_t k = band_start_; k <= band_end_; ++k) {
        uint16_t& coded = state_.coded_bits[entry.component_index][k];
        VORN_REQUIRE((coded & (bits | lower_bits)) == 0);
        coded |= bits;
      }
    }
    return Status::Ok();
  }

  Status RestartWhenDue() {
    if (jpeg_.restart_interval == 0) return Status::Ok();
    // Tested before an MCU is read, so no marker is expected after the last one. With an interval
    // of 4 and 8 MCUs, there is one restart, ahead of the fifth.
    if (mcus_since_restart_ == jpeg_.restart_interval) {
      VORN_TRY_ASSIGN(const ByteSpan rest, FinishScanSegment());
      const uint32_t marker =
          jpeg_marker::kRst0 + num_restarts_++ % jpeg_marker::kNumRestartMarkers;
      VORN_REQUIRE(StartsWithMarker(rest, marker));
      reader_ = JpegBitReader(rest.subspan(kJpegMarkerSize));
      dc_predictors_ = {};
      eob_run_ = kNoRun;
      mcus_since_restart_ = 0;
    }
    ++mcus_since_restart_;
    return Status::Ok();
  }

  // Ends the entropy-coded data in front of a marker, and returns the bytes after it.
  ValueOrStatus<ByteSpan> FinishScanSegment() {
    VORN_REQUIRE(eob_run_ <= 0 && !reader_.HasOverrun());
    // The values of these bits are the encoder's choice and leave no trace in the coefficients, so
    // they are kept one by one.
    while (reader_.BitsToByteBoundary() > 0) {
      const auto bit = static_cast<uint8_t>(reader_.ReadHeldBits(1));
      jpeg_.zero_padding_seen |= bit == 0;
      VORN_TRY(jpeg_.scan_padding_bits.PushBack(bit));
    }
    return reader_.UnreadBytes();
  }

  Status ReadMcu(size_t mcu_x, size_t mcu_y) {
    for (const JpegScanComponent& entry : scan_.Components()) {
      JpegComponent& component = jpeg_.components[entry.component_index];
      const size_t width = scan_.McuWidth(component);
      const size_t height = scan_.McuHeight(component);
      for (size_t y = 0; y < height; ++y) {
        // The block index runs on through restarts, so it names a block uniquely within the scan.
        for (size_t x = 0; x < width; ++x, ++block_index_) {
          int16_t* const block = component.Block(mcu_x * width + x, mcu_y * height + y);
          VORN_TRY(ReadBlock(entry, block));
        }
      }
    }
    return Status::Ok();
  }

  Status ReadBlock(const JpegScanComponent& entry, int16_t* block) {
    // The block is decoded with a copy, which has to be stored back at the end, or the next block
    // would read the same bits.
    JpegBitReader reader = reader_;
    if (band_start_ == 0) {
      if (is_refinement_) {
        // This holds for negative values too: -3 arrives as -4 in a first pass with shift 1, and
        // setting bit 0 makes it -3.
        block[0] |= static_cast<int16_t>(reader.ReadBit() << shift_);
      } else {
        VORN_TRY(ReadDc(entry, reader, block));
      }
    }
    if (band_end_ > 0) {
      const HuffmanLookupTable& table = state_.ac_tables[entry.ac_table];
      if (is_refinement_) {
        VORN_TRY(RefineAc(table, reader, block));
      } else if (eob_run_ <= 0) {
        VORN_TRY(ReadAc(table, reader, block));
      }
      // Counts this block as done. A run of 3 goes to 2, 1 and 0, and a next block that starts no
      // new run brings it to kNoRun.
      eob_run_ = std::max(eob_run_ - 1, kNoRun);
    }
    reader_ = reader;
    return Status::Ok();
  }

  VORN_INLINE Status ReadDc(const JpegScanComponent& entry, JpegBitReader& reader, int16_t* block) {
    const uint32_t count = reader.ReadHuffmanSymbol(state_.dc_tables[entry.dc_table]);
    VORN_REQUIRE(count <= kJpegMaxDcSymbol);
    int32_t& predictor = dc_predictors_[entry.component_index];
    if (count > 0) predictor += ReadValue(count, reader);
    // The predictor stays unscaled, as the differences are. They add up from block to block, so
    // the result needs a range check.
    const int32_t value = predictor * (1 << shift_);
    VORN_REQUIRE(value >= INT16_MIN && value <= INT16_MAX);
    block[0] = static_cast<int16_t>(value);
    return Status::Ok();
  }

  uint32_t FirstAcPosition() const { return std::max(band_start_, 1u); }

  VORN_INLINE Status ReadAc(const HuffmanLookupTable& table, JpegBitReader& reader,
                            int16_t* block) {
    const uint32_t last = band_end_;
    const uint32_t max_count = kMaxAcBits - shift_;
    const int32_t scale = 1 << shift_;
    // Keeps the scaled value within 11 bits: with shift 2 there may be 9 bits, and 511 * 4 = 2044.
    uint32_t trailing_zero_runs = 0;
    for (uint32_t k = FirstAcPosition(); k <= last;) {
      const uint32_t symbol = reader.ReadHuffmanSymbol(table);
      const uint32_t count = symbol & 15;
      if (VORN_LIKELY(count != 0)) {
        k += symbol >> 4;
        // The symbol 0x32 at k = 1 skips three zeros and puts a 2-bit value at position 4. The
        // check must come before the write.
        VORN_REQUIRE(k <= last && count <= max_count);
        block[kJpegZigZag[k++]] = static_cast<int16_t>(ReadValue(count, reader) * scale);
        trailing_zero_runs = 0;
      } else if (symbol == kJpegSixteenZeros) {
        k += kJpegZerosPerRun;
        ++trailing_zero_runs;
      } else {
        VORN_TRY(StartEndOfBandRun(symbol, k, reader));
        break;
      }
    }
    if (VORN_LIKELY(trailing_zero_runs == 0)) return Status::Ok();
    // Runs of sixteen zeros with no value after them change no coefficient, so their number is
    // noted with the block.
    return scan_.trailing_zero_runs.PushBack({block_index_, trailing_zero_runs});
  }

  // For every symbol without magnitude bits, except that of sixteen zeros.
  VORN_INLINE Status StartEndOfBandRun(uint32_t symbol, uint32_t k, JpegBitReader& reader) {
    if (band_start_ == 0) {
      VORN_REQUIRE(symbol == kJpegEndOfBlock);
      return Status::Ok();
    }
    VORN_REQUIRE(symbol != HuffmanLookupTable::kNoSymbol);
    // A block that is empty from the start of the band, right after a run's last block, could have
    // been part of that run. Starting a new one was a choice that must be noted.
    if (k == band_start_ && eob_run_ == 0) VORN_TRY(scan_.eob_reset_blocks.PushBack(block_index_));
    const uint32_t count = symbol >> 4;
    // The symbol 0x20 has 2 extra bits; if they are 01, the run is 4 + 1 = 5 blocks, this one
    // included.
    eob_run_ = static_cast<int32_t>((1u << count) + reader.ReadHeldBits(count));
    return Status::Ok();
  }

  VORN_INLINE Status RefineAc(const HuffmanLookupTable& table, JpegBitReader& reader,
                              int16_t* block) {
    uint32_t k = FirstAcPosition();
    bool after_zero_run = false;
    while (eob_run_ <= 0 && k <= band_end_) {
      const uint32_t symbol = reader.ReadHuffmanSymbol(table);
      const uint32_t count = symbol & 15;
      if (count == 0 && symbol != kJpegSixteenZeros) {
        VORN_TRY(StartEndOfBandRun(symbol, k, reader));
        break;
      }
      VORN_REQUIRE(count <= 1);
      after_zero_run = count == 0;
      const bool positive = reader.ReadHeldBits(count) != 0;
      // The symbol 0x21 passes two zeros and stops at the third, which takes the new value.
      // Sixteen zeros pass fifteen here, and the increment below passes the last.
      k = CorrectUntilZero(k, symbol >> 4, reader, block);
      VORN_REQUIRE(k <= band_end_);
      const int32_t step = 1 << shift_;
      if (count == 1) block[kJpegZigZag[k]] = static_cast<int16_t>(positive ? step : -step);
      ++k;
    }
    // Nothing could record a needless run of zeros here, so it could not be written again.
    VORN_REQUIRE(!after_zero_run);
    // Nonzero coefficients have correction bits even inside an end-of-band run. No band has
    // kBlockSize zeros, so this goes on to its end.
    CorrectUntilZero(k, kBlockSize, reader, block);
    return Status::Ok();
  }

  // Passes `zeros` coefficients that are zero, and reads a correction bit for each other one.
  // Returns the position of the next zero, or one beyond the band.
  VORN_INLINE uint32_t CorrectUntilZero(uint32_t k, uint32_t zeros, JpegBitReader& reader,
                                        int16_t* block) const {
    for (; k <= band_end_; ++k) {
      int16_t& value = block[kJpegZigZag[k]];
      if (value != 0) {
        const auto step = static_cast<int32_t>(reader.ReadBit() << shift_);
        // Corrections lead away from zero: with a step of 1, -2 becomes -3.
        value = static_cast<int16_t>(value > 0 ? value + step : value - step);
      } else if (zeros-- == 0) {
        break;
      }
    }
    return k;
  }

  static constexpr int32_t kNoRun = -1;

  JpegReaderState& state_;
  JpegScanInfo& scan_;
  JpegReconstructionData& jpeg_;
  uint32_t band_start_ = 0;
  uint32_t band_end_ = kBlockSize - 1;
  uint32_t shift_ = 0;
  bool is_refinement_ = false;

  JpegBitReader reader_;
  std::array<int32_t, kJpegMaxComponents> dc_predictors_{};
  // The blocks left in the end-of-band run: 0 straight after its last, and kNoRun from then on.
  int32_t eob_run_ = kNoRun;
  uint32_t mcus_since_restart_ = 0;
  uint32_t num_restarts_ = 0;
  uint32_t block_index_ = 0;
};

}  // namespace

ValueOrStatus<ByteSpan> ReadScan(ByteSpan input, JpegReaderState& state, JpegScanInfo& scan,
                                 JpegReconstructionData& jpeg) {
  return ScanReader(input, state, scan, jpeg).Read();
}

}  // namespace vorn
