/*
 * Tests how the decoder finds a codestream and metadata in a file, be it bare, in one box, split
 * over parts or among other boxes. The fixture holds one 9 by 5 image, as a codestream and as the
 * pixels expected from it, and the tests wrap that codestream in different layouts. Some go
 * through DecodeFile, which runs a whole decode from a set of options; others step a Decoder call
 * by call, where the order of events, buffers and input matters.
 */
#include <string>

#include "decoder/fixtures.h"
#include "support/random.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

// Draws from four letters so that Brotli can shrink the result, and seeds with the size, so that
// equal sizes give equal bytes.
Bytes Metadata(size_t size) {
  Random random(size);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>('a' + random.Below(4));
  return bytes;
}

DecodeOptions WithBoxes() {
  DecodeOptions options = AsRgb8();
  options.boxes = true;
  return options;
}

class ContainerTest : public testing::Test {
 protected:
  const Bytes stream = PatternImage(9, 5);
  const Bytes pixels = Rgb8Of(Pattern(), 9, 5);
  // The spans point into stream, which has to be declared above them because members are
  // initialised in order.
  const ByteSpan head = ByteSpan(stream).first(5);
  const ByteSpan tail = ByteSpan(stream).subspan(5);
};

TEST(SignatureCheck, DecidesAsSoonAsItCan) {
  Bytes almost = SignatureBox();
  almost.back() ^= 1;
  // Two bytes tell a bare codestream from a JPEG, which also begins with 0xFF. The 11 zero bytes
  // still count as short because the signature box has 12; with all 12 there, one changed bit in
  // the last byte makes it invalid.
  const std::pair<Bytes, VornSignature> cases[] = {
      {{}, VORN_SIGNATURE_SHORT},
      {{0xFF}, VORN_SIGNATURE_SHORT},
      {Bytes(11), VORN_SIGNATURE_SHORT},
      {{0x89}, VORN_SIGNATURE_INVALID},
      {{0xFF, 0xD8}, VORN_SIGNATURE_INVALID},
      {almost, VORN_SIGNATURE_INVALID},
      {{0xFF, 0x0A}, VORN_SIGNATURE_BARE_CODESTREAM},
      {SignatureBox(), VORN_SIGNATURE_CONTAINER},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(VornSignatureCheck(bytes.data(), bytes.size()), expected) << bytes.size();
  }
}

TEST_F(ContainerTest, EveryWrappingGivesTheImageInAnyPieces) {
  // In the fifth file the part numbers 7, 7 and 0 are accepted, so they need not count up, and a
  // part may be empty. What ends the codestream is the last flag, which the sixth file sets on a
  // part without content.
  const Bytes files[] = {
      stream,
      Container({Box("jxlc", stream)}),
      Container({Box("jxll", Bytes{10}), LargeBox("jxlc", stream), Box("free", {})}),
      Container({UnboundedBox("jxlc", stream)}),
      Container({PartBox(7, false, head), Box("Exif", Metadata(30)), PartBox(7, false, {}),
                 PartBox(0, true, tail)}),
      Container({PartBox(0, false, stream), PartBox(1, true, {})}),
  };
  for (const Bytes& file : files) {
    for (const size_t piece_size : {0, 1, 7, 19}) {
      for (DecodeOptions options : {AsRgb8(), WithBoxes()}) {
        SCOPED_TRACE(testing::Message() << "file " << &file - files << " by " << piece_size);
        const DecodedFile decoded = DecodeFile(file, options.Pieces(piece_size));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.frames.at(0).color.bytes, pixels);
        EXPECT_EQ(decoded.info.in_container, file != stream);
      }
    }
  }
}

TEST_F(ContainerTest, TheCodestreamMayBeCutAnywhere) {
  // Both ends are included, so each part is empty once, and a cut at 1 splits the two signature
  // bytes.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    const Bytes file = Container({PartBox(0, false, ByteSpan(stream).first(cut)),
                                  PartBox(1, true, ByteSpan(stream).subspan(cut))});
    const DecodedFile decoded = DecodeFile(file, AsRgb8());
    ASSERT_TRUE(decoded.ok()) << cut;
    EXPECT_EQ(decoded.frames.at(0).color.bytes, pixels) << cut;
  }
}

TEST_F(ContainerTest, MalformedFilesFail) {
  const Bytes image = Box("jxlc", stream);
  // Ends one byte short of a whole Brotli stream. One case puts that byte right after the box,
  // where a decoder that read past the box's end would find the stream complete.
  Bytes unfinished = Join({Text("xml "), Brotli(Metadata(200))});
  const Bytes last_byte = {unfinished.back()};
  unfinished.pop_back();
  // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes instead of
  // 8, so sizes of 4 and 15 cannot hold their own headers. The -16 is 2^64 - 16, which added to
  // the box's offset of 32 wraps round to 16. Cut to 32 bits, 2^32 + 16 would pass for an empty
  // box of 16 bytes. A part starts with a four-byte index and a Brotli box with a four-byte type,
  // so contents of 3 and 2 bytes are too short.
  const std::pair<const char*, Bytes> cases[] = {
      {"no file type", Join({SignatureBox(), image})},
      {"second file type", Container({FileTypeBox(), image})},
      {"short file type", Join({SignatureBox(), Box("ftyp", Text("jxl 0000")), image})},
      {"other brand", Join({SignatureBox(), Box("ftyp", Text("avif0000jxl ")), image})},
      {"size below the header", Container({BigEndian(4, 4), Text("free"), image})},
      {"large size below the header",
       Container({BigEndian(1, 4), Text("free"), BigEndian(15, 8), image})},
      {"size that wraps", Container({BigEndian(1, 4), Text("free"), BigEndian(-16, 8), image})},
      {"size above 32 bits",
       Container({BigEndian(1, 4), Text("free"), BigEndian((1ull << 32) + 16, 8), image})},
      {"no codestream", Container({Box("free", {})})},
      {"codestream behind an unbounded box", Container({UnboundedBox("free", {}), image})},
      {"two codestreams", Container({image, image})},
      {"part after the last", Container({PartBox(0, true, head), PartBox(1, true, tail)})},
      {"part without an index", Container({Box("jxlp", Bytes(3)), image})},
      {"wrong codestream signature", Container({Box("jxlc", tail)})},
      {"Brotli box without a type", Container({Box("brob", Bytes(2)), image})},
      {"Brotli stream beyond its box", Container({image, Box("brob", unfinished), last_byte})},
      {"Brotli stream beyond the file", Container({image, UnboundedBox("brob", unfinished)})},
  };
  for (const auto& [name, file] : cases) {
    for (const size_t piece_size : {0, 1}) {
      EXPECT_FALSE(DecodeFile(file, WithBoxes().Pieces(piece_size)).ok()) << name;
    }
  }
}

TEST_F(ContainerTest, ACutFileWaitsForInputAndFailsOnceClosed) {
  for (const Bytes& file : {stream, Container({PartBox(0, false, head), BrotliBox("Exif", head),
                                               LargeBox("jxlp", Join({BigEndian(1, 4), tail}))})}) {
    for (size_t size = 0; size < file.size(); ++size) {
      Decoder dec(VORN_DEC_IMAGE_READY, ByteSpan(file).first(size));
      Bytes buffer(pixels.size());
      VornDecoderStatus status = dec.Next();
      // SetBuffer gives 0 on success. Short cuts do not get as far as asking for a buffer and go
      // straight to the check.
      if (status == VORN_DEC_NEEDS_IMAGE_BUFFER && !dec.SetBuffer(buffer)) status = dec.Next();
      EXPECT_EQ(status, VORN_DEC_NEEDS_INPUT) << size;
      VornDecoderCloseInput(dec);
      EXPECT_EQ(dec.Next(), VORN_DEC_ERROR) << size;
    }
  }
}

TEST_F(ContainerTest, BoxContentsComeThroughAnyBufferAndPieces) {
  const Bytes exif = Metadata(70);
  const Bytes xmp = Metadata(900);
  const Bytes compressed = BrotliBox("xml ", xmp);
  const Bytes file = Container({LargeBox("Exif", exif), compressed, Box("jxlc", stream),
                                Box("free", {}), UnboundedBox("jumb", exif)});
  for (const bool decompress : {false, true}) {
    // Each pair is an input piece size and a box buffer size. Buffers of 1 and 5 bytes are smaller
    // than the metadata, so it has to be drained in several rounds.
    for (const auto& [piece_size, buffer_size] : {std::pair{0, 4096}, {0, 1}, {1, 64}, {13, 5}}) {
      DecodeOptions options = WithBoxes().Pieces(piece_size);
      options.box_buffer_size = buffer_size;
      options.decompress_boxes = decompress;
      const DecodedFile decoded = DecodeFile(file, options);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(decoded.frames.at(0).color.bytes, pixels);
      using testing::FieldsAre;
      // The size includes the header: 16 + 70 = 86 for the large box, 8 + 12 = 20 for the file
      // type, and 0 for the unbounded box. A decompressed box takes on its inner type, but its
      // size stays that of the compressed box.
      EXPECT_THAT(
          decoded.boxes,
          ElementsAre(FieldsAre("JXL ", 12, Text("\r\n\x87\n")),
                      FieldsAre("ftyp", 20, testing::SizeIs(12)), FieldsAre("Exif", 86, exif),
                      FieldsAre(decompress ? "xml " : "brob", compressed.size(),
                                decompress ? xmp : Join({Text("xml "), Brotli(xmp)})),
                      FieldsAre("jxlc", stream.size() + 8, stream), FieldsAre("free", 8, Bytes()),
                      FieldsAre("jumb", 0, exif)));
    }
  }
}

TEST_F(ContainerTest, ABoxBufferServesOneBox) {
  Decoder dec(VORN_DEC_BOX | VORN_DEC_BOX_COMPLETE, Container({Box("jxlc", stream)}));
  Bytes buffer(10);
  VornBoxType type;
  EXPECT_EQ(VornDecoderSetBoxBuffer(dec, buffer.data(), buffer.size()), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderGetBoxType(dec, type, VORN_FALSE), VORN_DEC_ERROR);

  ASSERT_EQ(dec.Next(), VORN_DEC_BOX);
  uint64_t size = 0;
  EXPECT_EQ(VornDecoderGetBoxSizeContents(dec, &size), VORN_DEC_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(VornDecoderSetBoxBuffer(dec, buffer.data(), buffer.size()), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderSetBoxBuffer(dec, buffer.data(), buffer.size()), VORN_DEC_ERROR);
  EXPECT_EQ(dec.Next(), VORN_DEC_BOX_COMPLETE);
  // The event repeats while the buffer is still held. The release then reports 6 unused bytes, the
  // 10 less 4 of contents, and the next two boxes bring no BOX_COMPLETE because they get no
  // buffer.
  EXPECT_EQ(dec.Next(), VORN_DEC_BOX_COMPLETE);
  EXPECT_EQ(VornDecoderReleaseBoxBuffer(dec), 6u);
  EXPECT_EQ(dec.Next(), VORN_DEC_BOX);
  EXPECT_EQ(dec.Next(), VORN_DEC_BOX);

  // Another box may follow, until the input is closed.
  EXPECT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);
  VornDecoderCloseInput(dec);
  EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
}

TEST_F(ContainerTest, ABoxBufferSetAfterContentHasPassedFails) {
  const Bytes file = Container({Box("Exif", Metadata(50)), Box("jxlc", stream)});
  // Signature and file type take 32 bytes and the Exif header 8, so 60 bytes reach 20 into its 50
  // bytes of contents. The late buffer is still accepted, but those 20 bytes are gone, so the next
  // call fails.
  Decoder dec(VORN_DEC_BOX, ByteSpan(file).first(60));
  while (dec.Next() == VORN_DEC_BOX) continue;
  Bytes buffer(50);
  ASSERT_EQ(VornDecoderSetBoxBuffer(dec, buffer.data(), buffer.size()), VORN_DEC_SUCCESS);
  dec.GiveMore(ByteSpan(file).subspan(60));
  EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
}

// After each event the application takes back the rest, and offers only one byte of it at first.
TEST_F(ContainerTest, InputMayShrinkBetweenCalls) {
  const Bytes file = Container({PartBox(0, false, head), PartBox(1, true, tail)});
  for (const size_t usual_size : {9, 40, 1000}) {
    Decoder dec(VORN_DEC_BOX | VORN_DEC_BASIC_INFO | VORN_DEC_FRAME | VORN_DEC_IMAGE_READY);
    Bytes buffer(pixels.size());
    Bytes boxes(file.size());
    size_t end = 0;
    VornDecoderStatus status = VORN_DEC_NEEDS_INPUT;
    // The first status is made up, so that the body supplies input before Next is first called.
    for (; status != VORN_DEC_IMAGE_READY; status = dec.Next()) {
      ASSERT_NE(status, VORN_DEC_ERROR);
      if (status == VORN_DEC_NEEDS_IMAGE_BUFFER) dec.SetBuffer(buffer);
      if (status == VORN_DEC_BOX) {
        VornDecoderReleaseBoxBuffer(dec);
        VornDecoderSetBoxBuffer(dec, boxes.data(), boxes.size());
      }
      // begin is the first byte not yet consumed. With a usual size of 9 and 3 bytes left at an
      // event, begin is 6 and end 7; if the decoder then asks for more with that byte unread, it
      // gets bytes 6 to 15.
      const size_t begin = end - VornDecoderReleaseInput(dec);
      end = std::min(file.size(), status == VORN_DEC_NEEDS_INPUT ? end + usual_size : begin + 1);
      dec.Give(ByteSpan(file).subspan(begin, end - begin));
    }
    EXPECT_EQ(buffer, pixels);
    boxes.resize(boxes.size() - VornDecoderReleaseBoxBuffer(dec));
    // Each box fills the buffer from its start again, so the last one remains. The top bit of
    // 0x80000001 marks the last part, and the rest is index 1.
    EXPECT_EQ(boxes, Join({BigEndian(0x80000001, 4), tail}));
  }
}

TEST_F(ContainerTest, AFileJoinedOnIsLeftInTheInput) {
  const Bytes container = Container({Box("jxlc", stream)});
  for (const Bytes& first : {stream, container}) {
    for (const Bytes& second : {stream, container}) {
      DecodeOptions options = WithBoxes();
      size_t left = 0;
      options.observer = [&](VornDecoder* dec, VornDecoderStatus status) {
        // Whatever follows a finished file has to stay unread, even when it begins with a valid
        // signature of its own.
        if (status == VORN_DEC_SUCCESS) left = VornDecoderReleaseInput(dec);
      };
      EXPECT_TRUE(DecodeFile(Join({first, second}), options).ok());
      EXPECT_EQ(left, second.size());
    }
  }
}

TEST_F(ContainerTest, TheSizeHintFollowsTheBoxes) {
  const Bytes file = Container({Box("free", {}), Box("Exif", Bytes(500)), Box("jxlc", stream)});
  // The free box starts at 32, Exif at 40 and jxlc at 548. So 47 bytes stop one short of the end
  // of the Exif header, 148 reach 100 into its contents, whose full 500 count in the hint, and 550
  // reach 2 into the codestream's box header.
  const std::pair<size_t, size_t> hints[] = {
      {0, 98}, {47, 66}, {148, 98 + 500}, {550, 8}, {file.size(), 0}};
  for (const auto& [size, hint] : hints) {
    Decoder dec(VORN_DEC_BASIC_INFO, ByteSpan(file).first(size));
    dec.Next();
    EXPECT_EQ(VornDecoderSizeHintBasicInfo(dec), hint) << size;
  }
}

}  // namespace
}  // namespace vorn::test
