/*
 * Writes one scan: its header, then its blocks, MCU by MCU, as entropy-coded segments with restart
 * markers between them. Each block is matched by its index with the scan's recorded irregularities
 * and handed to the coder for the scan's kind. Bits gather in the bit writer and in the
 * end-of-band run, so both must be emptied before any marker goes to the sink.
 */
#include "vorn/decoder/jpeg/scan_writer.h"

#include "vorn/decoder/jpeg/block_coders.h"

namespace vorn {
namespace {

enum class ScanKind { kSequential, kFirstPass, kRefinement };

ScanKind KindOf(const JpegScanInfo& scan, bool progressive) {
  const bool has_everything = scan.spectral_start == 0 && scan.spectral_end == kBlockSize - 1 &&
                              scan.approx_high == 0 && scan.approx_low == 0;
  // A scan with all coefficients at full precision is coded sequentially even in a progressive
  // file. Otherwise `approx_high` decides: 0 with `approx_low` 1 is a first pass, and 1 with
  // `approx_low` 0 refines it.
  if (!progressive || has_everything) return ScanKind::kSequential;
  return scan.approx_high == 0 ? ScanKind::kFirstPass : ScanKind::kRefinement;
}

class ScanWriter {
 public:
  ScanWriter(const JpegReconstructionData& jpeg, const JpegScanInfo& scan, JpegWriterState& state,
             JpegByteSink& sink)
      : jpeg_(jpeg),
        scan_(scan),
        kind_(KindOf(scan, state.progressive)),
        state_(state),
        sink_(sink),
        writer_(sink),
        eob_resets_(scan.eob_reset_blocks),
        zero_runs_(scan.trailing_zero_runs) {}

  Status Write() {
    WriteScanHeader();
    const JpegMcuGrid mcus = jpeg_.CountScanMcus(scan_);
    // Checked once for the whole scan, so that the loops can fetch blocks without a test for each.
    VORN_TRY(CheckBlocksExist(mcus));
    for (size_t y = 0; y < mcus.rows; ++y) {
      for (size_t x = 0; x < mcus.columns; ++x) {
        VORN_TRY(RestartWhenDue());
        VORN_TRY(WriteMcu(x, y));
      }
      // Once per row is enough, as the sink ignores what does not fit.
      VORN_REQUIRE(!sink_.overflowed());
    }
    return EndSegment();
  }

 private:
  void WriteScanHeader() {
    sink_.PutMarker(jpeg_marker::kSos);
    // Six fixed bytes and two per component: 12 for three components.
    sink_.PutUint16(6 + 2 * scan_.component_count);
    sink_.PutByte(scan_.component_count);
    for (const JpegScanComponent& entry : scan_.Components()) {
      sink_.PutByte(jpeg_.components[entry.component_index].component_id);
      sink_.PutByte(entry.dc_table << 4 | entry.ac_table);
    }
    sink_.PutByte(scan_.spectral_start);
    sink_.PutByte(scan_.spectral_end);
    sink_.PutByte(scan_.approx_high << 4 | scan_.approx_low);
  }

  Status CheckBlocksExist(JpegMcuGrid mcus) const {
    for (const JpegScanComponent& entry : scan_.Components()) {
      const JpegComponent& component = jpeg_.components[entry.component_index];
      // Without coefficients there is nothing to code.
      VORN_REQUIRE(!component.coefficients.empty());
      // Ten MCUs that are two blocks wide need 20 blocks in a row.
      VORN_REQUIRE(mcus.columns * scan_.McuWidth(component) <= component.width_in_blocks);
      VORN_REQUIRE(mcus.rows * scan_.McuHeight(component) <= component.height_in_blocks);
    }
    return Status::Ok();
  }

  Status RestartWhenDue() {
    if (state_.restart_interval == 0) return Status::Ok();
    // Tested before an MCU and not after it, so no marker follows the last one. With an interval
    // of 4 and 8 MCUs, the only marker comes before the fifth.
    if (mcus_since_restart_ == state_.restart_interval) {
      VORN_TRY(EndSegment());
      // The marker number wraps around after the last restart code.
      sink_.PutMarker(jpeg_marker::kRst0 + num_restarts_++ % jpeg_marker::kNumRestartMarkers);
      // DC differences start from zero again after a restart marker.
      dc_predictors_ = {};
      mcus_since_restart_ = 0;
    }
    ++mcus_since_restart_;
    return Status::Ok();
  }

  Status WriteMcu(size_t mcu_x, size_t mcu_y) {
    for (const JpegScanComponent& entry : scan_.Components()) {
      const JpegComponent& component = jpeg_.components[entry.component_index];
      const size_t width = scan_.McuWidth(component);
      const size_t height = scan_.McuHeight(component);
      // A component's blocks within an MCU go row by row, so a 2x2 group is coded top left, top
      // right, bottom left, bottom right.
      for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
          VORN_TRY(WriteBlock(entry, component.Block(mcu_x * width + x, mcu_y * height + y)));
        }
      }
    }
    return Status::Ok();
  }

  Status WriteBlock(const JpegScanComponent& entry, const int16_t* coefficients) {
    // Only the front entry is compared, so the list must be in ascending order. The flush ends the
    // run before this block, where the original file also began a new one.
    if (!eob_resets_.empty() && eob_resets_.front() == block_index_) {
      eob_resets_ = eob_resets_.subspan(1);
      end_of_band_.Flush(writer_);
    }
    uint32_t trailing_zero_runs = 0;
    if (!zero_runs_.empty() && zero_runs_.front().block_index == block_index_) {
      trailing_zero_runs = zero_runs_.front().run_count;
      zero_runs_ = zero_runs_.subspan(1);
    }
    // The index runs through all components and is not reset at restarts. Both lists above must
    // see it before it grows.
    ++block_index_;

    const JpegBlockToCode block{coefficients, state_.dc_tables[entry.dc_table],
                                state_.ac_tables[entry.ac_table],
                                dc_predictors_[entry.component_index], trailing_zero_runs};
    if (kind_ == ScanKind::kSequential) return EncodeSequentialBlock(block, writer_);
    if (kind_ == ScanKind::kFirstPass) {
      return EncodeFirstPassBlock(block, scan_, end_of_band_, writer_);
    }
    EncodeRefinementBlock(block, scan_, end_of_band_, writer_);
    return Status::Ok();
  }

  // Completes the entropy-coded data in front of a marker.
  Status EndSegment() {
    // The run's bits belong before the padding, and they change how many padding bits are needed,
    // so this must come first.
    end_of_band_.Flush(writer_);
    VORN_TRY_ASSIGN(const uint32_t padding, TakePadding(writer_.BitsToByteBoundary()));
    writer_.JumpToByteBoundary(padding);
    // One check here covers every symbol of the segment, as the writer never becomes healthy
    // again.
    VORN_REQUIRE(writer_.healthy());
    return Status::Ok();
  }

  ValueOrStatus<uint32_t> TakePadding(uint32_t count) {
    // Ones by default: a count of 3 gives 7, and a count of 0 gives no bits.
    if (!jpeg_.zero_padding_seen) return (1u << count) - 1;
    VORN_REQUIRE(count <= state_.padding_bits.size());
    uint32_t padding = 0;
    // The first recorded bit becomes the highest: 1, 0, 1 gives 5.
    for (const uint8_t bit : state_.padding_bits.first(count)) padding = padding << 1 | bit;
    // The shortened list lives in the shared state, so the next segment or scan goes on from here.
    state_.padding_bits = state_.padding_bits.subspan(count);
    return padding;
  }

  const JpegReconstructionData& jpeg_;
  const JpegScanInfo& scan_;
  const ScanKind kind_;
  JpegWriterState& state_;
  JpegByteSink& sink_;

  // Holds up to 31 bits that the sink has not seen.
  JpegBitWriter writer_;
  JpegCodingState end_of_band_;
  std::array<int16_t, kJpegMaxComponents> dc_predictors_{};
  uint32_t mcus_since_restart_ = 0;
  uint32_t num_restarts_ = 0;
  uint32_t block_index_ = 0;
  // The entries of the scan's two lists that lie ahead.
  Span<const uint32_t> eob_resets_;
  Span<const JpegZeroRunRecord> zero_runs_;
};

}  // namespace

// Predictors, block index and restart count begin anew with each scan. Only `state` carries over.
Status WriteScan(const JpegReconstructionData& jpeg, const JpegScanInfo& scan,
                 JpegWriterState& state, JpegByteSink& sink) {
  return ScanWriter(jpeg, scan, state, sink).Write();
}

}  // namespace vorn
