// What the encoder wraps around its frames, read by a box walker that knows nothing of the decoder.

#include <brotli/decode.h>
#include <gmock/gmock.h>

#include <string>

#include "support/decode_file.h"
#include "support/encode_image.h"
#include "vorn/base/byte_order.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;

struct Box {
  std::string type;
  Bytes content;
};

// Splits a file into boxes, each a big-endian 32-bit size that counts its own 8-byte header, four
// characters of type, and the content. A malformed size gives an empty list, which the callers'
// expectations then reject.
std::vector<Box> WalkBoxes(const Bytes& file) {
  std::vector<Box> boxes;
  for (size_t at = 0; at < file.size();) {
    // at() throws if fewer than eight bytes are left; stepping back 7 then gives the start of the
    // size.
    const size_t size = LoadBigEndian<uint32_t>(&file.at(at + 7) - 7);
    // This also turns away sizes 0 and 1, which the box format reserves for open-ended and 64-bit
    // boxes.
    if (size < 8 || size > file.size() - at) return {};
    const auto start = file.begin() + at;
    boxes.push_back({{start + 4, start + 8}, {start + 8, start + size}});
    at += size;
  }
  return boxes;
}

// The types after the signature and file type, a part's with its index: "jxlp 0", "jxlp 1 last".
std::vector<std::string> Layout(const Bytes& file) {
  // The literal holds zeros, hence the explicit length of 32: a box of 12 bytes and one of 20. It
  // is split before "ftyp" because the f would otherwise be read as a digit of \x14.
  constexpr char kPreamble[] =
      "\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14"
      "ftypjxl \0\0\0\0jxl ";
  EXPECT_EQ(std::string(file.begin(), file.begin() + 32), std::string(kPreamble, 32));
  std::vector<std::string> layout;
  for (const Box& box : WalkBoxes({file.begin() + 32, file.end()})) {
    layout.push_back(box.type);
    if (box.type != "jxlp") continue;
    // A part starts with a big-endian 32-bit index whose top bit marks the last part. Reading byte
    // 3 alone is enough for indices below 256.
    layout.back() += " " + std::to_string(box.content[3]) + (box.content[0] == 0x80 ? " last" : "");
  }
  return layout;
}

EncodeSettings QuickLossless() {
  EncodeSettings settings;
  settings.lossless = true;
  settings.effort = 2;
  return settings;
}

const Bytes kXmp(3000, 'x');

// Two frames, with a compressed box before them and an empty one between.
void AddScript(VornEncoder* enc) {
  const Picture picture = MakePhoto(270, 9, 3);
  VornEncoderFrameSettings* frame = Configure(enc, picture, QuickLossless());
  // Must come before the first AddBox, which is refused otherwise.
  ASSERT_EQ(VornEncoderUseBoxes(enc), VORN_ENC_SUCCESS);
  ASSERT_EQ(VornEncoderAddBox(enc, "xml ", kXmp.data(), kXmp.size(), VORN_TRUE), VORN_ENC_SUCCESS);
  ASSERT_TRUE(AddPicture(frame, picture));
  ASSERT_EQ(VornEncoderAddBox(enc, "none", nullptr, 0, VORN_FALSE), VORN_ENC_SUCCESS);
  VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_EFFORT, 1);
  ASSERT_TRUE(AddPicture(frame, picture));
  VornEncoderCloseInput(enc);
}

Bytes RunScript(size_t room) {
  const EncoderPtr enc = MakeEncoder();
  AddScript(enc.get());
  return CollectOutput(enc.get(), room).value();
}

TEST(EncoderContainer, BoxesKeepTheOrderInWhichTheyWereAdded) {
  const Bytes file = RunScript(65536);
  EXPECT_THAT(Layout(file), ElementsAre("jxlp 0", "brob", "jxlp 1", "none", "jxlp 2 last"));
  EXPECT_TRUE(DecodeFile(file).ok());

  // Index 3, because WalkBoxes also returns the signature and file type that Layout leaves out.
  const Bytes brob = WalkBoxes(file)[3].content;
  EXPECT_EQ(std::string(brob.begin(), brob.begin() + 4), "xml ");
  Bytes xmp(kXmp.size());
  size_t size = xmp.size();
  // The content is the original type followed by a Brotli stream. The size goes in as the capacity
  // and comes out as the decoded length.
  EXPECT_EQ(BrotliDecoderDecompress(brob.size() - 4, &brob[4], &size, xmp.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(xmp, kXmp);
}

TEST(EncoderContainer, BytesDoNotDependOnHowTheyAreCollected) {
  const Bytes expected = RunScript(65536);
  for (size_t room : {1, 33, 1000}) EXPECT_EQ(RunScript(room), expected) << room;
  for (bool can_seek : {false, true}) {
    for (size_t max_buffer : {3, 5000}) {
      const EncoderPtr enc = MakeEncoder();
      OutputRecorder output(can_seek, max_buffer);
      ASSERT_EQ(VornEncoderSetOutputProcessor(enc.get(), output.Callbacks()), VORN_ENC_SUCCESS);
      AddScript(enc.get());
      // With a processor set, flushing delivers the output, so nothing is collected here.
      ASSERT_EQ(VornEncoderFlushInput(enc.get()), VORN_ENC_SUCCESS);
      EXPECT_EQ(output.bytes(), expected) << can_seek << " " << max_buffer;
      EXPECT_EQ(output.final_position(), expected.size());
    }
  }
}

TEST(EncoderContainer, IsUsedOnlyWhenAskedForOrNeeded) {
  const auto encode = [](VornSampleType type, bool use_container) {
    const Picture picture = MakePhoto(8, 8, 1, type);
    const EncoderPtr enc = MakeEncoder();
    VornEncoderUseContainer(enc.get(), use_container);
    EncodeSettings settings = QuickLossless();
    // An index is requested just where no container is. The 8-bit file must ignore the request,
    // while the 16-bit one, which needs a container for its level, must honour it.
    settings.options = {{VORN_OPTION_FRAME_INDEX_ENTRY, !use_container}};
    EXPECT_TRUE(AddPicture(Configure(enc.get(), picture, settings), picture));
    VornEncoderCloseInput(enc.get());
    return CollectOutput(enc.get()).value();
  };
  const Bytes wrapped = encode(VORN_SAMPLE_UINT8, true);
  EXPECT_THAT(Layout(wrapped), ElementsAre("jxlc"));
  // Not even a frame index makes one.
  EXPECT_EQ(encode(VORN_SAMPLE_UINT8, false), WalkBoxes(wrapped)[2].content);

  const Bytes deep = encode(VORN_SAMPLE_UINT16, false);
  EXPECT_THAT(Layout(deep), ElementsAre("jxll", "jxlc", "jxli"));
  EXPECT_THAT(WalkBoxes(deep)[2].content, ElementsAre(10));
}

TEST(EncoderContainer, TheFrameIndexPointsAtTheIndexedFrames) {
  const Picture picture(4, 4, 1);
  EncodeSettings settings = QuickLossless();
  settings.info = BasicInfoOf(picture, /*xyb=*/false);
  settings.info->have_animation = VORN_TRUE;
  // A tick lasts 2/25 of a second.
  settings.info->animation = {25, 2, 0, VORN_FALSE};
  const EncoderPtr enc = MakeEncoder();
  VornEncoderUseContainer(enc.get(), VORN_TRUE);
  VornEncoderFrameSettings* frame = Configure(enc.get(), picture, settings);
  for (uint32_t i = 0; i < 5; ++i) {
    VornFrameHeader header;
    VornEncoderInitFrameHeader(&header);
    header.duration = 50;
    VornEncoderSetFrameHeader(frame, &header);
    VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_FRAME_INDEX_ENTRY, i == 2);
    ASSERT_TRUE(AddPicture(frame, picture));
  }
  VornEncoderCloseInput(enc.get());
  const std::vector<Box> boxes = WalkBoxes(CollectOutput(enc.get()).value());
  ASSERT_EQ(boxes.size(), 8u);

  // The first part holds the headers and a frame like the second.
  const size_t frame_size = boxes[3].content.size() - 4;
  // The 4 bytes taken off are the part's index. The subtraction relies on the first two frames
  // having equal size, which is why the same picture is added throughout.
  const size_t headers_size = boxes[2].content.size() - 4 - frame_size;
  // Two entries, then the tick as 2 over 25 in 32 bits each. The first entry starts after the
  // headers and covers 2 frames of 50 ticks, 100 in all. The second lies two frames further on and
  // covers 3 frames, 150 ticks, written as the varint 0x96 0x01 (22 + 128). The offsets are
  // expected in one byte, so both must stay below 128.
  EXPECT_THAT(boxes[7].content, ElementsAre(2, 0, 0, 0, 2, 0, 0, 0, 25, headers_size, 100, 2,
                                            2 * frame_size, 0x96, 0x01, 3));
}

}  // namespace
}  // namespace vorn::test
