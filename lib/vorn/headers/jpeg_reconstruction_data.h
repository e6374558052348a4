// A JPEG file (ITU-T T.81), described completely enough to write the very same bytes again.
//
// The image size, sampling factors, quantisation values and coefficients travel in a VarDCT frame.
// The rest is the content of a 'jbrd' box: the fields that AcceptVisitor lists, followed by a
// Brotli stream of the byte strings.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/managed_array.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/fields.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

inline constexpr size_t kJpegMaxComponents = 4;
// Of quantisation tables, and of DC and of AC Huffman tables.
inline constexpr size_t kJpegNumTableSlots = 4;
inline constexpr size_t kJpegMaxCodeLength = 16;
inline constexpr uint32_t kJpegMaxDcSymbol = 11;

// A VarDCT frame gives back no larger magnitude of a DC coefficient.
inline constexpr int32_t kJpegMaxRestorableDc = 2047;

// The DC coefficient that JPEG's level shift of 128 amounts to.
inline constexpr int32_t kJpegLevelShiftDc = 1024;

struct JpegQuantTable {
  // In row-major order.
  std::array<int32_t, kBlockSize> values{};
  // 0 for 8-bit values, 1 for 16-bit values.
  uint32_t precision = 0;
  uint32_t table_id = 0;
  bool last_in_segment = false;
};

struct JpegComponent {
  // Makes room for the grid of blocks, all zero.
  Status AllocateCoefficients(const VornMemoryManager* memory);

  int16_t* Block(size_t x, size_t y) {
    return coefficients.data() + (y * width_in_blocks + x) * kBlockSize;
  }
  const int16_t* Block(size_t x, size_t y) const {
    return coefficients.data() + (y * width_in_blocks + x) * kBlockSize;
  }

  uint32_t component_id = 0;
  uint32_t h_sampling = 0;
  uint32_t v_sampling = 0;
  // A position in `quant_tables`, not a table id.
  uint32_t quant_table_index = 0;
  // Padded to whole MCUs.
  uint32_t width_in_blocks = 0;
  uint32_t height_in_blocks = 0;
  // Quantised. Blocks are in raster order, and each block is in row-major order.
  ManagedArray<int16_t> coefficients;
};

// One table of a DHT segment, plus a sentinel symbol that takes the last code of the longest
// length.
struct JpegHuffmanCode {
  static constexpr uint32_t kSentinel = 256;
  static constexpr uint32_t kFirstAcSlot = 16;

  bool IsAc() const { return slot >= kFirstAcSlot; }
  uint32_t TableNumber() const { return slot % kFirstAcSlot; }

  // Both count the sentinel.
  size_t NumSymbols() const;
  size_t LongestLength() const;

  // Per length: how many codes have it.
  std::array<uint32_t, kJpegMaxCodeLength + 1> counts{};
  // In code order.
  std::array<uint32_t, kSentinel + 1> symbols{};
  // 0 to 3 for DC tables, 16 to 19 for AC tables.
  uint32_t slot = 0;
  bool last_in_segment = false;
};

struct JpegScanComponent {
  // A position in `components`.
  uint32_t component_index = 0;
  uint32_t dc_table = 0;
  uint32_t ac_table = 0;
};

// A block whose last zeros were coded as runs of sixteen, although no coefficient follows them.
struct JpegZeroRunRecord {
  uint32_t block_index = 0;
  uint32_t run_count = 0;
};

struct JpegScanInfo {
  explicit JpegScanInfo(const VornMemoryManager* memory)
      : eob_reset_blocks(memory), trailing_zero_runs(memory) {}

  Span<const JpegScanComponent> Components() const {
    return {scan_components.data(), component_count};
  }

  // The blocks that one of the scan's components has across and down in an MCU.
  size_t McuWidth(const JpegComponent& c) const { return component_count > 1 ? c.h_sampling : 1; }
  size_t McuHeight(const JpegComponent& c) const { return component_count > 1 ? c.v_sampling : 1; }

  bool NeedsDcTable(bool progressive) const { return !progressive || spectral_start == 0; }
  bool NeedsAcTable(bool progressive) const {
    return !progressive || spectral_start != 0 || spectral_end != 0;
  }

  // Ss, Se, Ah and Al of the scan header.
  uint32_t spectral_start = 0;
  uint32_t spectral_end = 0;
  uint32_t approx_high = 0;
  uint32_t approx_low = 0;
  uint32_t component_count = 0;
  std::array<JpegScanComponent, kJpegMaxComponents> scan_components{};
  // Carried by the box, and of no use in writing the file.
  uint32_t needed_pass = 0;

  // In both lists, blocks are numbered in coding order from the start of the scan. These are the
  // blocks that start an end-of-band run although they could have continued the one before.
  ManagedVector<uint32_t> eob_reset_blocks;
  ManagedVector<JpegZeroRunRecord> trailing_zero_runs;
};

// A byte string in JpegReconstructionData::string_pool. The box declares all sizes long before it
// gives any bytes, so a string takes no memory until it is allocated.
struct JpegString {
  size_t size = 0;
  size_t offset = 0;
};

enum class JpegAppMarkerType : uint32_t {
  // The segment travels whole in the 'jbrd' box.
  kOther = 0,
  // The payload travels in the codestream's colour profile, an 'Exif' box or an 'xml ' box.
  kIcc = 1,
  kExif = 2,
  kXmp = 3,
};

struct JpegAppMarker {
  JpegString segment;
  JpegAppMarkerType type = JpegAppMarkerType::kOther;
};

struct JpegMcuGrid {
  size_t columns;
  size_t rows;
};

struct JpegReconstructionData : FieldBundle {
  explicit JpegReconstructionData(const VornMemoryManager* manager);

  // For reading into an empty record, and for writing. The record has no defaults.
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // Gives `string` room for its size. That, and AddString, invalidates every span of a string.
  ValueOrStatus<Span<uint8_t>> AllocateString(JpegString* string);
  ValueOrStatus<JpegString> AddString(ByteSpan bytes);

  // The string must have been allocated.
  ByteSpan Bytes(JpegString string) const {
    return {string_pool.data() + string.offset, string.size};
  }

  // The component behind a frame's channel. A frame has Cb, Y, Cr; a grey one uses only channel 1.
  size_t ComponentOfChannel(size_t channel, ColorTransform transform) const {
    if (components.size() == 1) return 0;
    return transform == ColorTransform::kYCbCr && channel < 2 ? channel ^ 1 : channel;
  }

  uint32_t MaxHSampling() const;
  uint32_t MaxVSampling() const;

  // The grid of a scan of several components, which also decides the padding of all components.
  JpegMcuGrid InterleavedMcus() const;
  // A scan of one component has MCUs of one block, and leaves the padding blocks out.
  JpegMcuGrid CountScanMcus(const JpegScanInfo& scan) const;

  const VornMemoryManager* memory;

  uint32_t width = 0;
  uint32_t height = 0;
  // MCUs between restart markers; 0 for none.
  uint32_t restart_interval = 0;

  // The second byte of every marker after SOI, except the restart markers inside scans. Each entry
  // takes the next item, or for tables the next segment's items, from the list of its kind.
  ManagedVector<uint8_t> marker_sequence;
  ManagedVector<JpegAppMarker> app_markers;
  ManagedVector<JpegString> com_markers;
  ManagedVector<JpegString> inter_marker_bytes;
  std::vector<JpegQuantTable> quant_tables;
  std::vector<JpegHuffmanCode> huffman_codes;
  std::vector<JpegComponent> components;
  std::vector<JpegScanInfo> scans;
  // What follows EOI.
  JpegString trailing_bytes;
  ManagedVector<uint8_t> string_pool;

  // The bits, one per entry, that fill the last byte before each restart marker and of each scan.
  // They should all be ones, and matter only when one is not.
  bool zero_padding_seen = false;
  ManagedVector<uint8_t> scan_padding_bits;
};

}  // namespace vorn
