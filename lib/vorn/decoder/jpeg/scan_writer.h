// Writes one scan of a JPEG file: its header, its blocks in MCU order, and its restart markers.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/decoder/jpeg/jpeg_output.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// What a scan inherits from the segments and scans before it.
struct JpegWriterState {
  // A slot that no DHT segment has defined has no symbols.
  std::array<HuffmanCodeTable, kJpegNumTableSlots> dc_tables;
  std::array<HuffmanCodeTable, kJpegNumTableSlots> ac_tables;
  bool progressive = false;
  // 0 until the DRI segment.
  uint32_t restart_interval = 0;
  // The stored padding bits that have not been used yet.
  ByteSpan padding_bits;
};

// Stops early once the sink has overflowed.
Status WriteScan(const JpegReconstructionData& jpeg, const JpegScanInfo& scan,
                 JpegWriterState& state, JpegByteSink& sink);

}  // namespace vorn
