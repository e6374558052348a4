// The header fields of a 'jbrd' box (ISO/IEC 18181-2), in one list for reading and for writing.

#include <algorithm>
#include <bitset>

#include "vorn/headers/jpeg_reconstruction_data.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {
namespace {

// Visits the fields of the JPEG reconstruction data through one list of calls, which fill them
// from a stream or write them to one depending on the visitor. JbrdFields::Visit runs its steps in
// stream order, and later steps lean on earlier ones: the marker sequence comes first because it
// tells how many APP, COM and stray-byte entries and how many scans follow, and the components are
// known before the scans refer to them. Where a reader creates entries, a writer must already hold
// the matching number. A last walk over the collected data checks the Huffman tables that the
// scans use. Segment contents and quantization values are not visited, only what describes them.
constexpr size_t kMaxMarkers = 16384;
constexpr uint32_t kLowestMarker = 0xC0;
// Bounds the block indices of both per-scan lists: 3 * 2^26 = 201326592.
constexpr uint32_t kBlockIndexLimit = 3u << 26;

// In these codings a two-bit selector picks one of the four entries, and BitsOffset(n, o) adds o
// to an n-bit number. The ranges of kBlockGapCoding are thus 0, 1 to 8, 9 to 40, and 41 upwards.
constexpr U32Coding kOneToFour{Val(1), Val(2), Val(3), Val(4)};
constexpr U32Coding kAppTypeCoding{Val(0), Val(1), BitsOffset(1, 2), BitsOffset(2, 4)};
constexpr U32Coding kNumCodesCoding{Val(4), BitsOffset(3, 2), BitsOffset(4, 10), BitsOffset(6, 26)};
constexpr U32Coding kCodeCountCoding{Val(0), Val(1), BitsOffset(3, 2), Bits(8)};
// The last entry spans 1 to 256, so it also reaches one value beyond those of a byte.
constexpr U32Coding kSymbolCoding{Bits(2), BitsOffset(2, 4), BitsOffset(4, 8), BitsOffset(8, 1)};
constexpr U32Coding kNeededPassCoding{Val(0), Val(1), Val(2), BitsOffset(3, 3)};
constexpr U32Coding kNumBlocksCoding{Val(0), BitsOffset(2, 1), BitsOffset(4, 4),
                                     BitsOffset(16, 20)};
constexpr U32Coding kBlockGapCoding{Val(0), BitsOffset(3, 1), BitsOffset(5, 9), BitsOffset(28, 41)};
constexpr U32Coding kRunCountCoding{Val(1), BitsOffset(2, 2), BitsOffset(4, 5), BitsOffset(8, 20)};
constexpr U32Coding kTrailingSizeCoding{Val(0), BitsOffset(8, 1), BitsOffset(16, 257),
                                        BitsOffset(22, 65793)};

// The common sets of component identifiers have a code, which is their position here.
struct ComponentIds {
  size_t count;
  uint32_t ids[3];
};
// The order is part of the format: moving an entry changes the meaning of the code in existing
// streams.
constexpr ComponentIds kCommonComponentIds[] = {{1, {1}}, {3, {1, 2, 3}}, {3, {'R', 'G', 'B'}}};
// The one value of the two-bit code that is left after the three common sets.
constexpr uint32_t kExplicitComponentIds = 3;

// std::equal gets both ends of both ranges, so the lengths must agree too: identifiers {1, 2} do
// not match {1, 2, 3}. An empty list matches nothing and yields kExplicitComponentIds.
uint32_t ComponentIdKind(const std::vector<JpegComponent>& components) {
  for (uint32_t kind = 0; kind < kExplicitComponentIds; ++kind) {
    const ComponentIds& common = kCommonComponentIds[kind];
    if (std::equal(components.begin(), components.end(), common.ids, common.ids + common.count,
                   [](const JpegComponent& c, uint32_t id) { return c.component_id == id; })) {
      return kind;
    }
  }
  return kExplicitComponentIds;
}

// A size too large for 32 bits is too large for every field, and must not wrap into one.
uint32_t SizeAsField(size_t size) {
  // A plain cast would turn 2^32 + 2 into 2, which a field could hold. Here it becomes 4294967295,
  // which no coding in this list can express.
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

class JbrdFields {
 public:
  JbrdFields(JpegReconstructionData& jpeg, FieldVisitor& visitor)
      : jpeg_(jpeg), visitor_(visitor), reading_(visitor.IsReader()) {}

  Status Visit() {
    // The component identifiers tell this again, and they hold.
    bool has_one_component = jpeg_.components.size() == 1;
    VORN_TRY(visitor_.VisitBool(false, &has_one_component));
    VORN_TRY(VisitMarkerSequence());
    VORN_TRY(VisitAppAndComSizes());
    VORN_TRY(VisitQuantTables());
    VORN_TRY(VisitComponentIds());
    VORN_TRY(VisitQuantTableIndices());
    VORN_TRY(VisitHuffmanCodes());
    VORN_TRY(VisitScans());
    VORN_TRY(VisitStrayByteSizes());
    VORN_TRY(VisitPaddingBits());
    return CheckHuffmanUse();
  }

 private:
  size_t CountMarkers(uint8_t marker) const {
    return std::count(jpeg_.marker_sequence.begin(), jpeg_.marker_sequence.end(), marker);
  }

  // For a list whose length is known: a reader makes it that long, a writer must find it so.
  template <typename T>
  Status ExpectLength(size_t length, ManagedVector<T>& list) const {
    // The reader's new entries are placeholders until the visits that follow fill them in.
    if (reading_) return list.Resize(length);
    // A reader derives the length on its own, so a list of another length would make it take later
    // fields for entries, or entries for later fields.
    VORN_REQUIRE(list.size() == length);
    return Status::Ok();
  }

  // Returns the size as the field holds it, without touching any container. The caller checks it
  // before it resizes anything.
  ValueOrStatus<size_t> VisitSize(const U32Coding& coding, uint32_t default_value, size_t size) {
    uint32_t field = SizeAsField(size);
    VORN_TRY(visitor_.VisitU32(coding, default_value, &field));
    return size_t{field};
  }

  Status VisitMarkerOrderEntry(uint8_t* marker) {
    uint32_t field = *marker - kLowestMarker;
    VORN_TRY(visitor_.VisitBits(6, 0, &field));
    *marker = static_cast<uint8_t>(field + kLowestMarker);
    return Status::Ok();
  }

  // The sequence has no length field: it ends with EOI.
  Status VisitMarkerSequence() {
    ManagedVector<uint8_t>& markers = jpeg_.marker_sequence;
    size_t count = 0;
    do {
      // Tested before the list grows, so a stream without EOI cannot make a reader append more
      // than kMaxMarkers entries.
      VORN_REQUIRE(count < kMaxMarkers);
      if (reading_) VORN_TRY(markers.PushBack(0));
      // A writer's sequence that lacks EOI fails here instead of being indexed past its end.
      VORN_REQUIRE(count < markers.size());
      VORN_TRY(VisitMarkerOrderEntry(&markers[count]));
    } while (markers[count++] != jpeg_marker::kEoi);
    // For a writer, EOI must also be the last entry, since a reader would never see what comes
    // after it.
    VORN_REQUIRE(count == markers.size());
    return Status::Ok();
  }

  // The field is the segment's own length field, which does not count the marker.
  Status VisitSegmentSize(JpegString* segment) {
    // The kept segment starts with the marker's second byte, which the length leaves out. A
    // segment with a length field of 16 has a size of 17.
    uint32_t length = SizeAsField(segment->size) - 1;
    VORN_TRY(visitor_.VisitBits(16, 0, &length));
    segment->size = size_t{length} + 1;
    // The length field counts its own two bytes, so lengths 0 and 1 are impossible. They would
    // give sizes 1 and 2, below the header's 3.
    VORN_REQUIRE(segment->size >= kJpegSegmentHeaderSize);
    return Status::Ok();
  }

  Status VisitAppAndComSizes() {
    const ManagedVector<uint8_t>& markers = jpeg_.marker_sequence;
    VORN_TRY(ExpectLength(std::count_if(markers.begin(), markers.end(), jpeg_marker::IsApp),
                          jpeg_.app_markers));
    for (JpegAppMarker& app : jpeg_.app_markers) {
      VORN_TRY(visitor_.VisitU32As(kAppTypeCoding, JpegAppMarkerType::kOther, &app.type));
      // The coding reaches 7, beyond the last known type.
      VORN_REQUIRE(app.type <= JpegAppMarkerType::kXmp);
      VORN_TRY(VisitSegmentSize(&app.segment));
    }
    VORN_TRY(ExpectLength(CountMarkers(jpeg_marker::kCom), jpeg_.com_markers));
    for (JpegString& comment : jpeg_.com_markers) VORN_TRY(VisitSegmentSize(&comment));
    return Status::Ok();
  }

  Status VisitQuantTables() {
    VORN_TRY_ASSIGN(const size_t count, VisitSize(kOneToFour, 2, jpeg_.quant_tables.size()));
    // The coding can express 4, but the count must stay below the number of slots. That also keeps
    // the table indices within the bitset in VisitQuantTableIndices.
    VORN_REQUIRE(count < kJpegNumTableSlots);
    jpeg_.quant_tables.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      JpegQuantTable& table = jpeg_.quant_tables[i];
      VORN_TRY(visitor_.VisitBits(1, 0, &table.precision));
      VORN_TRY(visitor_.VisitBits(2, i, &table.table_id));
      VORN_TRY(visitor_.VisitBool(true, &table.last_in_segment));
    }
    return Status::Ok();
  }

  Status VisitComponentIds() {
    std::vector<JpegComponent>& components = jpeg_.components;
    uint32_t kind = ComponentIdKind(components);
    VORN_TRY(visitor_.VisitBits(2, 1, &kind));
    // A common set needs no more than its code: a reader fills in the identifiers from the table,
    // and a writer only stores again what it has. Identifiers {0, 1, 2} match no set, so their
    // count and three bytes follow.
    if (kind != kExplicitComponentIds) {
      const ComponentIds& common = kCommonComponentIds[kind];
      components.resize(common.count);
      for (size_t i = 0; i < common.count; ++i) components[i].component_id = common.ids[i];
      return Status::Ok();
    }
    VORN_TRY_ASSIGN(const size_t count, VisitSize(kOneToFour, 3, components.size()));
    // The coding also allows 2 and 4, which are refused.
    VORN_REQUIRE(count == 1 || count == 3);
    components.resize(count);
    for (JpegComponent& component : components) {
      VORN_TRY(visitor_.VisitBits(8, 0, &component.component_id));
    }
    return Status::Ok();
  }

  Status VisitQuantTableIndices() {
    const std::vector<JpegQuantTable>& tables = jpeg_.quant_tables;
    std::bitset<kJpegNumTableSlots> used;
    for (JpegComponent& component : jpeg_.components) {
      VORN_TRY(visitor_.VisitBits(2, 0, &component.quant_table_index));
      VORN_REQUIRE(component.quant_table_index < tables.size());
      used[component.quant_table_index] = true;
    }
    // The frame carries only the tables in use. Any other comes back as a copy of the one before.
    for (size_t i = 0; i < tables.size(); ++i) {
      // With three tables and components that use 0 and 1, table 2 must equal table 1. Table 0 has
      // none before it, so some component must use it.
      VORN_REQUIRE(used[i] || (i > 0 && tables[i].values == tables[i - 1].values));
    }
    return Status::Ok();
  }

  Status VisitHuffmanCodes() {
    VORN_TRY_ASSIGN(const size_t count, VisitSize(kNumCodesCoding, 4, jpeg_.huffman_codes.size()));
    jpeg_.huffman_codes.resize(count);
    for (JpegHuffmanCode& code : jpeg_.huffman_codes) {
      // The slot combines class and number, while the stream has them as separate fields.
      bool is_ac = code.IsAc();
      uint32_t number = code.TableNumber();
      VORN_TRY(visitor_.VisitBool(false, &is_ac));
      VORN_TRY(visitor_.VisitBits(2, 0, &number));
      // Must be set before the symbols are visited, because IsAc decides there which symbols are
      // allowed.
      code.slot = number + (is_ac ? JpegHuffmanCode::kFirstAcSlot : 0);
      VORN_TRY(visitor_.VisitBool(true, &code.last_in_segment));
      for (uint32_t& n : code.counts) VORN_TRY(visitor_.VisitU32(kCodeCountCoding, 0, &n));
      VORN_TRY(VisitHuffmanSymbols(code));
    }
    return Status::Ok();
  }

  Status VisitHuffmanSymbols(JpegHuffmanCode& code) {
    const size_t count = code.NumSymbols();
    // With a count of 0, `count - 1` below would wrap, and a count above the capacity would index
    // past the array.
    VORN_REQUIRE(count >= 1 && count <= code.symbols.size());
    const uint32_t largest = code.IsAc() ? JpegHuffmanCode::kSentinel - 1 : kJpegMaxDcSymbol;
    std::bitset<JpegHuffmanCode::kSentinel> seen;
    for (size_t i = 0; i + 1 < count; ++i) {
      VORN_TRY(visitor_.VisitU32(kSymbolCoding, 0, &code.symbols[i]));
      // The range test has to come first, since `seen` has no bit for the sentinel or anything
      // above it.
      VORN_REQUIRE(code.symbols[i] <= largest && !seen[code.symbols[i]]);
      seen[code.symbols[i]] = true;
    }
    VORN_TRY(visitor_.VisitU32(kSymbolCoding, 0, &code.symbols[count - 1]));
    // JPEG allows no code made of 1 bits only. The sentinel, as the last symbol in code order,
    // occupies the place where such a code would fall.
    VORN_REQUIRE(code.symbols[count - 1] == JpegHuffmanCode::kSentinel);
    return Status::Ok();
  }

  Status VisitScans() {
    const size_t count = CountMarkers(jpeg_marker::kSos);
    VORN_REQUIRE(reading_ || jpeg_.scans.size() == count);
    // The headers of all scans come first, and the block lists follow in a second loop, after the
    // restart interval.
    for (size_t i = 0; i < count; ++i) {
      if (reading_) jpeg_.scans.emplace_back(jpeg_.memory);
      VORN_TRY(VisitScanHeader(jpeg_.scans[i]));
    }
    // One interval is stored, however many DRI markers the sequence has.
    if (CountMarkers(jpeg_marker::kDri) > 0) {
      VORN_TRY(visitor_.VisitBits(16, 0, &jpeg_.restart_interval));
    }
    for (JpegScanInfo& scan : jpeg_.scans) {
      VORN_TRY(VisitEobResets(scan.eob_reset_blocks));
      VORN_TRY(VisitZeroRuns(scan.trailing_zero_runs));
    }
    return Status::Ok();
  }

  Status VisitScanHeader(JpegScanInfo& scan) {
    VORN_TRY(visitor_.VisitU32(kOneToFour, 1, &scan.component_count));
    // Checked before the count is used to index scan_components, as the coding reaches 4.
    VORN_REQUIRE(scan.component_count < kJpegMaxComponents);
    VORN_TRY(visitor_.VisitBits(6, 0, &scan.spectral_start));
    VORN_TRY(visitor_.VisitBits(6, 63, &scan.spectral_end));
    VORN_TRY(visitor_.VisitBits(4, 0, &scan.approx_low));
    VORN_TRY(visitor_.VisitBits(4, 0, &scan.approx_high));
    for (size_t i = 0; i < scan.component_count; ++i) {
      JpegScanComponent& component = scan.scan_components[i];
      VORN_TRY(visitor_.VisitBits(2, 0, &component.component_index));
      // Two bits can name component 3 even if the image has just one.
      VORN_REQUIRE(component.component_index < jpeg_.components.size());
      VORN_TRY(visitor_.VisitBits(2, 0, &component.ac_table));
      VORN_TRY(visitor_.VisitBits(2, 0, &component.dc_table));
    }
    return visitor_.VisitU32(kNeededPassCoding, 10, &scan.needed_pass);
  }

  // Block indices rise strictly, and are coded as the gap after the one before.
  Status VisitBlockIndex(uint32_t* lowest, uint32_t* index) {
    // Blocks 5, 6 and 20 are coded as 5, 0 and 13, with `lowest` going from 0 to 6, 7 and 21. A
    // repeated 5 would give 5 - 6, which wraps to 4294967295, far above the largest codable gap,
    // 268435496.
    uint32_t gap = *index - *lowest;
    VORN_TRY(visitor_.VisitU32(kBlockGapCoding, 0, &gap));
    *index = *lowest + gap;
    *lowest = *index + 1;
    return Status::Ok();
  }

  Status VisitEobResets(ManagedVector<uint32_t>& blocks) {
    VORN_TRY_ASSIGN(const size_t count, VisitSize(kNumBlocksCoding, 0, blocks.size()));
    // The coding ends at 65535 + 20 = 65555, which bounds what a reader allocates here.
    VORN_TRY(ExpectLength(count, blocks));
    uint32_t lowest = 0;
    for (uint32_t& block : blocks) {
      VORN_TRY(VisitBlockIndex(&lowest, &block));
      // Checking each index as it arrives keeps `lowest` small enough that adding the largest gap
      // cannot wrap 32 bits.
      VORN_REQUIRE(block < kBlockIndexLimit);
    }
    return Status::Ok();
  }

  Status VisitZeroRuns(ManagedVector<JpegZeroRunRecord>& runs) {
    VORN_TRY_ASSIGN(const size_t count, VisitSize(kNumBlocksCoding, 0, runs.size()));
    VORN_TRY(ExpectLength(count, runs));
    uint32_t lowest = 0;
    for (JpegZeroRunRecord& run : runs) {
      // The coding has no value for 0, so a record stands for at least one run.
      VORN_TRY(visitor_.VisitU32(kRunCountCoding, 1, &run.run_count));
      VORN_TRY(VisitBlockIndex(&lowest, &run.block_index));
      VORN_REQUIRE(run.block_index <= kBlockIndexLimit);
    }
    return Status::Ok();
  }

  Status VisitStrayByteSizes() {
    VORN_TRY(ExpectLength(CountMarkers(jpeg_marker::kInterMarkerBytes), jpeg_.inter_marker_bytes));
    for (JpegString& string : jpeg_.inter_marker_bytes) {
      uint32_t size = SizeAsField(string.size);
      // A plain byte count, without the adjustment of VisitSegmentSize, as these bytes have
      // neither marker nor length field. It may be 0.
      VORN_TRY(visitor_.VisitBits(16, 0, &size));
      string.size = size;
    }
    JpegString& trailing = jpeg_.trailing_bytes;
    VORN_TRY_ASSIGN(trailing.size, VisitSize(kTrailingSizeCoding, 0, trailing.size));
    return Status::Ok();
  }

  Status VisitPaddingBits() {
    VORN_TRY(visitor_.VisitBool(false, &jpeg_.zero_padding_seen));
    if (!jpeg_.zero_padding_seen) return Status::Ok();
    uint32_t count = SizeAsField(jpeg_.scan_padding_bits.size());
    VORN_TRY(visitor_.VisitBits(24, 0, &count));
    // Each entry takes one bit, so a reader can compare the count with what is left of the input.
    // Otherwise a few bytes could claim 16777215 entries and have them allocated.
    if (reading_) VORN_TRY(visitor_.CheckReaderHasBits(count));
    VORN_TRY(ExpectLength(count, jpeg_.scan_padding_bits));
    for (uint8_t& entry : jpeg_.scan_padding_bits) {
      bool bit = entry != 0;
      VORN_TRY(visitor_.VisitBool(false, &bit));
      entry = bit;
    }
    return Status::Ok();
  }

  // Every scan must find the tables that it needs defined by a DHT segment before it.
  Status CheckHuffmanUse() const {
    // DC slots fill the lower half and AC slots the upper. A bit stays set once its slot is
    // defined, as a later DHT can only replace the table.
    std::bitset<2 * JpegHuffmanCode::kFirstAcSlot> defined;
    bool progressive = false;
    auto code = jpeg_.huffman_codes.begin();
    auto scan = jpeg_.scans.begin();
    for (const uint8_t marker : jpeg_.marker_sequence) {
      if (marker == jpeg_marker::kSofProgressive) {
        progressive = true;
      } else if (marker == jpeg_marker::kDht) {
        // One DHT segment takes codes up to the one marked as its last. The increment still runs
        // for that one, so `code` then points to the first code of the next segment.
        for (bool last = false; !last && code != jpeg_.huffman_codes.end(); ++code) {
          defined[code->slot] = true;
          last = code->last_in_segment;
        }
      } else if (marker == jpeg_marker::kSos) {
        // VisitScans has matched the number of scans to the SOS markers, so `scan` is valid at
        // each of them.
        for (const JpegScanComponent& component : scan->Components()) {
          VORN_REQUIRE(!scan->NeedsDcTable(progressive) || defined[component.dc_table]);
          VORN_REQUIRE(!scan->NeedsAcTable(progressive) ||
                       defined[JpegHuffmanCode::kFirstAcSlot + component.ac_table]);
        }
        ++scan;
      }
    }
    return Status::Ok();
  }

  JpegReconstructionData& jpeg_;
  FieldVisitor& visitor_;
  const bool reading_;
};

}  // namespace

Status JpegReconstructionData::AcceptVisitor(FieldVisitor& visitor) {
  return JbrdFields(*this, visitor).Visit();
}

}  // namespace vorn
