// Restores a JPEG file from a box and a frame that our encoder had no hand in.

#include "decoder/fixtures.h"
#include "support/jpeg_files.h"

namespace vorn::test {
namespace {

using RecipeChange = void (*)(FrameRecipe&);

// One 8 by 8 block with only a luma DC value of 6. `change` runs last, just before the frame is
// written, so it can override anything set here.
Bytes TinyCodestream(RecipeChange change = nullptr, uint32_t xsize = 8) {
  StreamBuilder stream(xsize, 8);
  FrameRecipe frame = stream.VarDctFrame();
  frame.header.color_transform = ColorTransform::kYCbCr;
  frame.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, true);
  frame.vardct.chroma_from_luma.emplace(VarDctRecipe::ChromaFromLuma{}).base_b = 0;
  frame.vardct.lf = [](size_t c, size_t, size_t) { return c == 1 ? 6 : 0; };
  // The three channels share one table, 1 to 64 row by row. Stored transposed, entry 1 is 9 and
  // entry 8 is 2.
  QuantTableEncoding& table = frame.vardct.tables[0];
  table.mode = QuantEncodingMode::kRaw;
  table.raw_denominator = 1.0f / 2040;
  // A frame's tables are transposed.
  for (int i = 0; i < 3 * 64; ++i) table.raw_values.push_back(i % 8 * 8 + i % 64 / 8 + 1);
  if (change != nullptr) change(frame);
  stream.AddFrame(frame);
  return stream.bytes();
}

// The fields describe a file with no further data, so the Brotli stream behind them is empty.
Bytes TinyJbrd() { return Join({TinyJpegJbrdFields(), Brotli({})}); }

// The box comes before the codestream, so the decoder knows of the JPEG data when it reaches the
// frame.
Bytes TinyFile(const Bytes& jbrd = TinyJbrd(), const Bytes& codestream = TinyCodestream()) {
  return Container({Box("jbrd", jbrd), Box("jxlc", codestream)});
}

DecodeOptions Restoring() {
  DecodeOptions options;
  options.restore_jpeg = true;
  return options;
}

constexpr int kJpegEvents = VORN_DEC_JPEG_READY | VORN_DEC_IMAGE_READY;

TEST(JpegRestoration, GivesTheFileWorkedOutByHand) {
  for (const size_t piece_size : {0, 1}) {
    const DecodedFile decoded = DecodeFile(TinyFile(), Restoring().Pieces(piece_size));
    EXPECT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.jpeg, TinyJpeg());
  }
}

TEST(JpegRestoration, ABufferCountsAsUnusedUntilTheFileFits) {
  const Bytes expected = TinyJpeg();
  Decoder dec(kJpegEvents, TinyFile());
  ASSERT_EQ(dec.Next(), VORN_DEC_JPEG_READY);
  // Each size that is too small must report a full buffer and count all of it as unused, so the
  // caller can retry with a bigger one from the start. Only the exact size goes on to the image
  // event.
  for (size_t size = 1; size <= expected.size(); ++size) {
    Bytes buffer(size);
    ASSERT_EQ(VornDecoderSetJPEGBuffer(dec, buffer.data(), size), VORN_DEC_SUCCESS);
    // A second buffer is refused while the first is still held.
    EXPECT_EQ(VornDecoderSetJPEGBuffer(dec, buffer.data(), size), VORN_DEC_ERROR);
    const bool fits = size == expected.size();
    ASSERT_EQ(dec.Next(), fits ? VORN_DEC_IMAGE_READY : VORN_DEC_JPEG_BUFFER_FULL);
    EXPECT_EQ(VornDecoderReleaseJPEGBuffer(dec), fits ? 0 : size);
    EXPECT_EQ(buffer == expected, fits);
  }
  EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
}

TEST(JpegRestoration, ABoxThatIsCutPaddedOrRepeatedFails) {
  const Bytes jbrd = TinyJbrd();
  for (size_t size = 0; size < jbrd.size(); ++size) {
    EXPECT_FALSE(DecodeFile(TinyFile(Bytes(jbrd.begin(), jbrd.begin() + size)), Restoring()).ok());
  }
  EXPECT_FALSE(DecodeFile(TinyFile(Join({jbrd, Bytes(1)})), Restoring()).ok());
  // Here the box is well formed, but its Brotli stream unpacks to one byte more than the fields
  // account for.
  EXPECT_FALSE(
      DecodeFile(TinyFile(Join({TinyJpegJbrdFields(), Brotli(Bytes(1))})), Restoring()).ok());
  const Bytes twice =
      Container({Box("jbrd", jbrd), Box("jbrd", jbrd), Box("jxlc", TinyCodestream())});
  EXPECT_FALSE(DecodeFile(twice, Restoring()).ok());
  EXPECT_TRUE(DecodeFile(twice).ok()) << "nobody reads the box unless the file is asked for";
}

TEST(JpegRestoration, ADamagedBoxFailsOrGivesSomeJpegFile) {
  const Bytes codestream = TinyCodestream();
  // Flips each bit of the box in turn. Some flips still describe a valid file, so success is
  // allowed, but the result must then have room for the start and end markers of two bytes each
  // and must begin like a JPEG.
  for (size_t bit = 0; bit < TinyJbrd().size() * 8; ++bit) {
    Bytes jbrd = TinyJbrd();
    jbrd[bit / 8] ^= 1 << bit % 8;
    const DecodedFile decoded = DecodeFile(TinyFile(jbrd, codestream), Restoring());
    if (!decoded.ok()) continue;
    ASSERT_GE(decoded.jpeg.size(), 4u);
    EXPECT_EQ(decoded.jpeg[1], 0xD8) << bit;
  }
}

TEST(JpegRestoration, AFrameThatDoesNotSuitTheBoxFails) {
  // The width of 65544 exceeds the 65535 that JPEG's 16-bit size field can hold.
  const std::pair<const char*, Bytes> cases[] = {
      {"Modular", PatternImage(8, 8)},
      {"too wide", TinyCodestream(nullptr, 65536 + 8)},
      {"subsampled",
       TinyCodestream([](FrameRecipe& f) { f.header.chroma_subsampling.modes[1] = 1; })},
      {"not JPEG's tables", TinyCodestream([](FrameRecipe& f) { f.vardct.tables[0] = {}; })},
      {"a DC value without a code",
       TinyCodestream([](FrameRecipe& f) { f.vardct.lf = Always(64); })},
  };
  for (const auto& [name, codestream] : cases) {
    EXPECT_FALSE(DecodeFile(TinyFile(TinyJbrd(), codestream), Restoring()).ok()) << name;
    // The same files must decode to pixels, which shows that the failure above comes from the
    // restoration and not from a broken stream.
    EXPECT_TRUE(DecodeFile(TinyFile(TinyJbrd(), codestream)).ok()) << name;
  }
}

TEST(JpegRestoration, TakingTheBufferAwayInMidFrameGivesNoFalseSuccess) {
  const Bytes file = TinyFile();
  // Without its last byte the decoder stops inside the frame, after it has accepted the JPEG
  // buffer.
  Decoder dec(kJpegEvents, ByteSpan(file).first(file.size() - 1));
  Bytes buffer(1000);
  ASSERT_EQ(dec.Next(), VORN_DEC_JPEG_READY);
  VornDecoderSetJPEGBuffer(dec, buffer.data(), buffer.size());
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);
  VornDecoderReleaseJPEGBuffer(dec);
  dec.GiveMore(Bytes{file.back()});
  // With the JPEG buffer gone the decoder asks for a pixel buffer instead, but the frame was begun
  // for restoration, so it must end in an error and not report an image.
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  dec.SetBuffer(buffer);
  EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
}

TEST(JpegRestoration, NothingOfItSurvivesARewind) {
  Decoder dec(kJpegEvents, TinyFile());
  Bytes buffer(1000);
  ASSERT_EQ(dec.Next(), VORN_DEC_JPEG_READY);
  VornDecoderSetJPEGBuffer(dec, buffer.data(), buffer.size());
  VornDecoderRewind(dec);
  // The rewind has dropped the buffer, so there is nothing to give back.
  EXPECT_EQ(VornDecoderReleaseJPEGBuffer(dec), 0u);
  VornDecoderSetJPEGBuffer(dec, buffer.data(), buffer.size());
  // The new input is a bare codestream without a box. Asking for a pixel buffer, although a JPEG
  // buffer is set, shows that the old box is forgotten.
  dec.Give(TinyCodestream());
  EXPECT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
}

}  // namespace
}  // namespace vorn::test
