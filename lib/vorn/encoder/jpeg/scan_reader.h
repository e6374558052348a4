// Decodes the entropy-coded data of one JPEG scan (ITU-T T.81 Annexes F and G) into coefficients,
// and notes those choices of its encoder that the coefficients do not determine.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/encoder/jpeg/jpeg_bit_reader.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// What a scan inherits from the segments and scans before it.
struct JpegReaderState {
  std::array<HuffmanLookupTable, kJpegNumTableSlots> dc_tables;
  std::array<HuffmanLookupTable, kJpegNumTableSlots> ac_tables;
  bool progressive = false;
  // Per component and position in coding order: the bits of that coefficient coded so far.
  std::array<std::array<uint16_t, kBlockSize>, kJpegMaxComponents> coded_bits{};
};

// `input` starts after the scan's header. Returns the bytes after the scan.
ValueOrStatus<ByteSpan> ReadScan(ByteSpan input, JpegReaderState& state, JpegScanInfo& scan,
                                 JpegReconstructionData& jpeg);

}  // namespace vorn
