/*
 * Checks the ICC profile coder in two layers: the prediction, which turns a profile into commands
 * and leftover data, and the entropy-coded stream around it. Small helpers build profiles and
 * command streams byte by byte. Restore undoes the prediction alone, while Write and Read pass
 * through both layers. Handmade streams test the reader without the writer, handmade commands test
 * the writer's choices, and round trips cover odd, damaged and very compressible profiles.
 */
#include <gmock/gmock.h>

#include <string>
#include <string_view>

#include "entropy/token_streams.h"
#include "support/random.h"
#include "support/tracking_memory.h"
#include "vorn/entropy/decode/icc_commands.h"
#include "vorn/entropy/decode/icc_stream_reader.h"
#include "vorn/entropy/encode/icc_prediction.h"
#include "vorn/entropy/encode/icc_stream_writer.h"
#include "vorn/entropy/icc_stream_format.h"
#include "vorn/headers/field_coders.h"

namespace vorn::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The left side is taken by value, so that the std::move in Profile lets the growing buffer be
// extended without a copy for each tag.
Bytes operator+(Bytes a, const Bytes& b) {
  for (const uint8_t byte : b) a.push_back(byte);
  return a;
}
Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }
Bytes Zeros(size_t count) { return Bytes(count); }
Bytes Copy(ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

Bytes Number(size_t value) {
  Bytes bytes(4);
  StoreBigEndian(static_cast<uint32_t>(value), bytes.data());
  return bytes;
}

// Seven bits go into each byte, lowest first, with 128 added while more follow. 300 is 44 + 2 *
// 128 and becomes 0xAC 0x02.
Bytes Varint(size_t value) {
  const auto low = static_cast<uint8_t>(value % 128);
  return value < 128 ? Bytes{low} : Bytes{static_cast<uint8_t>(low + 128)} + Varint(value / 128);
}

Bytes Entry(std::string_view name, size_t start, size_t size) {
  return Text(name) + Number(start) + Number(size);
}

// The data has no size of its own: it is whatever follows the commands.
Bytes Stream(size_t profile_size, const Bytes& commands, const Bytes& data) {
  return Varint(profile_size) + Varint(commands.size()) + commands + data;
}

// The header that is predicted from its CMM type and the first letters of its platform.
Bytes Header(size_t size, std::string_view platform = "APPL") {
  return Number(size) + Text("cmm!") + Bytes{4, 0, 0, 0} + Text("mntrRGB XYZ ") + Zeros(12) +
         Text("acsp") + Text(platform) + Zeros(24) + Number(0xF6D6) + Number(0x10000) +
         Number(0xD32D) + Text("cmm!") + Zeros(44);
}
// What prediction leaves of Header: the CMM type at byte 4 and the first letters of the platform
// at byte 40. The second CMM type, at byte 80, is predicted from the first and leaves zeros.
Bytes HeaderResiduals(std::string_view letters = "A") {
  return Zeros(4) + Text("cmm!") + Zeros(32) + Text(letters) + Zeros(88 - letters.size());
}

// Big-endian 16-bit multiples of `step`, two bytes each. Their constant difference is what linear
// prediction at width 2 gets exactly right.
Bytes Ramp(size_t count, size_t step) {
  Bytes bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<uint8_t>(i * step >> 8));
    bytes.push_back(static_cast<uint8_t>(i * step));
  }
  return bytes;
}

Bytes Profile(const std::vector<std::pair<std::string, Bytes>>& tags) {
  // The header takes 128 bytes, the number of tags 4 and each table entry 12. Contents follow
  // without gaps, so with eight tags the first one starts at 228.
  const size_t table_end = 132 + 12 * tags.size();
  Bytes table = Number(tags.size());
  Bytes contents;
  for (const auto& [name, content] : tags) {
    table = std::move(table) + Entry(name, table_end + contents.size(), content.size());
    contents = std::move(contents) + content;
  }
  return Header(table_end + contents.size()) + table + contents;
}

// Something for every command that the writer knows.
Bytes RichProfile() {
  const Bytes xyz = Text("XYZ ") + Zeros(4) + Text("twelve bytes");
  // Number(32) is the offset of the lookup table within the tag. Its 4 * 4 * 4 grid points with 3
  // channels make the 192 samples of the ramp.
  const Bytes lookup = Text("mAB ") + Zeros(4) + Bytes{3, 3, 0, 0} + Zeros(12) + Number(32) +
                       Number(0) + Bytes{4, 4, 4} + Zeros(13) + Bytes{2, 0, 0, 0} + Ramp(192, 300) +
                       Text("curv") + Zeros(4) + Number(50) + Ramp(50, 1111);
  return Profile({{"desc", Text("mluc") + Zeros(4) + Text("an odd length")},
                  {"rXYZ", xyz},
                  {"gXYZ", xyz},
                  {"bXYZ", xyz},
                  {"rTRC", Text("curv") + Zeros(4) + Number(400) + Ramp(400, 163)},
                  {"A2B0", lookup},
                  {"gamt", Text("gbd ") + Zeros(4) + Ramp(21, 7)},
                  {"cprt", Text("text") + Zeros(4) + Text("Public domain, 1.0")}});
}

BitWriter Write(const Bytes& profile) {
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(WriteIccStream(profile, writer, kAnyLayer, nullptr));
  return writer;
}

// Entropy-codes a stream that the writer would not make.
BitWriter WriteStream(const Bytes& stream, uint64_t announced_size, Lz77Method method) {
  Tokens tokens;
  for (size_t i = 0; i < stream.size(); ++i) {
    tokens.emplace_back(IccByteContext(stream.data(), i), stream[i]);
  }
  EncodedStreams encoded(DefaultMemoryManager());
  EXPECT_OK(encoded.writer.WriteWithBudget(kU64MaxBits, [&] {
    // The size is written apart from the tokens, so a test can announce one that the stream does
    // not have.
    WriteU64Field(announced_size, encoded.writer);
    return Status::Ok();
  }));
  EntropyCoderOptions options;
  options.lz77_method = method;
  EXPECT_OK(EncodeStreams({tokens}, kNumIccContexts, options, &encoded));
  // A member of a local object is not moved implicitly on return.
  return std::move(encoded.writer);
}

// Offers the input in pieces of `step` bytes until the reader no longer asks for more.
ValueOrStatus<Bytes> Read(const BitWriter& written, size_t step = SIZE_MAX / 2,
                          const VornMemoryManager* memory = DefaultMemoryManager()) {
  const ByteSpan input = written.Bytes();
  // One IccStreamReader serves all rounds, while each round's BitReader starts again from the
  // first byte of a longer prefix. The default step offers the whole input at once.
  IccStreamReader icc(memory);
  for (size_t size = step;; size += step) {
    BitReader reader(input.first(std::min(size, input.size())));
    PaddedBytes profile;
    Status status = icc.Begin(reader);
    if (status.ok()) status = icc.Continue(reader, &profile);
    // A request for more input is honoured only while there is more; after the last byte it counts
    // as a failure.
    if (status.needs_input() && size < input.size()) continue;
    VORN_TRY(status);
    EXPECT_EQ(reader.BitsConsumed(), written.BitsWritten());
    return Copy(profile);
  }
}

Bytes Restore(const Bytes& stream) {
  return Copy(Must(ReverseIccPrediction(DefaultMemoryManager(), stream)));
}

TEST(IccStream, ByteContextsFollowTheTwoBytesBefore) {
  const struct {
    uint8_t before, previous;
    uint32_t context;
  } kCases[] = {{'a', 'Z', 1}, {'9', ',', 10}, {0, 0, 19},    {15, 1, 20},
                {241, 15, 29}, {240, 241, 38}, {16, 255, 39}, {255, 240, 32}};
  for (const auto& c : kCases) {
    // The two bytes land at positions 127 and 128. Position 129 is judged by both, while position
    // 128 still has context 0.
    const Bytes stream = Zeros(127) + Bytes{c.before, c.previous};
    EXPECT_EQ(IccByteContext(stream.data(), 129), c.context);
    EXPECT_EQ(IccByteContext(stream.data(), 128), 0u);
  }
}

TEST(IccStream, PredictsTheHeaderOfEachPlatform) {
  // Two platforms begin with S, so their second letter has to be sent as well.
  for (const auto& [platform, letters] :
       {std::pair{"APPL", "A"}, {"MSFT", "M"}, {"SGI ", "SG"}, {"SUNW", "SU"}}) {
    const Bytes stream = Stream(128, {}, HeaderResiduals(letters));
    EXPECT_EQ(Restore(stream), Header(128, platform));
    EXPECT_EQ(Copy(Must(PredictIccStream(DefaultMemoryManager(), Header(128, platform)))), stream);
  }
}

TEST(IccStream, EveryCommandMatchesBytesWorkedByHand) {
  // The steps run as one stream, and each may depend on what came before. Nine tags put the first
  // default start at 128 + 9 * 12 = 236. After the colorants the default is 256, counted from rXYZ
  // and not from bXYZ. The quadratic step continues 1, 4, 9 with 3 * (9 - 4) + 1 = 16, and then 3
  // * (16 - 9) + 4 = 25, to which the residual 1 is added.
  const struct {
    Bytes command, data, result;
  } kSteps[] = {
      {{10}, {}, Number(9)},
      {{3}, {}, Entry("rXYZ", 236, 20) + Entry("gXYZ", 256, 20) + Entry("bXYZ", 276, 20)},
      {{2 + 128, 14}, {}, Entry("rTRC", 256, 14) + Entry("gTRC", 256, 14) + Entry("bTRC", 256, 14)},
      {{1 + 64, 0xAC, 0x02}, Text("mine"), Entry("mine", 300, 14)},
      {{16}, {}, Entry("desc", 314, 14)},
      {{20}, {}, Entry("lumi", 328, 20)},
      {{0}, {}, {}},
      {{10}, Text("twelve bytes"), Text("XYZ ") + Zeros(4) + Text("twelve bytes")},
      {{23}, {}, Text("gbd ") + Zeros(4)},
      {{2, 5}, Text("acebd"), Text("abcde")},
      {{3, 8}, Text("aebfcgdh"), Text("abcdefgh")},
      {{1, 3}, {1, 4, 9}, {1, 4, 9}},
      // Bytes, quadratic.
      {{4, 8, 2}, {0, 1}, {16, 26}},
      // 16 bits, linear, with a carry from the low byte.
      {{1, 4}, {0, 0x10, 0, 0x90}, {0, 0x10, 0, 0x90}},
      {{4, 5, 4}, {0, 0, 1, 0}, {1, 0x11, 1, 0x92}},
      // 32 bits, constant: from the four bytes just before, and then from eight bytes back.
      {{4, 3, 4}, {0, 0, 0, 1}, {1, 0x11, 1, 0x93}},
      {{4, 3 + 16, 8, 4}, {0, 0, 0, 0}, {1, 0x11, 1, 0x92}},
  };
  Bytes commands, data, body;
  for (const auto& step : kSteps) {
    commands = commands + step.command;
    data = data + step.data;
    body = body + step.result;
  }
  const size_t size = 128 + body.size();
  const Bytes stream = Stream(size, commands, HeaderResiduals() + data);
  EXPECT_EQ(Restore(stream), Header(size) + body);
  // The same stream also passes through the entropy coder, offered one byte at a time.
  EXPECT_EQ(Must(Read(WriteStream(stream, stream.size(), Lz77Method::kNone), 1)),
            Header(size) + body);
}

// A round trip would also pass if the writer did nothing but insert.
TEST(IccStream, TheWriterChoosesTheCommandsWorkedByHand) {
  // In a tag code, 64 announces an explicit start and 128 an explicit size. desc needs a start
  // because the default is 128 + 8 * 12 = 224, without the 4 bytes of the tag count. rXYZ needs
  // none, as 228 + 21 = 249 is where it begins. rTRC does, since the default after the colorants
  // is 269 and not 309.
  const Bytes table = Bytes{9} +                                           // Eight tags:
                      Bytes{16 + 64 + 128} + Varint(228) + Bytes{21} +     // desc,
                      Bytes{3} +                                           // rXYZ, gXYZ and bXYZ,
                      Bytes{11 + 64 + 128} + Varint(309) + Varint(812) +   // rTRC,
                      Bytes{1 + 128} + Varint(548) + Bytes{1 + 128, 50} +  // two unlisted ones,
                      Bytes{4 + 128, 26, 0};                               // and cprt.
  const Bytes text = {19, 2, 13};
  const Bytes colorants = {10, 10, 10};
  // The prediction covers the 4 bytes of the curve's count as well as its 800 bytes of samples.
  const Bytes curve = Bytes{21, 4, 5} + Varint(804);
  // The prediction starts at the table's header, so it ends 20 bytes short.
  const Bytes lookup = Bytes{1, 32, 4, 5 + 16, 6} + Varint(384) + Bytes{1, 20 + 12, 4, 5, 100};
  const Bytes gamut = {23, 4, 3, 42};
  const Bytes copyright = {18, 1, 18};

  const Bytes profile = RichProfile();
  const Bytes start =
      Stream(profile.size(), table + text + colorants + curve + lookup + gamut + copyright, {});
  const PaddedBytes stream = Must(PredictIccStream(DefaultMemoryManager(), profile));
  // Only the sizes and the commands are compared; the data after them is left to the round trips.
  EXPECT_EQ(Copy(ByteSpan(stream).first(start.size())), start);
}

TEST(IccStream, RefusesMalformedCommands) {
  // Sizes are chosen to fit the rest of the row, so that the named fault stands alone: 144 is the
  // header, a tag count and one entry of 12 bytes, and 136 is the header and 8 bytes. The tag
  // start 0x80 0x80 0x80 0x80 0x10 is 16 * 2^28 = 2^32, one more than 32 bits can hold.
  const struct {
    const char* fault;
    size_t size;
    Bytes commands, data;
  } kCases[] = {
      {"commands after a whole profile", 128, {0}, {}},
      {"unused data", 129, {0, 1, 1}, {1, 2}},
      {"missing data", 130, {0, 1, 2}, {1}},
      {"too short a profile", 131, {0, 1, 2}, {1, 2}},
      {"too long a profile", 129, {0, 1, 2}, {1, 2}},
      {"an unknown tag code", 144, {2, 21}, {}},
      {"an unknown command", 136, {0, 24}, {}},
      {"a tag start beyond 32 bits", 144, {2, 4 + 64, 0x80, 0x80, 0x80, 0x80, 0x10}, {}},
      {"width 3", 129, {0, 4, 2, 1}, {0}},
      {"order 3", 129, {0, 4, 12, 1}, {0}},
      {"a stride below the width", 129, {0, 4, 1 + 16, 1, 1}, {0}},
      {"a stride without history", 129, {0, 4, 16, 32, 1}, {0}},
  };
  for (const auto& c : kCases) {
    const Bytes stream = Stream(c.size, c.commands, HeaderResiduals() + c.data);
    EXPECT_ERROR(ReverseIccPrediction(DefaultMemoryManager(), stream).status()) << c.fault;
  }
}

TEST(IccStream, ProfilesComeBackWholeOrInPieces) {
  std::vector<std::pair<std::string, Bytes>> many_tags;
  for (size_t i = 0; i < 600; ++i) many_tags.emplace_back("tags", Zeros(i % 3));
  // The three curves share the 32 bytes at 168, right after a table of 4 + 3 * 12 bytes.
  const Bytes shared_curves = Header(200) + Number(3) + Entry("rTRC", 168, 32) +
                              Entry("gTRC", 168, 32) + Entry("bTRC", 168, 32) + Ramp(16, 3);
  // The first profile is shorter than a header, and the fourth claims UINT32_MAX tags but has only
  // 8 bytes after the count. Neither may keep the writer from storing it.
  for (const Bytes& profile : {Bytes{7}, Header(128), Header(130) + Bytes{1, 2},
                               Header(140) + Number(UINT32_MAX) + Zeros(8), shared_curves,
                               RichProfile(), Profile(many_tags)}) {
    const BitWriter written = Write(profile);
    EXPECT_EQ(Must(Read(written)), profile);
    EXPECT_EQ(Must(Read(written, 1)), profile);
  }
}

TEST(IccStream, SmoothTablesCostNextToNothing) {
  // Ramps make up 1326 of the 1745 bytes, so a quarter is within reach only if they almost vanish.
  EXPECT_LT(Write(RichProfile()).Bytes().size(), RichProfile().size() / 4);
}

TEST(IccStream, DamagedProfilesComeBackAsTheyAre) {
  const Bytes intact = RichProfile();
  Random random(1);
  for (int round = 0; round < 500; ++round) {
    Bytes profile = intact;
    // The new size is at least 1, so there is a byte left to overwrite.
    if (random.OneIn(3)) profile.resize(1 + random.Below(profile.size()));
    for (int i = 0; i < 12; ++i) {
      // Large shifts leave small numbers, which makes values such as 0 and 1 more common than in
      // plain random bytes.
      profile[random.Below(profile.size())] =
          static_cast<uint8_t>(random.Bits() >> random.Below(64));
    }
    ASSERT_EQ(Restore(Copy(Must(PredictIccStream(DefaultMemoryManager(), profile)))), profile);
  }
}

TEST(IccStream, AProfileThatWouldLookLikeABombIsCompressedLess) {
  const Bytes profile = Profile({{"flat", Zeros(140000)}});
  const Bytes stream = Copy(Must(PredictIccStream(DefaultMemoryManager(), profile)));
  // The reader refuses this profile when its long run of zeros is coded with greedy LZ77, so the
  // writer has to settle for a larger stream that the reader still accepts.
  EXPECT_ERROR(Read(WriteStream(stream, stream.size(), Lz77Method::kGreedy)).status());
  EXPECT_EQ(Must(Read(Write(profile))), profile);
}

TEST(IccStream, AnnouncedSizesAloneAllocateLittle) {
  // The streams really hold at most 36 bytes, whatever they announce. The rows go one beyond 2^28
  // in either size, reach it in both, or claim far more encoded bytes than exist.
  const struct {
    uint64_t encoded_size;
    size_t profile_size;
  } kCases[] = {{(1 << 28) + 1, 1 << 28}, {1 << 28, 1 << 28}, {70000, 1000}, {100, (1 << 28) + 1}};
  for (const auto& c : kCases) {
    TrackingMemory memory;
    const BitWriter written =
        WriteStream(Stream(c.profile_size, {}, Zeros(30)), c.encoded_size, Lz77Method::kNone);
    // Only the reader draws on the tracked memory, so its peak, limited to 512 KiB, does not
    // include the writer's.
    EXPECT_FALSE(Read(written, 1000, memory.manager()).ok());
    EXPECT_LT(memory.peak_bytes(), 1u << 19);
  }
}

}  // namespace
}  // namespace vorn::test
