/*
 * Reads a JPEG file from front to back and fills the record with its headers, tables, stray bytes
 * and coefficients. The parser holds the unread rest of the file in one span, and each step cuts
 * its part off the front, so the steps must run in file order. A Huffman code goes into the record
 * and also, as a lookup table, into the state with which the scans are decoded. A scan refers to
 * components, so the frame header has to come before it. Which quantization table a component gets
 * is settled after the end marker, when all tables are known.
 */
#include "vorn/encoder/jpeg/jpeg_parser.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <optional>

#include "vorn/base/byte_order.h"
#include "vorn/encoder/jpeg/scan_reader.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {
namespace {

constexpr size_t kMaxHuffmanCodes = 511;

// A block's DC coefficient takes at least one bit. Beyond that a file may declare this many blocks,
// for padding and for missing scans; a few bytes must not claim gigabytes.
constexpr uint64_t kMaxUncodedBlocks = 1 << 19;

// Also decides what counts as a marker: SkipToMarker passes over a prefix with another code behind
// it. An unsupported kind of frame header thus becomes stray bytes, and without a supported one
// the first scan fails for lack of components.
bool IsAcceptedMarker(uint8_t marker) {
  using namespace jpeg_marker;
  return (marker >= kSofBaseline && marker <= kSofProgressive) || marker == kDht ||
         IsRestart(marker) || marker == kEoi || marker == kSos || marker == kDqt ||
         marker == kDri || IsApp(marker) || marker == kCom;
}

// The content of one segment. Past its end there are zeros, and Close fails.
class SegmentReader {
 public:
  explicit SegmentReader(ByteSpan content) : content_(content) {}

  // The position moves on past the end as well, which is how an overrun is remembered: four reads
  // of three bytes leave it at 4, and Close fails.
  uint32_t ReadByte() { return position_++ < content_.size() ? content_[position_ - 1] : 0; }
  uint32_t ReadUint16() {
    // Needs a statement of its own, since the operands of | have no fixed order of evaluation and
    // the bytes could be swapped.
    const uint32_t high = ReadByte();
    return high << 8 | ReadByte();
  }
  void ReadNibbles(uint32_t* high, uint32_t* low) {
    const uint32_t byte = ReadByte();
    *high = byte >> 4;
    *low = byte & 15;
  }

  bool AtEnd() const { return position_ >= content_.size(); }

  // Fails unless exactly the content has been read.
  Status Close() const {
    VORN_REQUIRE(position_ == content_.size());
    return Status::Ok();
  }

 private:
  ByteSpan content_;
  size_t position_ = 0;
};

Status ReadHuffmanCode(SegmentReader& segment, JpegHuffmanCode& code) {
  code.slot = segment.ReadByte();
  VORN_REQUIRE(code.slot < 2 * JpegHuffmanCode::kFirstAcSlot);
  VORN_REQUIRE(code.TableNumber() < kJpegNumTableSlots);
  for (size_t length = 1; length <= kJpegMaxCodeLength; ++length) {
    code.counts[length] = segment.ReadByte();
  }

  // A repeated symbol ends this loop before it can run out of room.
  const size_t num_symbols = code.NumSymbols();
  std::bitset<JpegHuffmanCode::kSentinel> seen;
  // Sixteen count bytes can announce up to 16 * 255 = 4080 symbols, but there are 256 different
  // bytes, so the 257th symbol is a repeat at the latest.
  for (size_t i = 0; i < num_symbols; ++i) {
    const uint32_t symbol = segment.ReadByte();
    VORN_REQUIRE(!seen[symbol] && (code.IsAc() || symbol <= kJpegMaxDcSymbol));
    seen[symbol] = true;
    code.symbols[i] = symbol;
  }
  code.symbols[num_symbols] = JpegHuffmanCode::kSentinel;
  // The sentinel takes one more code of the longest length, so the check below reserves space for
  // it. In a table without symbols it gets length 1.
  ++code.counts[std::max<size_t>(code.LongestLength(), 1)];

  uint32_t code_space = 0;
  for (size_t length = 1; length <= kJpegMaxCodeLength; ++length) {
    // A code of length n fills 2^(16 - n) of 65536 places. One symbol of length 1 and the sentinel
    // take 32768 each and just fit; with two such symbols the sum is 98304, which fails.
    code_space += code.counts[length] << (kJpegMaxCodeLength - length);
  }
  VORN_REQUIRE(code_space <= 1u << kJpegMaxCodeLength);
  return Status::Ok();
}

Status ReadQuantTable(SegmentReader& segment, JpegQuantTable& table) {
  segment.ReadNibbles(&table.precision, &table.table_id);
  VORN_REQUIRE(table.precision <= 1 && table.table_id < kJpegNumTableSlots);
  for (const uint8_t position : kJpegZigZag) {
    table.values[position] = table.precision == 1 ? segment.ReadUint16() : segment.ReadByte();
    // Past the end of the segment the reader gives zeros, so a table that is cut short fails here
    // or in Close.
    VORN_REQUIRE(table.values[position] != 0);
  }
  return Status::Ok();
}

class JpegParser {
 public:
  JpegParser(ByteSpan file, JpegReconstructionData& jpeg)
      : file_size_(file.size()), input_(file), jpeg_(jpeg) {}

  Status Parse() {
    VORN_REQUIRE(StartsWithMarker(input_, jpeg_marker::kSoi));
    input_ = input_.subspan(kJpegMarkerSize);
    uint8_t marker;
    do {
      VORN_TRY(SkipToMarker());
      marker = input_[1];
      VORN_TRY(ReadMarker(marker));
      // Entered after any stray bytes that SkipToMarker has found in front of the marker, so the
      // sequence stays in file order.
      VORN_TRY(jpeg_.marker_sequence.PushBack(marker));
    } while (marker != jpeg_marker::kEoi);

    VORN_REQUIRE(!jpeg_.components.empty() && !jpeg_.huffman_codes.empty());
    VORN_TRY_ASSIGN(jpeg_.trailing_bytes, jpeg_.AddString(input_));
    return FixupQuantTableIndices();
  }

 private:
  // Whatever stands before the next marker that we know is kept as it is.
  Status SkipToMarker() {
    const auto* const marker =
        std::adjacent_find(input_.begin(), input_.end(), [](uint8_t first, uint8_t second) {
          // In FF FF C4 the first pair is refused and the second accepted, so the first FF is kept
          // as a stray byte.
          return first == jpeg_marker::kPrefix && IsAcceptedMarker(second);
        });
    VORN_REQUIRE(marker != input_.end());
    const size_t skipped = marker - input_.begin();
    if (skipped == 0) return Status::Ok();
    VORN_TRY_ASSIGN(const JpegString stray, jpeg_.AddString(input_.first(skipped)));
    input_ = input_.subspan(skipped);
    VORN_TRY(jpeg_.inter_marker_bytes.PushBack(stray));
    return jpeg_.marker_sequence.PushBack(jpeg_marker::kInterMarkerBytes);
  }

  Status ReadMarker(uint8_t marker) {
    using namespace jpeg_marker;
    // These have no length field. ReadScan takes the restart markers within a scan, so one seen
    // here stands outside it.
    if (marker == kEoi || IsRestart(marker)) {
      input_ = input_.subspan(kJpegMarkerSize);
      return Status::Ok();
    }
    VORN_TRY_ASSIGN(const ByteSpan segment, TakeSegment());
    if (IsApp(marker) || marker == kCom) {
      VORN_TRY_ASSIGN(const JpegString kept, jpeg_.AddString(segment));
      return marker == kCom ? jpeg_.com_markers.PushBack(kept) : jpeg_.app_markers.PushBack({kept});
    }
    SegmentReader content(segment.subspan(kJpegSegmentHeaderSize));
    switch (marker) {
      case kDht:
        return ReadDhtSegment(content);
      case kDqt:
        return ReadDqtSegment(content);
      case kDri:
        return ReadDriSegment(content);
      case kSos:
        return ReadSosSegmentAndScan(content);
      default:
        state_.progressive = marker == kSofProgressive;
        return ReadSofSegment(content);
    }
  }

  // Returns the segment from the marker's second byte on.
  ValueOrStatus<ByteSpan> TakeSegment() {
    VORN_REQUIRE(input_.size() >= kJpegMarkerSize + kJpegLengthFieldSize);
    const size_t length = LoadBigEndian<uint16_t>(&input_[kJpegMarkerSize]);
    // The length counts its own two bytes but not the marker. In FF FE 00 04 41 42 it is 4: the
    // segment is the 5 bytes from FE on, and the input advances by 6.
    VORN_REQUIRE(length >= kJpegLengthFieldSize && length <= input_.size() - kJpegMarkerSize);
    const ByteSpan segment = input_.subspan(1, 1 + length);
    input_ = input_.subspan(kJpegMarkerSize + length);
    return segment;
  }

  Status ReadSofSegment(SegmentReader& segment) {
    VORN_REQUIRE(jpeg_.components.empty() && segment.ReadByte() == kJpegSamplePrecision);
    jpeg_.height = segment.ReadUint16();
    jpeg_.width = segment.ReadUint16();
    const size_t count = segment.ReadByte();
    // The format lets a height of 0 be filled in later by a DNL marker. That is refused, as the
    // blocks are allocated right after this header.
    VORN_REQUIRE(jpeg_.width > 0 && jpeg_.height > 0 && count >= 1 && count <= kJpegMaxComponents);
    for (size_t i = 0; i < count; ++i) {
      JpegComponent component;
      component.component_id = segment.ReadByte();
      VORN_REQUIRE(!FindComponent(component.component_id));
      segment.ReadNibbles(&component.h_sampling, &component.v_sampling);
      VORN_REQUIRE(component.h_sampling > 0 && component.v_sampling > 0);
      // Not checked yet, as the table may still follow; FixupQuantTableIndices looks it up.
      quant_selections_[i].table_id = segment.ReadByte();
      jpeg_.components.push_back(std::move(component));
    }
    VORN_TRY(segment.Close());
    return AllocateComponents();
  }

  Status AllocateComponents() {
    const JpegMcuGrid mcus = jpeg_.InterleavedMcus();
    const uint32_t max_h = jpeg_.MaxHSampling();
    const uint32_t max_v = jpeg_.MaxVSampling();
    uint64_t num_blocks = 0;
    for (JpegComponent& component : jpeg_.components) {
      VORN_REQUIRE(max_h % component.h_sampling == 0 && max_v % component.v_sampling == 0);
      // Sizes are rounded up to whole MCUs. An image of 17 by 17 pixels whose largest factors are
      // 2 has 2 by 2 MCUs, so a component with factors of 2 gets 4 by 4 blocks, and one with
      // factors of 1 gets 2 by 2.
      component.width_in_blocks = static_cast<uint32_t>(mcus.columns) * component.h_sampling;
      component.height_in_blocks = static_cast<uint32_t>(mcus.rows) * component.v_sampling;
      num_blocks += uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    // The sum over all components is checked before any is allocated. A file of 1000 bytes may
    // claim 8000 + 524288 = 532288 blocks.
    VORN_REQUIRE(num_blocks <= file_size_ * 8 + kMaxUncodedBlocks);
    for (JpegComponent& component : jpeg_.components) {
      VORN_TRY(component.AllocateCoefficients(jpeg_.memory));
    }
    return Status::Ok();
  }

  Status ReadDhtSegment(SegmentReader& segment) {
    do {
      VORN_REQUIRE(jpeg_.huffman_codes.size() < kMaxHuffmanCodes);
      JpegHuffmanCode& code = jpeg_.huffman_codes.emplace_back();
      VORN_TRY(ReadHuffmanCode(segment, code));
      // Marks where one segment ends, which the list of codes alone would not show. The list keeps
      // a slot's earlier definitions, while later scans decode with its latest.
      code.last_in_segment = segment.AtEnd();
      (code.IsAc() ? state_.ac_tables : state_.dc_tables)[code.TableNumber()].Build(code);
    } while (!segment.AtEnd());
    return segment.Close();
  }

  Status ReadDqtSegment(SegmentReader& segment) {
    do {
      VORN_REQUIRE(jpeg_.quant_tables.size() < kJpegNumTableSlots);
      JpegQuantTable& table = jpeg_.quant_tables.emplace_back();
      VORN_TRY(ReadQuantTable(segment, table));
      table.last_in_segment = segment.AtEnd();
    } while (!segment.AtEnd());
    return segment.Close();
  }

  Status ReadDriSegment(SegmentReader& segment) {
    // The record has room for one interval. The flag is needed because an interval of 0 is
    // accepted and would not show that a segment was read.
    VORN_REQUIRE(!dri_seen_);
    dri_seen_ = true;
    jpeg_.restart_interval = segment.ReadUint16();
    return segment.Close();
  }

  Status ReadSosSegmentAndScan(SegmentReader& segment) {
    JpegScanInfo& scan = jpeg_.scans.emplace_back(jpeg_.memory);
    const size_t count = segment.ReadByte();
    // Also refuses a scan in front of the frame header, when there are no components yet.
    VORN_REQUIRE(count >= 1 && count <= jpeg_.components.size());
    for (size_t i = 0; i < count; ++i) VORN_TRY(ReadScanComponent(segment, scan));
    scan.spectral_start = segment.ReadByte();
    scan.spectral_end = segment.ReadByte();
    VORN_REQUIRE(scan.spectral_start <= scan.spectral_end && scan.spectral_end < kBlockSize);
    segment.ReadNibbles(&scan.approx_high, &scan.approx_low);
    VORN_TRY(segment.Close());

    for (const JpegScanComponent& entry : scan.Components()) {
      VORN_REQUIRE(scan.spectral_start > 0 || HasHuffmanCode(entry.dc_table));
      VORN_REQUIRE(scan.spectral_end == 0 ||
                   HasHuffmanCode(JpegHuffmanCode::kFirstAcSlot + entry.ac_table));
      // Set at the component's first scan and left alone by later ones, even if more tables have
      // arrived.
      std::optional<size_t>& known = quant_selections_[entry.component_index].tables_at_first_scan;
      if (!known) known = jpeg_.quant_tables.size();
    }
    VORN_TRY_ASSIGN(input_, ReadScan(input_, state_, scan, jpeg_));
    return Status::Ok();
  }

  Status ReadScanComponent(SegmentReader& segment, JpegScanInfo& scan) const {
    const std::optional<uint32_t> index = FindComponent(segment.ReadByte());
    VORN_REQUIRE(index);
    for (const JpegScanComponent& earlier : scan.Components()) {
      VORN_REQUIRE(earlier.component_index != *index);
    }
    JpegScanComponent& entry = scan.scan_components[scan.component_count++];
    entry.component_index = *index;
    segment.ReadNibbles(&entry.dc_table, &entry.ac_table);
    VORN_REQUIRE(entry.dc_table < kJpegNumTableSlots && entry.ac_table < kJpegNumTableSlots);
    return Status::Ok();
  }

  std::optional<uint32_t> FindComponent(uint32_t id) const {
    for (uint32_t i = 0; i < jpeg_.components.size(); ++i) {
      if (jpeg_.components[i].component_id == id) return i;
    }
    return std::nullopt;
  }

  bool HasHuffmanCode(uint32_t slot) const {
    return std::any_of(jpeg_.huffman_codes.begin(), jpeg_.huffman_codes.end(),
                       [slot](const JpegHuffmanCode& code) { return code.slot == slot; });
  }

  // A component gets the first table with its id. The picture depends on the one in force at its
  // first scan, so where the id was defined again the two must agree.
  Status FixupQuantTableIndices() {
    const std::vector<JpegQuantTable>& tables = jpeg_.quant_tables;
    for (size_t c = 0; c < jpeg_.components.size(); ++c) {
      const QuantSelection& selection = quant_selections_[c];
      const auto has_id = [&](const JpegQuantTable& t) { return t.table_id == selection.table_id; };
      const auto first = std::find_if(tables.begin(), tables.end(), has_id);
      VORN_REQUIRE(first != tables.end());
      // Searches backwards from the last table known at the first scan; for a count of 2 it starts
      // at tables[1]. With ids 0, 1, 0 and a count of 3, a component with id 0 finds tables[2],
      // whose values must equal those of tables[0].
      const auto in_force = std::find_if(tables.rend() - selection.tables_at_first_scan.value_or(0),
                                         tables.rend(), has_id);
      // Nothing is in force if no scan had the component, or if its table came after its first
      // scan. The first table is then taken without a comparison.
      VORN_REQUIRE(in_force == tables.rend() || in_force->values == first->values);
      jpeg_.components[c].quant_table_index = static_cast<uint32_t>(first - tables.begin());
    }
    return Status::Ok();
  }

  struct QuantSelection {
    uint32_t table_id = 0;
    std::optional<size_t> tables_at_first_scan;
  };

  const uint64_t file_size_;
  ByteSpan input_;
  JpegReconstructionData& jpeg_;
  JpegReaderState state_;
  std::array<QuantSelection, kJpegMaxComponents> quant_selections_;
  bool dri_seen_ = false;
};

}  // namespace

Status ReadJpegFile(ByteSpan file, JpegReconstructionData& jpeg) {
  // The Huffman tables are too large for a small thread's stack.
  return std::make_unique<JpegParser>(file, jpeg)->Parse();
}

}  // namespace vorn
