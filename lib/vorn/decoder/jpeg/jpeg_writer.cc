/*
 * Replays the record's marker sequence, and lets each marker that needs data take the next item
 * from the list of its kind. What a segment sets up for later scans, such as Huffman tables, the
 * restart interval and the progressive flag, is kept in one state that every scan receives, so
 * segments must be written strictly in sequence. A list that runs dry or padding bits left at the
 * end make the record inconsistent.
 */
#include "vorn/decoder/jpeg/jpeg_writer.h"

#include "vorn/decoder/jpeg/scan_writer.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {
namespace {

template <typename T>
ValueOrStatus<const T*> TakeNext(Span<const T>& list) {
  // The sequence may name more segments than the record has items for. The pointer returned leads
  // into the record itself, so it outlives the shortened span.
  VORN_REQUIRE(!list.empty());
  const T* const item = list.data();
  list = list.subspan(1);
  return item;
}

// The tables of the next DHT or DQT segment.
template <typename Table>
ValueOrStatus<Span<const Table>> TakeSegment(Span<const Table>& tables) {
  size_t count = 0;
  do {
    // Checked before each access, so a list whose last table lacks the flag fails instead of being
    // overrun. With the flags 0, 1, 1 the first call takes two tables and the second call one.
    VORN_REQUIRE(count < tables.size());
  } while (!tables[count++].last_in_segment);
  const Span<const Table> segment = tables.first(count);
  tables = tables.subspan(count);
  return segment;
}

// Canonical codes, as in T.81 Annex C. The sentinel gets none.
HuffmanCodeTable BuildHuffmanCodeTable(const JpegHuffmanCode& huffman) {
  HuffmanCodeTable table;
  // No code has length zero, so counts[0] is left out. Example: two symbols of length 2 and two of
  // length 3, sentinel included, give `num_coded` 4. The first two get 00 and 01, the code then
  // moves from 2 to 4, and the third gets 100. The fourth is the sentinel, where `index + 1`
  // reaches 4 and the loop stops.
  const size_t num_coded = huffman.NumSymbols() - huffman.counts[0];
  size_t index = 0;
  uint32_t code = 0;
  for (uint16_t length = 1; length <= kJpegMaxCodeLength; ++length, code <<= 1) {
    for (uint32_t i = 0; i < huffman.counts[length] && index + 1 < num_coded; ++i, ++code) {
      // An oversubscribed table has symbols that no code of their length is left for.
      const uint32_t symbol = huffman.symbols[index++];
      // With three codes of length 1, the third would be 2, which needs two bits. Its entry keeps
      // length 0, and the bit writer turns unhealthy if a block asks for it.
      if (code >> length == 0) table.entries[symbol] = {static_cast<uint16_t>(code), length};
    }
  }
  return table;
}

// Each span below is a cursor into one of the record's lists and only moves forward, so one writer
// serves for one pass over the file.
class JpegWriter {
 public:
  JpegWriter(const JpegReconstructionData& jpeg, JpegByteSink& sink)
      : jpeg_(jpeg),
        sink_(sink),
        huffman_codes_(jpeg.huffman_codes),
        quant_tables_(jpeg.quant_tables),
        scans_(jpeg.scans),
        app_markers_(jpeg.app_markers),
        com_markers_(jpeg.com_markers),
        inter_marker_bytes_(jpeg.inter_marker_bytes) {
    // Without the flag, scans pad with ones and use no recorded bits, so the list is not handed
    // over.
    if (jpeg.zero_padding_seen) state_.padding_bits = jpeg.scan_padding_bits;
  }

  Status Write() {
    VORN_REQUIRE(!jpeg_.marker_sequence.empty());
    sink_.PutMarker(jpeg_marker::kSoi);
    for (const uint8_t marker : jpeg_.marker_sequence) {
      VORN_TRY(WriteSegment(marker));
      // The sink drops what does not fit without complaint, so this check ends the work early.
      VORN_REQUIRE(!sink_.overflowed());
    }
    // The scans must have used every recorded padding bit, or the record does not match the file.
    VORN_REQUIRE(state_.padding_bits.empty());
    return Status::Ok();
  }

 private:
  Status WriteSegment(uint8_t marker) {
    using namespace jpeg_marker;
    switch (marker) {
      case kSofBaseline:
      case kSofExtended:
      case kSofProgressive:
        // Decides how later scans are coded, so the frame header must come before them.
        state_.progressive = marker == kSofProgressive;
        return WriteFrameHeader(marker);
      case kSofArithmetic:
      case kSofArithmeticProgressive:
        return WriteFrameHeader(marker);
      case kDht:
        return WriteHuffmanCodes();
      case kDqt:
        return WriteQuantTables();
      case kDri:
        return WriteRestartInterval();
      case kSos:
        return WriteNextScan();
      case kCom:
        // The stored string starts with the marker's second byte, so only the prefix is missing.
        // Bytes between markers are written as they are.
        sink_.PutByte(kPrefix);
        return WriteNextString(com_markers_);
      case kInterMarkerBytes:
        return WriteNextString(inter_marker_bytes_);
      case kEoi:
        sink_.PutMarker(kEoi);
        sink_.PutBytes(jpeg_.Bytes(jpeg_.trailing_bytes));
        return Status::Ok();
      default:
        if (IsApp(marker)) return WriteNextAppSegment();
        VORN_REQUIRE(IsRestart(marker));
        sink_.PutMarker(marker);
        return Status::Ok();
    }
  }

  Status WriteFrameHeader(uint8_t marker) {
    sink_.PutMarker(marker);
    // Three components give 17: eight fixed bytes, with the length field among them, and three for
    // each component.
    sink_.PutUint16(8 + 3 * jpeg_.components.size());
    sink_.PutByte(kJpegSamplePrecision);
    sink_.PutUint16(jpeg_.height);
    sink_.PutUint16(jpeg_.width);
    sink_.PutByte(jpeg_.components.size());
    for (const JpegComponent& component : jpeg_.components) {
      // Components refer to a table by its place in the record, but the file wants the table's own
      // id.
      VORN_REQUIRE(component.quant_table_index < jpeg_.quant_tables.size());
      sink_.PutByte(component.component_id);
      sink_.PutByte(component.h_sampling << 4 | component.v_sampling);
      sink_.PutByte(jpeg_.quant_tables[component.quant_table_index].table_id);
    }
    return Status::Ok();
  }

  Status WriteHuffmanCodes() {
    VORN_TRY_ASSIGN(const Span<const JpegHuffmanCode> codes, TakeSegment(huffman_codes_));
    // The length must be known before the tables are written. A table with 12 real symbols has
    // NumSymbols() 13, and adds 16 + 13 = 29 bytes: the slot, 16 counts and 12 symbols.
    size_t length = kJpegLengthFieldSize;
    // The slot byte takes the place of the sentinel.
    for (const JpegHuffmanCode& code : codes) length += kJpegMaxCodeLength + code.NumSymbols();
    sink_.PutMarker(jpeg_marker::kDht);
    sink_.PutUint16(length);
    for (const JpegHuffmanCode& code : codes) {
      sink_.PutByte(code.slot);
      const size_t sentinel_length = code.LongestLength();
      for (size_t i = 1; i <= kJpegMaxCodeLength; ++i) {
        // The sentinel is counted among the longest codes, but the file must not show it.
        sink_.PutByte(code.counts[i] - (i == sentinel_length ? 1 : 0));
      }
      const size_t num_symbols = code.NumSymbols() - 1;
      for (size_t i = 0; i < num_symbols; ++i) sink_.PutByte(code.symbols[i]);
      auto& tables = code.IsAc() ? state_.ac_tables : state_.dc_tables;
      // Replaces the slot's table from here on. Scans already written used the earlier one, which
      // is why tables are built here and not all in advance.
      tables[code.TableNumber()] = BuildHuffmanCodeTable(code);
    }
    return Status::Ok();
  }

  Status WriteQuantTables() {
    VORN_TRY_ASSIGN(const Span<const JpegQuantTable> tables, TakeSegment(quant_tables_));
    size_t length = kJpegLengthFieldSize;
    // A table takes 65 bytes with 8-bit values and 129 with 16-bit ones.
    for (const JpegQuantTable& table : tables) length += 1 + (kBlockSize << table.precision);
    sink_.PutMarker(jpeg_marker::kDqt);
    sink_.PutUint16(length);
    for (const JpegQuantTable& table : tables) {
      sink_.PutByte(table.precision << 4 | table.table_id);
      for (const uint8_t position : kJpegZigZag) {
        // Values go out in zigzag order, and 16-bit ones with the high byte first.
        if (table.precision == 1) sink_.PutByte(table.values[position] >> 8);
        sink_.PutByte(table.values[position]);
      }
    }
    return Status::Ok();
  }

  Status WriteRestartInterval() {
    sink_.PutMarker(jpeg_marker::kDri);
    sink_.PutUint16(kJpegLengthFieldSize + 2);
    sink_.PutUint16(jpeg_.restart_interval);
    // Scans before this segment run without the new interval.
    state_.restart_interval = jpeg_.restart_interval;
    return Status::Ok();
  }

  Status WriteNextScan() {
    VORN_TRY_ASSIGN(const JpegScanInfo* scan, TakeNext(scans_));
    return WriteScan(jpeg_, *scan, state_, sink_);
  }

  Status WriteNextAppSegment() {
    VORN_TRY_ASSIGN(const JpegAppMarker* app, TakeNext(app_markers_));
    // The segment brings its own marker byte and length, as comments do.
    sink_.PutByte(jpeg_marker::kPrefix);
    sink_.PutBytes(jpeg_.Bytes(app->segment));
    return Status::Ok();
  }

  Status WriteNextString(Span<const JpegString>& strings) {
    VORN_TRY_ASSIGN(const JpegString* string, TakeNext(strings));
    sink_.PutBytes(jpeg_.Bytes(*string));
    return Status::Ok();
  }

  const JpegReconstructionData& jpeg_;
  JpegByteSink& sink_;
  JpegWriterState state_;

  // The items of the record's lists that have not been written yet.
  Span<const JpegHuffmanCode> huffman_codes_;
  Span<const JpegQuantTable> quant_tables_;
  Span<const JpegScanInfo> scans_;
  Span<const JpegAppMarker> app_markers_;
  Span<const JpegString> com_markers_;
  Span<const JpegString> inter_marker_bytes_;
};

}  // namespace

Status WriteJpeg(const JpegReconstructionData& jpeg, JpegByteSink& sink) {
  return JpegWriter(jpeg, sink).Write();
}

}  // namespace vorn
