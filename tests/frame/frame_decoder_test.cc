/*
 * Feeds frames to the decoder the way a caller might, with sections out of order, repeated, cut
 * short or left out, and compares the pixels or JPEG coefficients with expected ones. FrameDriver
 * begins a frame at its place in a built stream, offers sections by index and leaves the decoder
 * open to inspection. Its decoding state outlives the single frame while the decoder is made anew,
 * which is how later frames find the saved ones. A frame is begun, given its sections and then
 * completed. The first tests cover the table of contents on its own.
 */
#include "vorn/frame/frame_decoder.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <vector>

#include "frame/reference_frame.h"
#include "support/expect_status.h"
#include "support/stream_sections.h"
#include "vorn/entropy/encode/permutation_writer.h"

namespace vorn::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::SizeIs;

constexpr SectionStatus kDone = SectionStatus::kDone;
constexpr SectionStatus kSkipped = SectionStatus::kSkipped;
constexpr SectionStatus kDuplicate = SectionStatus::kDuplicate;

ValueOrStatus<std::vector<TocEntry>> ReadToc(uint64_t num_entries, ByteSpan bytes) {
  BitReader reader(bytes);
  return ReadFrameToc(DefaultMemoryManager(), num_entries, reader);
}

TEST(FrameToc, ReadsSizesWorkedByHand) {
  // 1023 in 2 + 10 bits, 1024 in 2 + 14 bits, the largest size in 2 + 30 bits, and padding.
  Bytes bytes = {0x00, 0xFC, 0x1F, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F};
  EXPECT_THAT(Must(ReadToc(3, bytes)), ElementsAre(FieldsAre(1023, 0), FieldsAre(1024, 1),
                                                   FieldsAre(4211712 + (1 << 30) - 1, 2)));
  // Sets the lowest of the four padding bits, which have to be zero.
  bytes.back() = 0x1F;
  EXPECT_ERROR(ReadToc(3, bytes).status());
}

TEST(FrameToc, PermutationGivesThePositionOfEachIdAndMayEndEarly) {
  // So many that the permutation is longer than the sizes, whose room is checked for in advance.
  constexpr uint32_t kCount = 20000;
  const std::vector<uint32_t> positions = RandomPermutation(kCount, 0, /*seed=*/1);
  SectionWriter out;
  // The flag that announces a permutation.
  out.Put(1, 1);
  Check(WritePermutation(positions, 0, out.bits, StatsLayer::kHeaders, nullptr));
  out.bits.ZeroPadToByte();
  const size_t permutation_end = out.bits.Bytes().size();
  // Sizes are written in file order, with the selector 0 in the low two bits. Each one tells its
  // own position modulo 1024, so a wrongly placed entry is noticed.
  for (uint32_t position = 0; position < kCount; ++position) out.Put(12, position % 1024 << 2);

  const ByteSpan bytes = out.bits.Bytes();
  for (const TocEntry& entry : Must(ReadToc(kCount, bytes))) {
    ASSERT_EQ(entry.size, positions[entry.id] % 1024);
  }
  // The input ends before the flag, within the permutation, right after it, and one byte before
  // the end. What has arrived is correct, so more input is asked for and no error given.
  for (const size_t size : {size_t{0}, permutation_end - 100, permutation_end, bytes.size() - 1}) {
    EXPECT_NEEDS_INPUT(ReadToc(kCount, bytes.first(size)).status()) << size;
  }
}

TEST(FrameToc, HasAtMost65536Entries) {
  // The first byte and 65537 sizes of 12 bits would take 98307 bytes, so the refusal below is not
  // for lack of input.
  const Bytes zeros(100000);
  EXPECT_OK(ReadToc(65536, zeros).status());
  EXPECT_ERROR(ReadToc(65537, zeros).status());
  // In 32 bits this would be 2.
  FrameSizes sizes;
  sizes.num_groups = size_t{1} << 31;
  EXPECT_ERROR(ReadToc(SectionLayout(sizes, 2).NumSections(), zeros).status());
}

// Drives a FrameDecoder over the frames of a built stream.
class FrameDriver {
 public:
  // Keeps a reference to the stream, which must outlive the driver. The output colours are set up
  // once, before any frame begins.
  explicit FrameDriver(const StreamBuilder& stream)
      : stream_(stream), output(DefaultMemoryManager(), &stream.headers.metadata) {
    Check(state.output_color.InitFromMetadata(stream.headers));
  }

  Status Begin(const FrameExtent& extent) {
    extent_ = extent;
    // Gives up an earlier frame that was not completed. What it left in `state` stays there for
    // the new decoder.
    decoder = std::make_unique<FrameDecoder>(state, stream_.headers, RunnerHandle());
    BitReader reader(ByteSpan(stream_.bytes()).subspan(extent.begin));
    VORN_TRY(decoder->BeginFrame(reader, &output, /*is_preview=*/false));
    return decoder->SetUpFrameOutput();
  }

  // No statuses if the batch fails.
  std::vector<SectionStatus> Offer(const std::vector<uint32_t>& ids) {
    std::vector<SectionInput> sections;
    for (const uint32_t id : ids) {
      // An id past the end gets the bytes of a real section, so that it is the decoder that has to
      // refuse it.
      const auto [begin, end] = extent_.sections[id % extent_.sections.size()];
      sections.push_back({BitReader(ByteSpan(stream_.bytes()).subspan(begin, end - begin)), id});
    }
    std::vector<SectionStatus> statuses;
    if (!decoder->DecodeSectionBatch(sections).ok()) return statuses;
    for (const SectionInput& section : sections) statuses.push_back(section.status);
    return statuses;
  }

  Status DecodeAllSections(const FrameExtent& extent) {
    VORN_TRY(Begin(extent));
    // A batch that does not fail may still have skipped sections. It is CompleteFrame that finds
    // out whether one is missing.
    VORN_REQUIRE(!Offer(RandomPermutation(extent.sections.size(), 0, /*seed=*/1)).empty());
    return Status::Ok();
  }

 private:
  const StreamBuilder& stream_;
  FrameExtent extent_;

 public:
  FrameDecodingState state{DefaultMemoryManager()};
  ImageWithMetadata output;
  std::unique_ptr<FrameDecoder> decoder;
};

// Sections: 0 LF global, 1 the LF group, 2 HF global, 3 and 4 the first pass, 5 and 6 the second.
class TwoGroupsInTwoPasses : public testing::Test {
 protected:
  TwoGroupsInTwoPasses() {
    frame.header.passes.num_passes = 2;
    extent = stream.AddFrame(frame);
    driver = std::make_unique<FrameDriver>(stream);
    Check(driver->Begin(extent));
  }

  // The width of 260 makes one group of 256 columns and one of 4. The driver refers to the stream,
  // and being declared later it is destroyed first.
  StreamBuilder stream{260, 8};
  FrameRecipe frame = RandomVarDctFrame(stream);
  FrameExtent extent;
  std::unique_ptr<FrameDriver> driver;
};

TEST_F(TwoGroupsInTwoPasses, EachSectionWaitsForThoseItDependsOn) {
  // Nothing can be decoded before section 0 has arrived.
  EXPECT_THAT(driver->Offer({1, 2, 3}), ElementsAre(kSkipped, kSkipped, kSkipped));
  // Section 2 comes too early even with section 0 in the same batch, since the LF group is still
  // missing. A skipped section is not consumed and may be offered again.
  EXPECT_THAT(driver->Offer({3, 2, 0}), ElementsAre(kSkipped, kSkipped, kDone));
  EXPECT_ERROR(driver->decoder->Flush());
  // The order within a batch does not matter: section 1 comes last, and yet 2 and 4, which need
  // it, are decoded. Section 5 has to wait for 3, the first pass of its group.
  EXPECT_THAT(driver->Offer({5, 4, 2, 1}), ElementsAre(kSkipped, kDone, kDone, kDone));
  EXPECT_OK(driver->decoder->Flush());
  EXPECT_THAT(driver->Offer({5, 3}), ElementsAre(kDone, kDone));
  // The first group has both passes by now but the second has one, and only passes that all groups
  // have are counted.
  EXPECT_EQ(driver->decoder->NumCompletePasses(), 1u);
  EXPECT_ERROR(driver->decoder->CompleteFrame());
  EXPECT_THAT(driver->Offer({6}), ElementsAre(kDone));
  ASSERT_OK(driver->decoder->CompleteFrame());
  // A frame can be completed only once.
  EXPECT_ERROR(driver->decoder->CompleteFrame());
  EXPECT_TRUE(AreNear(ToDoublePlanes(driver->output.color), ReferenceVarDctPixels(frame), 2e-5));
}

TEST_F(TwoGroupsInTwoPasses, ASectionIsConsumedOnceHoweverOftenItIsOffered) {
  // A repeated section does not spoil its batch, whether the first copy came in the same batch or
  // in an earlier one.
  EXPECT_THAT(driver->Offer({0, 0, 1}), ElementsAre(kDone, kDuplicate, kDone));
  EXPECT_THAT(driver->Offer({1}), ElementsAre(kDuplicate));
  EXPECT_THAT(driver->Offer({1, 2}), ElementsAre(kDuplicate, kDone));
  // The last section is 6. An unknown id fails the whole batch, which Offer reports as an empty
  // list.
  EXPECT_THAT(driver->Offer({7}), ElementsAre());
}

TEST_F(TwoGroupsInTwoPasses, BatchesStopAtEachStep) {
  FrameDecoder& decoder = *driver->decoder;
  EXPECT_EQ(decoder.SetProgressionPoints(VORN_DETAIL_EVERY_PASS), VORN_DETAIL_EVERY_PASS);
  // The decoder stops once the LF data is complete. Sections 2 and 3 are skipped although all they
  // need is there, and the caller has to offer them again.
  EXPECT_THAT(driver->Offer({0, 1, 2, 3}), ElementsAre(kDone, kDone, kSkipped, kSkipped));
  EXPECT_EQ(decoder.NextProgressionPoint(), 1u);
  // The next stop is at the end of the first pass, so the second pass is left for another batch.
  EXPECT_THAT(driver->Offer({2, 3, 4, 5, 6}), ElementsAre(kDone, kDone, kDone, kSkipped, kSkipped));
  EXPECT_EQ(decoder.NextProgressionPoint(), FrameDecoder::kNoProgressionPoint);
  EXPECT_THAT(driver->Offer({5, 6}), ElementsAre(kDone, kDone));
}

TEST_F(TwoGroupsInTwoPasses, LfGlobalThatEndsEarlyMayBeOfferedAgain) {
  const ByteSpan first_byte = ByteSpan(stream.bytes()).subspan(extent.sections[0].begin, 1);
  SectionInput section = {BitReader(first_byte), /*id=*/0};
  ASSERT_OK(driver->decoder->DecodeSectionBatch({&section, 1}));
  // Running out of bytes in this section is not an error, and leaves the section open to be
  // offered in full.
  EXPECT_EQ(section.status, SectionStatus::kPartial);
  EXPECT_THAT(driver->Offer({0, 1}), ElementsAre(kDone, kDone));
}

TEST_F(TwoGroupsInTwoPasses, DecodesFromABufferWithEitherPipeline) {
  const ByteSpan bytes = ByteSpan(stream.bytes()).subspan(extent.begin);
  for (const bool whole_frame : {false, true}) {
    const auto decode = [&](ByteSpan input) {
      // The calls share the fixture's state, so the failed decoding of the shortened input must
      // not disturb the one after it.
      return DecodeFrameFromBuffer(driver->state, stream.headers, input, RunnerHandle(),
                                   &driver->output, whole_frame);
    };
    EXPECT_ERROR(decode(bytes.first(bytes.size() - 1)).status());
    // The result is the number of bytes used. The frame is the last thing in the stream, so that
    // is all of them.
    EXPECT_EQ(Must(decode(bytes)), bytes.size());
    EXPECT_TRUE(AreNear(ToDoublePlanes(driver->output.color), ReferenceVarDctPixels(frame), 2e-5));
  }
}

TEST(FrameDecoder, FlushShowsMissingModularGroupsAsZerosAndChangesNothingLater) {
  for (const bool keeps_full_image : {false, true}) {
    // The width of 300 makes groups of 256 and 44 columns, which are sections 3 and 4.
    StreamBuilder stream(300, 10);
    FrameRecipe frame = stream.ModularFrame();
    frame.sample = [](size_t c, size_t x, size_t y) { return Scramble(0, 255, {c, x, y}); };
    if (keeps_full_image)
      frame.transforms = {ModularTransform::Rct(0, 1), ModularTransform::Rct(0, 2)};
    const FrameExtent extent = stream.AddFrame(frame);
    // The expected picture when only the columns before `end` have arrived, with samples of 0 to
    // 255 scaled to the range from 0 to 1.
    const auto left_of = [&](int end) {
      DoublePlanes pictures;
      for (size_t c = 0; c < 3; ++c) {
        pictures.emplace_back(
            300, 10, [&](int x, int y) { return x < end ? frame.sample(c, x, y) / 255.0 : 0; });
      }
      return pictures;
    };

    FrameDriver driver(stream);
    ASSERT_OK(driver.Begin(extent));
    ASSERT_THAT(driver.Offer({0, 1, 2, 3}), SizeIs(4));
    // Section 4 has not been offered, so the columns from 256 on must be zero.
    ASSERT_OK(driver.decoder->Flush());
    EXPECT_TRUE(AreNear(ToDoublePlanes(driver.output.color), left_of(256), 1e-6));
    // Offering the last group after a flush has to work as if there had been none, and the
    // completed picture must be whole.
    ASSERT_THAT(driver.Offer({4}), ElementsAre(kDone));
    ASSERT_OK(driver.decoder->CompleteFrame());
    EXPECT_TRUE(AreNear(ToDoublePlanes(driver.output.color), left_of(300), 1e-6));
  }
}

TEST(FrameDecoder, AnLfFrameThatWasGivenUpCannotBeUsed) {
  // An LF frame of level 1 has an eighth of the width, 263 columns, and so two groups. Section 4
  // is the second of these and is never offered, which leaves the LF frame incomplete.
  StreamBuilder stream(2100, 8);
  FrameRecipe lf_frame = stream.ModularFrame();
  lf_frame.header.frame_type = FrameType::kLf;
  lf_frame.header.lf_level = 1;
  FrameRecipe frame = stream.VarDctFrame();
  frame.header.SetFlag(FrameFlag::kUseLfFrame, true);
  const FrameExtent extents[] = {stream.AddFrame(lf_frame), stream.AddFrame(frame)};

  FrameDriver driver(stream);
  ASSERT_OK(driver.Begin(extents[0]));
  ASSERT_THAT(driver.Offer({0, 1, 2, 3}), SizeIs(4));
  EXPECT_ERROR(driver.Begin(extents[1]));
}

TEST(FrameDecoder, ReportsTheSavedFramesThatEachFrameReads) {
  StreamBuilder stream(16, 16);
  stream.headers.metadata.extra_channels.resize(1);
  std::vector<std::pair<FrameExtent, uint32_t>> frames;
  // In the masks bits 0 to 3 stand for the reference slots, and the LF levels follow from bit 4
  // on, starting with level 1. The frames are decoded in the order they are added, so an LF frame
  // or a patch source must come before its user.
  const auto add = [&](uint32_t mask, FrameType type,
                       const std::function<void(FrameRecipe&)>& change) {
    FrameRecipe frame = stream.VarDctFrame();
    frame.header.frame_type = type;
    frame.header.is_last = false;
    change(frame);
    frames.emplace_back(stream.AddFrame(frame), mask);
  };
  add(0, FrameType::kReferenceOnly, [](FrameRecipe& f) {
    f.header.save_as_reference = 2;
    f.header.save_before_color_transform = true;
  });
  add(0b0100, FrameType::kLf, [](FrameRecipe& f) {
    f.header.lf_level = 2;
    f.patches = {{/*slot=*/2, 0, 0, 1, 1, {{0, 0, {{BlendOp::kAdd}}}}}};
  });
  // An LF frame can itself build on the next higher level, here level 2 and so bit 5.
  add(0b10'0000, FrameType::kLf, [](FrameRecipe& f) {
    f.header.lf_level = 1;
    f.header.SetFlag(FrameFlag::kUseLfFrame, true);
  });
  // Bit 4 is the LF frame of level 1 and bit 3 the source of the extra channel. The colours fill
  // the whole frame without blending, so they add no slot.
  add(0b1'1000, FrameType::kRegular, [](FrameRecipe& f) {
    f.header.SetFlag(FrameFlag::kUseLfFrame, true);
    f.header.extra_channel_blending[0].mode = BlendMode::kAdd;
    f.header.extra_channel_blending[0].source = 3;
  });
  // The frame covers 8x8 of the 16x16 pixels, and the rest must come from saved frames: slot 1 for
  // the colours, and slot 0 for the extra channel, whose source is left as it was.
  add(0b0011, FrameType::kSkipProgressive, [](FrameRecipe& f) {
    f.header.custom_size_or_origin = true;
    f.header.xsize = f.header.ysize = 8;
    f.header.blending.source = 1;
  });

  FrameDriver driver(stream);
  for (const auto& [extent, mask] : frames) {
    ASSERT_OK(driver.DecodeAllSections(extent));
    EXPECT_EQ(driver.decoder->ReferencedSlotMask(), mask);
    ASSERT_OK(driver.decoder->CompleteFrame());
  }
}

TEST(FrameDecoder, RefusesToPatchAnExtraChannelThatIsCoarserThanUpsampledColours) {
  for (const uint32_t extra_upsampling : {2, 4}) {
    StreamBuilder stream(16, 16);
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe source = stream.ModularFrame();
    source.header.frame_type = FrameType::kReferenceOnly;
    // Patches may be taken only from a slot saved this way; without it both streams would be
    // refused, and the test could not tell them apart.
    source.header.save_before_color_transform = true;
    FrameRecipe frame = stream.ModularFrame();
    frame.header.upsampling = 2;
    frame.header.extra_channel_upsampling = {extra_upsampling};
    frame.patches = {{/*slot=*/0, 0, 0, 1, 1, {{0, 0, {{BlendOp::kAdd}, {BlendOp::kAdd}}}}}};
    stream.AddFrame(source);
    stream.AddFrame(frame);
    EXPECT_EQ(DecodeFile(stream.bytes()).ok(), extra_upsampling == 2);
  }
}

// An 8x8 frame that could have come from a JPEG file whose tables hold 2 for luma and 4 for chroma.
class JpegFrame : public testing::Test {
 protected:
  JpegFrame() { Reset(); }

  // Starts from a fresh stream and frame, so that changes made by one case do not reach the next,
  // and neither do the frames that Decode appends.
  void Reset() {
    stream = std::make_unique<StreamBuilder>(8, 8);
    frame = stream->VarDctFrame();
    frame.header.color_transform = ColorTransform::kYCbCr;
    frame.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, true);
    // Correlation factors are fractions of 84, and the two base correlations are zero.
    frame.vardct.chroma_from_luma = {84, 0, 0};
    QuantTableEncoding& table = frame.vardct.tables[0];
    table.mode = QuantEncodingMode::kRaw;
    table.raw_denominator = kJpegQuantDenominator;
    // The values are in the order of the frame's channels, in which luma is the middle one.
    for (const int32_t value : {4, 2, 4})
      table.raw_values.insert(table.raw_values.end(), 64, value);
    num_components = 3;
  }

  // Null on failure.
  std::unique_ptr<JpegReconstructionData> Decode() {
    const FrameExtent extent = stream->AddFrame(frame);
    FrameDriver driver(*stream);
    // Has to be in place before the frame begins, because the decoder fills it through the
    // driver's output. The reference dies with the driver, so the data is moved out on return.
    auto& jpeg = driver.output.jpeg_data =
        std::make_unique<JpegReconstructionData>(DefaultMemoryManager());
    jpeg->quant_tables.resize(4);
    jpeg->components.resize(num_components);
    for (uint32_t i = 0; i < num_components; ++i) jpeg->components[i].quant_table_index = i;
    const bool ok = driver.DecodeAllSections(extent).ok() && driver.decoder->CompleteFrame().ok();
    return ok ? std::move(jpeg) : nullptr;
  }

  std::unique_ptr<StreamBuilder> stream;
  FrameRecipe frame{nullptr};
  uint32_t num_components;
};

TEST_F(JpegFrame, GivesBackTransposedBlocksWithChromaFromLumaAdded) {
  // Entry 1 of the third channel. JPEG order is transposed, so it is expected at index 8 further
  // down, like the coefficient with index 1.
  frame.vardct.tables[0].raw_values[2 * 64 + 1] = 8;
  frame.vardct.x_factor = Always(42);
  frame.vardct.b_factor = Always(-84);
  frame.vardct.lf = [](size_t c, size_t, size_t) { return c == 1 ? 5000 : -7; };
  frame.vardct.coefficient = [](size_t, size_t c, const PlacedVarblock&, size_t i) {
    return i != 1 ? 0 : c == 1 ? 100 : 3;
  };
  const auto jpeg = Decode();
  ASSERT_NE(jpeg, nullptr);

  // Luma comes first among the components, and its LF value of 5000 is clamped to 2047. Luma is
  // added to chroma in proportion to the factor and the ratio of the table values. The first
  // chroma component gets 3 + 100 * 42/84 * 2/4 = 28, the second 3 - 100 * 84/84 * 2/8 = -22.
  const int16_t kDcAndAc[3][2] = {{2047, 100}, {-7, 3 + 100 / 2 * 2 / 4}, {-7, 3 - 100 * 2 / 8}};
  for (size_t i = 0; i < 3; ++i) {
    std::vector<int16_t> expected(64);
    expected[0] = kDcAndAc[i][0];
    expected[8] = kDcAndAc[i][1];
    EXPECT_THAT(Span<int16_t>(jpeg->components[i].coefficients),
                testing::ElementsAreArray(expected))
        << i;
  }
  EXPECT_THAT(jpeg->quant_tables[0].values, Each(2));
  EXPECT_EQ(jpeg->quant_tables[2].values[8], 8);
  // No component refers to the fourth table, which still has to be filled, with a copy of the
  // third.
  EXPECT_EQ(jpeg->quant_tables[3].values, jpeg->quant_tables[2].values);
}

TEST_F(JpegFrame, RefusesFramesThatNoJpegFileGives) {
  // JPEG stores dimensions and table values in at most 16 bits, so 65536 is the first value that
  // does not fit either of them.
  const std::pair<const char*, std::function<void()>> kCases[] = {
      {"Modular", [&] { frame.header.encoding = FrameEncoding::kModular; }},
      {"two components", [&] { num_components = 2; }},
      {"grey with subsampling",
       [&] {
         num_components = 1;
         frame.header.chroma_subsampling.modes = {0, 1, 0};
       }},
      {"too wide",
       [&] {
         frame.header.custom_size_or_origin = true;
         frame.header.xsize = 65536;
         frame.header.ysize = 1;
         frame.vardct.entropy.force_prefix_codes = true;
       }},
      {"default tables", [&] { frame.vardct.tables = {}; }},
      {"another denominator", [&] { frame.vardct.tables[0].raw_denominator = 1.0f / 2048; }},
      {"a table value of 17 bits", [&] { frame.vardct.tables[0].raw_values[5] = 65536; }},
      {"base correlation", [&] { frame.vardct.chroma_from_luma.reset(); }},
      {"another transform", [&] { frame.vardct.kind = Always(TransformKind::kDct4x4); }},
      {"a coefficient of 13 bits", [&] { frame.vardct.coefficient = Always(-4096); }},
  };
  for (const auto& [name, spoil] : kCases) {
    // Undoes the previous change, so that each refusal has a single cause.
    Reset();
    spoil();
    EXPECT_EQ(Decode(), nullptr) << name;
  }
}

}  // namespace
}  // namespace vorn::test
