// What the encoder's public functions accept, refuse and record.

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/decode_file.h"
#include "support/encode_image.h"
#include "support/foreign_profiles.h"
#include "vorn/base/integer_math.h"
#include "vorn/encoder/jpeg/exif_orientation.h"
#include "vorn/headers/color_encoding.h"

namespace vorn::test {
namespace {

constexpr VornEncoderError kMisuse = VORN_ENC_ERR_MISUSE;
constexpr VornEncoderError kUnsupported = VORN_ENC_ERR_UNSUPPORTED;
constexpr VornEncoderError kNone = VORN_ENC_ERR_NONE;
constexpr VornEncoderError kInvalidInput = VORN_ENC_ERR_INVALID_INPUT;

// Built on first use and kept, so callers may hold the reference and its data pointer.
const IccBytes& CmykIcc() {
  static const IccBytes icc = Save(CmykProfile());
  return icc;
}

const IccBytes& GreyIcc() {
  static const IccBytes icc = SrgbColorEncoding(/*is_gray=*/true).icc;
  return icc;
}

// An encoder that knows the size and channels of an RGBA picture, and nothing else yet.
struct Session {
  // The member initialisers have already made the encoder and its frame settings. Only the basic
  // info, the lossless flag and the effort are handed over here; color, alpha and header are
  // merely filled with defaults, for a test to edit and submit itself.
  Session() {
    EXPECT_EQ(VornEncoderSetBasicInfo(enc, &info), VORN_ENC_SUCCESS);
    VornColorEncodingSetToSRGB(&color, VORN_FALSE);
    VornEncoderInitExtraChannelInfo(VORN_CHANNEL_ALPHA, &alpha);
    VornEncoderInitFrameHeader(&header);
    VornEncoderSetFrameLossless(frame, VORN_TRUE);
    VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_EFFORT, 2);
  }

  // Submits info again, after a test has edited it in place.
  VornEncoderStatus SetInfo() { return VornEncoderSetBasicInfo(enc, &info); }
  VornEncoderStatus SetIcc(const IccBytes& icc) {
    return VornEncoderSetICCProfile(enc, icc.data(), icc.size());
  }
  // Types an extra channel as black. A CMYK profile is refused until this has been done, and the
  // channel must already be counted in info.
  VornEncoderStatus DescribeBlack(size_t index) {
    VornExtraChannelInfo black;
    VornEncoderInitExtraChannelInfo(VORN_CHANNEL_BLACK, &black);
    return VornEncoderSetExtraChannelInfo(enc, index, &black);
  }
  // Turns the helper's bool into a status, so that a refusal row can end in it like in any API
  // call.
  VornEncoderStatus Add() { return AddPicture(frame, picture) ? VORN_ENC_SUCCESS : VORN_ENC_ERROR; }
  VornEncoderStatus Process() { return CollectOutput(enc) ? VORN_ENC_SUCCESS : VORN_ENC_ERROR; }

  // Queued and Written return the session so that rows can chain them. They expect success
  // themselves, so a failing preparation is not mistaken for the refusal under test.
  Session& Queued() {
    EXPECT_EQ(Add(), VORN_ENC_SUCCESS);
    return *this;
  }
  // Writes without closing the input: the headers are out, which makes later changes to them late,
  // yet more frames may follow.
  Session& Written() {
    EXPECT_EQ(Queued().Process(), VORN_ENC_SUCCESS);
    return *this;
  }

  // Closes the input first, so that the file is complete; no frame can be added afterwards.
  DecodedFile Decode(const DecodeOptions& options = {}) {
    VornEncoderCloseInput(enc);
    return DecodeFile(CollectOutput(enc).value(), options);
  }

  // The order of these members matters, as they are initialised from top to bottom: info is
  // derived from picture, enc from owner and frame from enc. Destruction runs the other way, so
  // the encoder goes before the recorder whose callbacks it may have been given.
  Picture picture = MakePhoto(6, 4, 4);
  VornBasicInfo info = BasicInfoOf(picture, /*xyb=*/false);
  VornColorEncoding color;
  VornExtraChannelInfo alpha;
  VornFrameHeader header;
  OutputRecorder output{/*can_seek=*/true};
  EncoderPtr owner = MakeEncoder();
  VornEncoder* enc = owner.get();
  VornEncoderFrameSettings* frame = VornEncoderFrameSettingsCreate(enc, nullptr);
};

// The call is a plain function pointer, so a row's lambda cannot capture; whatever it needs is
// reached through the session or has static storage.
struct Refusal {
  const char* what;
  VornEncoderError error;
  VornEncoderStatus (*call)(Session&);
};

void ExpectRefusals(std::initializer_list<Refusal> refusals) {
  for (const Refusal& refusal : refusals) {
    // A new session for each row, so that neither state nor a recorded error carries over to the
    // next. Only the status of the row's last call is checked: the macro joins the statements with
    // the comma operator, which drops the earlier results.
    Session session;
    EXPECT_EQ(refusal.call(session), VORN_ENC_ERROR) << refusal.what;
    // Rows that expect kNone are calls that fail without recording an error.
    EXPECT_EQ(VornEncoderGetError(session.enc), refusal.error) << refusal.what;
  }
}

// A row of the tables below: statements on the session `s`, ending in the call that is refused.
#define REFUSAL(what, error, ...)                       \
  {                                                     \
    what, error, [](Session& s) { return __VA_ARGS__; } \
  }

TEST(EncoderInterface, RefusesInvalidDescriptions) {
  // Static, so that the lambdas can name it without capturing.
  static const uint8_t kGarbage[200] = {1};
  // Where a row has several steps, the earlier ones remove other grounds for refusal. The CMYK
  // profile for grey comes after a black channel has been described, which leaves the colour count
  // as the mismatch. The row beyond level 5 asks for the level first and then for a width of
  // 300000, above the 262144 which that level allows.
  ExpectRefusals({
      REFUSAL("empty", kMisuse, s.info.xsize = 0, s.SetInfo()),
      REFUSAL("25 bits", kMisuse, s.info.bits_per_sample = 25, s.SetInfo()),
      REFUSAL("9 exponent bits", kMisuse, s.info.bits_per_sample = 32, s.info.exp_bits = 9,
              s.SetInfo()),
      REFUSAL("orientation", kMisuse, s.info.orientation = 9, s.SetInfo()),
      REFUSAL("two colours", kMisuse, s.info.color_channels = 2, s.SetInfo()),
      REFUSAL("endless channels", kMisuse, s.info.num_extra_channels = UINT32_MAX, s.SetInfo()),
      REFUSAL("no ticks", kMisuse, s.info.have_animation = 1, s.info.animation = {}, s.SetInfo()),
      REFUSAL("beyond level 5", kMisuse, VornEncoderSetCodestreamLevel(s.enc, 5),
              s.info.xsize = 300000, s.SetInfo()),
      REFUSAL("level 7", kUnsupported, VornEncoderSetCodestreamLevel(s.enc, 7)),
      REFUSAL("no such channel", kMisuse, VornEncoderSetExtraChannelInfo(s.enc, 1, &s.alpha)),
      REFUSAL("grey colour", kMisuse, VornColorEncodingSetToSRGB(&s.color, 1),
              VornEncoderSetColorEncoding(s.enc, &s.color)),
      REFUSAL("second colour", kMisuse, VornEncoderSetColorEncoding(s.enc, &s.color),
              VornEncoderSetColorEncoding(s.enc, &s.color)),
      REFUSAL("empty profile", VORN_ENC_ERR_INVALID_INPUT,
              VornEncoderSetICCProfile(s.enc, kGarbage, 0)),
      REFUSAL("bad profile", VORN_ENC_ERR_INVALID_INPUT,
              VornEncoderSetICCProfile(s.enc, kGarbage, 200)),
      REFUSAL("grey profile", kInvalidInput, s.SetIcc(GreyIcc())),
      REFUSAL("colour profile for grey", kInvalidInput, s.info.color_channels = 1, s.SetInfo(),
              s.SetIcc(SrgbColorEncoding().icc)),
      REFUSAL("CMYK profile without black", kInvalidInput, s.SetIcc(CmykIcc())),
      REFUSAL("CMYK profile for grey", kInvalidInput, s.info.color_channels = 1, s.SetInfo(),
              s.DescribeBlack(0), s.SetIcc(CmykIcc())),
      REFUSAL("bad JPEG", VORN_ENC_ERR_INVALID_INPUT,
              VornEncoderAddJPEGFrame(s.frame, kGarbage, 200)),
      REFUSAL("upsampling by 3", kMisuse, VornEncoderSetUpsamplingMode(s.enc, 3, 0)),
      REFUSAL("upsampling mode", kUnsupported, VornEncoderSetUpsamplingMode(s.enc, 2, 2)),
  });
}

TEST(EncoderInterface, RefusesInvalidFrames) {
  static constexpr VornBitDepth kExplicit = {VORN_BIT_DEPTH_EXPLICIT, 8, 0};
  // Names extra channel 1 as the alpha, while the session's picture has just channel 0.
  static constexpr VornBlendInfo kMissingAlpha = {VORN_BLEND_BLEND, 0, 1, 0};
  // Most rows fail in the setter or on adding the frame. The missing alpha and slot 3 rows show
  // faults that are found later: Queued expects the frame to be accepted, and the refusal comes
  // from Process. The lossless XYB row needs no frame setting of its own, because the session is
  // lossless from the start.
  ExpectRefusals({
      REFUSAL("distance", kMisuse, VornEncoderSetFrameDistance(s.frame, 25.5f)),
      REFUSAL("NaN distance", kMisuse, VornEncoderSetExtraChannelDistance(s.frame, 0, NAN)),
      REFUSAL("long name", kMisuse,
              VornEncoderSetFrameName(s.frame, std::string(1072, 'a').c_str())),
      REFUSAL("blend source", kMisuse, s.header.layer.blend_info.source = 4,
              VornEncoderSetFrameHeader(s.frame, &s.header)),
      REFUSAL("blend alpha", kMisuse,
              VornEncoderSetExtraChannelBlendInfo(s.frame, 0, &kMissingAlpha)),
      REFUSAL("explicit depth", kNone, VornEncoderSetFrameBitDepth(s.frame, &kExplicit)),
      REFUSAL("short buffer", kMisuse, s.picture.bytes.pop_back(), s.Add()),
      REFUSAL("wrapping stride", kMisuse, s.picture.format.align = 0x80000000, s.Add()),
      REFUSAL("grey buffer", kMisuse, s.picture.format.num_channels = 2, s.Add()),
      REFUSAL("sample type", kMisuse, s.picture.format.data_type = VornSampleType(1), s.Add()),
      REFUSAL("lossless XYB", kMisuse, s.info.original_profile = 0, s.SetInfo(), s.Add()),
      REFUSAL("empty crop", VORN_ENC_ERR_INTERNAL, s.header.layer.have_crop = 1,
              VornEncoderSetFrameHeader(s.frame, &s.header), s.Add()),
      REFUSAL("missing alpha", kMisuse, s.picture.format.num_channels = 3, s.Queued().Process()),
      REFUSAL("slot 3", kMisuse, s.header.layer.save_as_reference = 3,
              VornEncoderSetFrameHeader(s.frame, &s.header), s.Queued().Process()),
  });
}

TEST(EncoderInterface, RefusesCallsOutOfOrder) {
  // A queued frame fixes the size and the channels' shifts, a profile fixes the colour count and
  // the black channel it relies on, and written output fixes the headers. Under a CMYK profile
  // even submitting the same info again is refused. In the row about a lost frame the first
  // Process fails and its status is dropped; what counts is that the encoder also refuses the
  // second.
  ExpectRefusals({
      REFUSAL("resize under a frame", kMisuse, ++s.Queued().info.xsize, s.SetInfo()),
      REFUSAL("shift under a frame", kMisuse, s.Queued().alpha.dim_shift = 1,
              VornEncoderSetExtraChannelInfo(s.enc, 0, &s.alpha)),
      REFUSAL("grey under a colour", kMisuse, VornEncoderSetColorEncoding(s.enc, &s.color),
              s.info.color_channels = 1, s.SetInfo()),
      REFUSAL("colour under a grey profile", kMisuse, s.info.color_channels = 1, s.SetInfo(),
              s.SetIcc(GreyIcc()), s.info.color_channels = 3, s.SetInfo()),
      REFUSAL("black retyped under CMYK", kMisuse, s.DescribeBlack(0), s.SetIcc(CmykIcc()),
              VornEncoderSetExtraChannelInfo(s.enc, 0, &s.alpha)),
      REFUSAL("black dropped under CMYK", kMisuse, s.DescribeBlack(0), s.SetIcc(CmykIcc()),
              s.info.num_extra_channels = 0, s.SetInfo()),
      REFUSAL("black made alpha under CMYK", kMisuse, s.DescribeBlack(0), s.SetIcc(CmykIcc()),
              s.SetInfo()),
      REFUSAL("late info", kMisuse, s.Written().SetInfo()),
      REFUSAL("late colour", kMisuse, VornEncoderSetColorEncoding(s.Written().enc, &s.color)),
      REFUSAL("late container", kMisuse, VornEncoderUseContainer(s.Written().enc, 1)),
      REFUSAL("late processor", kMisuse,
              VornEncoderSetOutputProcessor(s.Written().enc, OutputRecorder(true).Callbacks())),
      REFUSAL("flush without processor", kMisuse, VornEncoderFlushInput(s.enc)),
      REFUSAL("output without a frame", kMisuse, VornEncoderCloseInput(s.enc), s.Process()),
      REFUSAL("closing after the last frame", kMisuse, VornEncoderCloseInput(s.Written().enc),
              s.Process()),
      REFUSAL("output of boxes alone", kMisuse, VornEncoderUseBoxes(s.enc),
              VornEncoderAddBox(s.enc, "xml ", nullptr, 0, 0), VornEncoderCloseInput(s.enc),
              s.Process()),
      REFUSAL("flush without a frame", kMisuse,
              VornEncoderSetOutputProcessor(s.enc, s.output.Callbacks()),
              VornEncoderCloseFrames(s.enc), VornEncoderFlushInput(s.enc)),
      REFUSAL("second runner", kMisuse, VornEncoderSetParallelRunner(s.enc, nullptr, nullptr),
              VornEncoderSetParallelRunner(s.enc, nullptr, nullptr)),
      REFUSAL("closed frames", kMisuse, VornEncoderCloseFrames(s.enc), s.Add()),
      REFUSAL("unannounced box", kMisuse, VornEncoderAddBox(s.enc, "Exif", nullptr, 0, 0)),
      REFUSAL("closed boxes", kMisuse, VornEncoderUseBoxes(s.enc), VornEncoderCloseBoxes(s.enc),
              VornEncoderAddBox(s.enc, "Exif", nullptr, 0, 0)),
      REFUSAL("compressed codestream", kMisuse, VornEncoderUseBoxes(s.enc),
              VornEncoderAddBox(s.enc, "jxlc", nullptr, 0, 1)),
      REFUSAL("going on after a lost frame", kMisuse, s.picture.format.num_channels = 3,
              s.Queued().Process(), s.Process()),
  });
}

// The setters leave these to the writer of the headers.
TEST(EncoderInterface, NeverWritesADescriptionThatDecodersRefuse) {
  // Each entry spoils the session's structs without calling the encoder. The loop below submits
  // them, so an entry need not know which setter takes its field.
  void (*const oddities[])(Session&) = {
      [](Session& s) { s.info.intensity_target = -1; },
      [](Session& s) { s.info.intensity_target = 1e-9f; },
      [](Session& s) { s.info.intensity_target = 1e9f; },
      [](Session& s) { s.info.intensity_target = NAN; },
      [](Session& s) { s.info.min_nits = 300; },
      [](Session& s) { s.info.linear_below = -1; },
      [](Session& s) { s.info.relative_to_max_display = 1, s.info.linear_below = 2; },
      [](Session& s) { s.info.bits_per_sample = 16, s.info.exp_bits = 1; },
      [](Session& s) { s.info.have_animation = 1, s.info.animation.tps_denominator = 5000; },
      [](Session& s) { s.alpha.dim_shift = 4; },
      [](Session& s) { s.alpha.dim_shift = 40; },
      [](Session& s) { s.alpha.type = VornExtraChannelType(7); },
      [](Session& s) { s.alpha.type = VornExtraChannelType(15); },
      [](Session& s) { s.alpha.type = VornExtraChannelType(99); },
      [](Session& s) { s.alpha.type = VORN_CHANNEL_BLACK; },
      [](Session& s) { s.alpha.type = VORN_CHANNEL_SPOT_COLOR, s.alpha.spot_color[0] = 1e9f; },
      [](Session& s) { s.color.color_space = VORN_COLOR_SPACE_XYB; },
      [](Session& s) { s.color.color_space = VORN_COLOR_SPACE_UNKNOWN; },
      [](Session& s) { s.color.transfer_function = VORN_TRANSFER_FUNCTION_UNKNOWN; },
      [](Session& s) { s.color.rendering_intent = VornRenderingIntent(9); },
      [](Session& s) { s.color.white_point = VORN_WHITE_POINT_CUSTOM; },
      [](Session& s) {
        s.color.primaries = VORN_PRIMARIES_CUSTOM, s.color.primaries_red_xy[1] = 1e-9;
      },
      [](Session& s) {
        s.color.transfer_function = VORN_TRANSFER_FUNCTION_GAMMA, s.color.gamma = 1e-5;
      },
      [](Session& s) { s.header.layer.crop_x0 = INT32_MIN; },
      [](Session& s) { s.header.layer.crop_y0 = 1 << 29; },
      [](Session& s) {
        // Blending needs an alpha channel, and this turns the only extra channel into depth.
        s.header.layer.blend_info.blend_mode = VORN_BLEND_BLEND, s.alpha.type = VORN_CHANNEL_DEPTH;
      },
  };
  for (const auto& oddity : oddities) {
    for (const bool lossless : {true, false}) {
      Session s;
      oddity(s);
      // Set after the oddity, since lossless coding needs the original profile while the lossy run
      // goes through XYB.
      s.info.original_profile = lossless;
      const Picture extra = MakePhoto(s.picture.xsize, s.picture.ysize, 1);
      // Success is zero, so the chain stops at the first refusal and refused becomes true. The
      // separate buffer comes last because it supplements the frame just added; it gives the extra
      // channel samples whatever type the oddity made it.
      const bool refused = s.SetInfo() || VornEncoderSetExtraChannelInfo(s.enc, 0, &s.alpha) ||
                           VornEncoderSetColorEncoding(s.enc, &s.color) ||
                           VornEncoderSetFrameLossless(s.frame, lossless) ||
                           VornEncoderSetFrameHeader(s.frame, &s.header) || s.Add() ||
                           VornEncoderSetExtraChannelBuffer(
                               s.frame, &extra.format, extra.bytes.data(), extra.bytes.size(), 0);
      VornEncoderCloseInput(s.enc);
      const auto file = refused ? std::nullopt : CollectOutput(s.enc);
      // A refusal by a setter or by the writer passes, and so does a readable file. Only a file
      // that was written and cannot be decoded fails.
      EXPECT_TRUE(!file || DecodeFile(*file).ok())
          << "row " << &oddity - oddities << ", lossless " << lossless;
    }
  }
}

TEST(EncoderInterface, TakesACmykProfileOnceItsBlackChannelIsDescribed) {
  for (const bool lossless : {true, false}) {
    SCOPED_TRACE(lossless ? "lossless" : "lossy");
    Session s;
    // Channel 0 is the alpha interleaved with the colour, channel 1 the black that gets a buffer
    // of its own. The count must be submitted before channel 1 can be described, and the
    // description before the profile.
    s.info.num_extra_channels = 2;
    s.info.original_profile = lossless;
    ASSERT_EQ(s.SetInfo(), VORN_ENC_SUCCESS);
    ASSERT_EQ(s.DescribeBlack(1), VORN_ENC_SUCCESS);
    ASSERT_EQ(s.SetIcc(CmykIcc()), VORN_ENC_SUCCESS);
    // A change that keeps the black channel is taken; one that drops it changes nothing.
    EXPECT_EQ(VornEncoderSetExtraChannelInfo(s.enc, 0, &s.alpha), VORN_ENC_SUCCESS);
    EXPECT_EQ(VornEncoderSetExtraChannelInfo(s.enc, 1, &s.alpha), VORN_ENC_ERROR);

    // The session starts out lossless, so the lossy run has to switch that off.
    VornEncoderSetFrameLossless(s.frame, lossless);
    const Picture black = MakePhoto(s.picture.xsize, s.picture.ysize, 1, VORN_SAMPLE_UINT8, 8, 2);
    ASSERT_EQ(s.Add(), VORN_ENC_SUCCESS);
    ASSERT_EQ(VornEncoderSetExtraChannelBuffer(s.frame, &black.format, black.bytes.data(),
                                               black.bytes.size(), 1),
              VORN_ENC_SUCCESS);
    const DecodedFile decoded = s.Decode(DecodeOptions().Format(4, VORN_SAMPLE_UINT8));
    ASSERT_TRUE(decoded.ok());
    ASSERT_EQ(decoded.extra_channels.size(), 2u);
    // Also shows that the refused call above left the channel's type alone.
    EXPECT_EQ(decoded.extra_channels[1].type, VORN_CHANNEL_BLACK);
    EXPECT_EQ(decoded.original_icc, Bytes(CmykIcc().begin(), CmykIcc().end()));
    // The profile survives in both modes, but samples are comparable byte for byte only without
    // loss.
    if (lossless) {
      EXPECT_EQ(decoded.frames.at(0).extra_channels.at(1).bytes, black.bytes);
    }
  }
}

TEST(EncoderInterface, AGreyImageStaysGreyWhenABoxBringsOutTheHeaders) {
  for (const int effort : {1, 2}) {
    Session s;
    s.picture = MakePhoto(6, 4, 1);
    s.info = BasicInfoOf(s.picture, /*xyb=*/false);
    ASSERT_EQ(s.SetInfo(), VORN_ENC_SUCCESS);
    VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_EFFORT, effort);
    VornEncoderUseBoxes(s.enc);
    VornEncoderAddBox(s.enc, "xml ", nullptr, 0, VORN_FALSE);
    // Collecting before a frame exists brings out the headers along with the box. They are written
    // from the info alone, as no colour has been set, and the grey frame added afterwards has to
    // agree with them. This works because the input is still open; once closed, boxes without a
    // frame are refused.
    Bytes file = CollectOutput(s.enc).value();

    VornEncoderCloseInput(s.Queued().enc);
    const Bytes rest = CollectOutput(s.enc).value();
    // The two collections are consecutive pieces of one file and decode only when joined.
    file.insert(file.end(), rest.begin(), rest.end());
    const DecodedFile decoded = DecodeFile(file, DecodeOptions().Format(0, VORN_SAMPLE_UINT8));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.frames[0].color.bytes, s.picture.bytes);
  }
}

TEST(EncoderInterface, OptionsAcceptExactlyTheirRange) {
  // Options, by number, that share an inclusive range and the error recorded for a value outside
  // it.
  struct Range {
    std::vector<int> ids;
    int64_t min, max;
    VornEncoderError error;
  };
  const Range ranges[] = {
      {{0}, 1, 10, kUnsupported},
      {{1}, 0, 4, kUnsupported},
      {{2, 3}, -1, 8, kMisuse},
      {{4}, 0, 1, kNone},
      {{6, 7, 8, 10, 11, 12, 13, 16, 17, 18, 23, 30, 33, 35, 36, 37}, -1, 1, kMisuse},
      {{9, 26}, -1, 3, kMisuse},
      {{19, 24}, -1, 2, kMisuse},
      {{22}, -1, 70913, kMisuse},
      {{25}, -1, 41, kMisuse},
      {{27}, -1, 15, kMisuse},
      {{29, 32}, -1, 11, kMisuse},
      {{31, 38, 39}, 0, 1, kUnsupported},
      {{34}, -1, 3, kUnsupported},
  };
  for (const Range& range : ranges) {
    for (int id : range.ids) {
      SCOPED_TRACE(id);
      // One session for each option, so that values accepted for one cannot influence the next.
      Session s;
      // Lossless settings refuse some values that the range holds.
      VornEncoderSetFrameLossless(s.frame, VORN_FALSE);
      const auto accepts = [&](int64_t value) {
        return VornEncoderFrameSettingsSetOption(s.frame, VornOptionId(id), value) ==
               VORN_ENC_SUCCESS;
      };
      EXPECT_TRUE(accepts(range.min) && accepts(range.max));
      // The last value is 2^32 + 1, which would become 1 if it were cut to 32 bits. As 1 lies in
      // every range of the table, such a cut would show up as a wrong acceptance.
      EXPECT_FALSE(accepts(range.min - 1) || accepts(range.max + 1) ||
                   accepts((int64_t{1} << 32) + 1));
      // The recorded error comes from the refusals just above, since the two accepted values raise
      // none.
      EXPECT_EQ(VornEncoderGetError(s.enc), range.error);
    }
  }
  // Refusals that a range cannot express: a factor between the valid 2 and 4, options given
  // through the setter of the other number type, NaN, and a negative ISO, which fails without
  // recording an error.
  ExpectRefusals({
      REFUSAL("factor 3", kMisuse,
              VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_RESAMPLING_FACTOR, 3)),
      REFUSAL("float as integer", kUnsupported,
              VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_TREE_SAMPLE_PERCENT, 1)),
      REFUSAL("integer as float", kUnsupported,
              VornEncoderFrameSettingsSetFloatOption(s.frame, VORN_OPTION_EFFORT, 1)),
      REFUSAL(
          "NaN percent", kMisuse,
          VornEncoderFrameSettingsSetFloatOption(s.frame, VORN_OPTION_TREE_SAMPLE_PERCENT, NAN)),
      REFUSAL("negative ISO", kNone,
              VornEncoderFrameSettingsSetFloatOption(s.frame, VORN_OPTION_PHOTON_NOISE_ISO, -1)),
  });
}

TEST(EncoderInterface, TheDescriptionReachesTheDecoder) {
  Session s;
  s.info.orientation = 7;
  s.info.intrinsic_xsize = 60;
  s.info.intrinsic_ysize = 41;
  s.info.min_nits = 0.5f;
  s.info.have_animation = VORN_TRUE;
  // The final value turns timecodes on; without it the frame's timecode would not be stored.
  s.info.animation = {30000, 1001, 3, VORN_TRUE};
  s.color.transfer_function = VORN_TRANSFER_FUNCTION_PQ;
  s.alpha.alpha_associated = VORN_TRUE;
  s.header.duration = 12;
  s.header.timecode = 0x01020304;
  // Success is zero, so any refusal makes the whole expression true. The basic info goes first,
  // because the other calls are checked against it.
  ASSERT_FALSE(s.SetInfo() || VornEncoderSetColorEncoding(s.enc, &s.color) ||
               VornEncoderSetExtraChannelInfo(s.enc, 0, &s.alpha) ||
               VornEncoderSetExtraChannelName(s.enc, 0, "coverage", 5) ||
               VornEncoderSetFrameHeader(s.frame, &s.header) ||
               VornEncoderSetFrameName(s.frame, "first"));
  DecodeOptions options = DecodeOptions().Format(4, VORN_SAMPLE_UINT8);
  // Orientation 7 swaps the axes. Unless the decoder leaves the picture as stored, neither its
  // pixels nor the reported orientation would match the input.
  options.keep_orientation = true;
  const DecodedFile decoded = s.Queued().Decode(options);
  ASSERT_TRUE(decoded.ok());

  // These two fields were not set in the submitted info. The decoder reports 10000 as the peak
  // that goes with PQ, and the associated flag that was given on the alpha channel, so the
  // expected info is adjusted before the comparison.
  s.info.intensity_target = 10000;
  s.info.alpha_associated = VORN_TRUE;
  // Compares the whole struct, including fields this test never touched. Padding would count as
  // well, so a new field has to be initialised on both sides.
  EXPECT_EQ(std::memcmp(&decoded.info, &s.info, sizeof(s.info)), 0);
  EXPECT_EQ(decoded.pixel_encoding.transfer_function, VORN_TRANSFER_FUNCTION_PQ);
  // The name was passed with a length of 5, so "coverage" ends after "cover": the length decides,
  // not the terminator.
  EXPECT_EQ(decoded.extra_channel_names[0], "cover");
  EXPECT_EQ(decoded.frames[0].name, "first");
  EXPECT_EQ(decoded.frames[0].header.duration, 12u);
  EXPECT_EQ(decoded.frames[0].header.timecode, 0x01020304u);
  EXPECT_EQ(decoded.frames[0].color.bytes, s.picture.bytes);
}

TEST(EncoderInterface, AProfileIsStoredExactlyOrDescribed) {
  ColorEncoding color = SrgbColorEncoding();
  ASSERT_TRUE(color.BuildIcc().ok());
  EncodeSettings settings;
  settings.effort = 3;
  settings.icc.assign(color.icc.begin(), color.icc.end());
  // A byte of the creator's name, which a profile made from the description would not have.
  settings.icc[80] ^= 1;
  const Picture picture = MakePhoto(6, 4, 3);
  for (const bool lossless : {true, false}) {
    settings.lossless = lossless;
    const DecodedFile decoded = DecodeFile(EncodeImage(picture, settings).bytes);
    ASSERT_TRUE(decoded.ok());
    // Lossless coding has to return the altered profile byte for byte. Lossy coding keeps a
    // description of the colours, from which the changed byte cannot be recovered, so there the
    // profiles must differ.
    EXPECT_EQ(decoded.original_icc == settings.icc, lossless);
  }
  // A colour profile does not fit a grey picture, whichever mode is used.
  EXPECT_EQ(EncodeImage(MakePhoto(6, 4, 1), settings).error, VORN_ENC_ERR_INVALID_INPUT);
}

TEST(EncoderInterface, TheRequiredLevelChangesAtEachLimit) {
  // The first row sits on all the limits of level 5 at once: 2^18 wide, 2^28 pixels, 12 bits and 4
  // extra channels. The next four exceed one limit each and need level 10. The row with 2^30 by
  // 2^10 and 256 channels reaches the limits of level 10, and the last two pass its area and its
  // channel count. A level of -1 stands for an info that is refused.
  const struct {
    uint32_t xsize, ysize, bits, extra_channels;
    int level;
  } cases[] = {{1 << 18, 1 << 10, 12, 4, 5},
               {(1 << 18) + 1, 1, 8, 0, 10},
               {1 << 18, 1025, 8, 0, 10},
               {1, 1, 13, 0, 10},
               {1, 1, 8, 5, 10},
               {1 << 30, 1 << 10, 8, 256, 10},
               {1 << 30, 1025, 8, 0, -1},
               {1, 1, 8, 257, -1}};
  for (const auto& c : cases) {
    Session s;
    s.info.xsize = c.xsize;
    s.info.ysize = c.ysize;
    s.info.bits_per_sample = c.bits;
    s.info.num_extra_channels = c.extra_channels;
    const bool accepted = s.SetInfo() == VORN_ENC_SUCCESS;
    // The level is asked for only after acceptance, as a refused info would leave the session's
    // earlier one in place.
    EXPECT_EQ(accepted ? VornEncoderGetRequiredCodestreamLevel(s.enc) : -1, c.level) << &c - cases;
  }
}

TEST(EncoderInterface, FloatsWithoutAColourAreLinear) {
  for (VornSampleType type : {VORN_SAMPLE_UINT16, VORN_SAMPLE_FLOAT16}) {
    Session s;
    // Only the samples change type; no colour encoding is ever submitted, so the encoder has to
    // pick the transfer function from the buffer's type.
    s.picture = Picture(6, 4, 4, type);
    EXPECT_EQ(
        s.Queued().Decode().pixel_encoding.transfer_function,
        type == VORN_SAMPLE_FLOAT16 ? VORN_TRANSFER_FUNCTION_LINEAR : VORN_TRANSFER_FUNCTION_SRGB);
  }
}

TEST(EncoderInterface, NearestNeighbourUpsamplingRepeatsPixels) {
  for (uint32_t factor : {2, 4, 8}) {
    Session s;
    // Only the declared size grows. The buffer stays at 6 x 4 and is announced as already
    // downsampled, so with a factor of 2 the file describes 12 x 8 pixels.
    s.info.xsize *= factor;
    s.info.ysize *= factor;
    // Exact coding, without the lossless settings that would refuse the factor.
    ASSERT_FALSE(
        s.SetInfo() || VornEncoderSetFrameLossless(s.frame, VORN_FALSE) ||
        VornEncoderSetFrameDistance(s.frame, 0) ||
        VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_MODULAR_MODE, 1) ||
        VornEncoderSetUpsamplingMode(s.enc, factor, 0) ||
        VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_RESAMPLING_FACTOR, factor) ||
        VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_INPUT_PRE_DOWNSAMPLED, 1));
    const DecodedFile decoded = s.Queued().Decode(DecodeOptions().Format(4, VORN_SAMPLE_UINT8));
    ASSERT_TRUE(decoded.ok());
    for (size_t y = 0; y < s.info.ysize; ++y) {
      for (size_t x = 0; x < s.info.xsize; ++x) {
        // Integer division finds the source pixel: with a factor of 4, columns 4 to 7 all repeat
        // source column 1.
        ASSERT_EQ(decoded.frames[0].color.At(x, y, 1), s.picture.Get(x / factor, y / factor, 1));
      }
    }
  }
}

TEST(EncoderInterface, ResetStartsAfreshButKeepsTheErrorAndExpertOptions) {
  Session s;
  VornEncoderAllowExpertOptions(s.enc);
  VornEncoderUseContainer(s.enc, VORN_TRUE);
  // Leaves the encoder with written headers, a pending frame and a recorded misuse, so the reset
  // has something of each kind to clear or keep.
  ASSERT_EQ(s.Written().Queued().SetInfo(), VORN_ENC_ERROR);
  VornEncoderReset(s.enc);
  EXPECT_EQ(VornEncoderGetError(s.enc), kMisuse);

  // The new settings start from the defaults, without the session's lossless flag and effort.
  s.frame = VornEncoderFrameSettingsCreate(s.enc, nullptr);
  // Effort 11 is outside the normal range of 1 to 10, so its acceptance proves that the expert
  // permission outlived the reset. The next line returns to a fast effort for the actual encoding.
  EXPECT_EQ(VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_EFFORT, 11), VORN_ENC_SUCCESS);
  VornEncoderFrameSettingsSetOption(s.frame, VORN_OPTION_EFFORT, 2);
  ASSERT_EQ(s.SetInfo(), VORN_ENC_SUCCESS);
  const DecodedFile decoded = s.Queued().Decode();
  // The container was requested before the reset, so a bare codestream shows that the request is
  // gone.
  EXPECT_TRUE(decoded.ok() && !decoded.info.in_container);
}

TEST(EncoderInterface, StatisticsAccountForTheFileAndItsBlocks) {
  EncodeSettings settings;
  settings.effort = 3;
  // The caller owns the statistics: the encoder only fills them, and they are destroyed at the end
  // of the test.
  settings.stats = VornEncoderStatsCreate();
  const size_t size = EncodeImage(MakePhoto(64, 48, 3), settings).bytes.size();
  VornEncoderStats* twice = VornEncoderStatsCreate();
  // Merging adds, so doing it twice into an empty object must double each counter.
  VornEncoderStatsMerge(twice, settings.stats);
  VornEncoderStatsMerge(twice, settings.stats);

  size_t bits = 0;
  for (int key = 0; key <= VORN_STAT_BITS_MODULAR_PASS_GROUPS; ++key) {
    bits += VornEncoderStatsGet(twice, VornEncoderStatsKey(key));
  }
  // The keys summed above split the file among its parts, so together they account for all its
  // bits, here counted twice.
  EXPECT_EQ(bits, 2 * 8 * size);
  // 64 x 48 pixels make 8 by 6 blocks, and the merge doubles them.
  EXPECT_EQ(VornEncoderStatsGet(twice, VORN_STAT_BLOCKS_8X8), 2u * 8 * 6);
  EXPECT_EQ(VornEncoderStatsGet(twice, VornEncoderStatsKey(26)), 0u);
  VornEncoderStatsDestroy(twice);
  VornEncoderStatsDestroy(settings.stats);
}

using StatsPtr = std::unique_ptr<VornEncoderStats, decltype(&VornEncoderStatsDestroy)>;

// The deleter is a function pointer, which a unique_ptr cannot supply by default, so it is passed
// along here.
StatsPtr MakeStats() { return {VornEncoderStatsCreate(), VornEncoderStatsDestroy}; }

size_t Stat(const StatsPtr& stats, int key) {
  return VornEncoderStatsGet(stats.get(), VornEncoderStatsKey(key));
}

// The sum over the keys that count bits, which the tests hold against 8 times the file's size; a
// bit left out or counted twice would break the equality.
size_t BitsCounted(const StatsPtr& stats) {
  size_t bits = 0;
  for (int key = 0; key <= VORN_STAT_BITS_MODULAR_PASS_GROUPS; ++key) bits += Stat(stats, key);
  return bits;
}

// The pictures as the frames of one file, with the statistics of them all.
Bytes EncodeFrames(const std::vector<Picture>& pictures, EncodeSettings settings,
                   const StatsPtr& stats) {
  settings.stats = stats.get();
  const EncoderPtr enc = MakeEncoder();
  // The first picture sets the size and format for the whole file, so the others must match it.
  VornEncoderFrameSettings* const frame = Configure(enc.get(), pictures.at(0), settings);
  EXPECT_NE(frame, nullptr);
  for (const Picture& picture : pictures) EXPECT_TRUE(AddPicture(frame, picture, settings));
  VornEncoderCloseInput(enc.get());
  // A failed collection gives an empty file instead of an exception.
  return CollectOutput(enc.get()).value_or(Bytes());
}

TEST(EncoderInterface, StatisticsKeepNothingUnderTheUnusedKey) {
  static_assert(VORN_STAT_UNUSED_25 == 25);
  EncodeSettings settings;
  settings.effort = 8;  // Which compares against the perceptual metric.
  const StatsPtr stats = MakeStats();
  EncodeFrames({MakePhoto(24, 16, 3)}, settings, stats);
  // The sum guards against an empty success: it shows that blocks were counted at all, so the zero
  // under the unused key means something.
  size_t blocks = 0;
  for (int key = VORN_STAT_BLOCKS_SMALL; key < VORN_STAT_UNUSED_25; ++key) {
    blocks += Stat(stats, key);
  }
  EXPECT_GT(blocks, 0u);
  EXPECT_EQ(Stat(stats, VORN_STAT_UNUSED_25), 0u);
}

// From effort 3 down every block is 8 x 8, so the count follows from the size.
TEST(EncoderInterface, StatisticsCountTheBlocksOfEveryRegion) {
  constexpr size_t kWidth = 4100, kHeight = 12;  // Three regions side by side.
  const Picture picture = MakePhoto(kWidth, kHeight, 3);
  // Coding the frame whole or in regions must give the same counts, so that no region is missed or
  // merged twice.
  for (const int streaming : {0, 1}) {
    SCOPED_TRACE(streaming);
    EncodeSettings settings;
    settings.effort = 3;
    settings.options = {{VORN_OPTION_STREAMING, streaming}};
    const StatsPtr stats = MakeStats();
    const Bytes file = EncodeFrames({picture}, settings, stats);
    // Partial blocks count as whole ones: 4100 / 8 rounds up to 513 and 12 / 8 to 2, which makes
    // 1026.
    EXPECT_EQ(Stat(stats, VORN_STAT_BLOCKS_8X8), DivCeil(kWidth, 8) * DivCeil(kHeight, 8));
    EXPECT_EQ(BitsCounted(stats), 8 * file.size());
  }
}

TEST(EncoderInterface, StatisticsAddUpTheFrames) {
  const Picture first = MakePhoto(64, 48, 3, VORN_SAMPLE_UINT8, 8, 1);
  const Picture second = MakePhoto(64, 48, 3, VORN_SAMPLE_UINT8, 8, 2);
  for (const int effort : {3, 7}) {
    SCOPED_TRACE(effort);
    EncodeSettings settings;
    settings.effort = effort;
    const StatsPtr both = MakeStats(), first_alone = MakeStats(), second_alone = MakeStats();
    const Bytes file = EncodeFrames({first, second}, settings, both);
    EncodeFrames({first}, settings, first_alone);
    EncodeFrames({second}, settings, second_alone);
    EXPECT_EQ(BitsCounted(both), 8 * file.size());
    // At effort 3 the count is known, 48 blocks a frame. At effort 7 other block sizes may be
    // chosen, so only the addition below can be checked.
    if (effort == 3) {
      EXPECT_EQ(Stat(both, VORN_STAT_BLOCKS_8X8), 2u * 8 * 6);
    }
    // Just the block counters are added up this way. The bit counters would not match, since each
    // file of one frame carries headers of its own.
    for (int key = VORN_STAT_BLOCKS_SMALL; key <= VORN_STAT_UNUSED_25; ++key) {
      EXPECT_EQ(Stat(both, key), Stat(first_alone, key) + Stat(second_alone, key)) << key;
    }
  }
}

// Storing groups from the centre outward changes nothing but the table of contents.
TEST(EncoderInterface, StatisticsCountTheGroupOrderWithTheTableOfContents) {
  const Picture picture = MakePhoto(600, 300, 3);
  EncodeSettings settings;
  settings.effort = 3;
  const StatsPtr in_order = MakeStats(), from_centre = MakeStats();
  settings.options = {{VORN_OPTION_CENTER_FIRST_GROUP_ORDER, 0}};
  const Bytes plain = EncodeFrames({picture}, settings, in_order);
  settings.options = {{VORN_OPTION_CENTER_FIRST_GROUP_ORDER, 1}};
  const Bytes permuted = EncodeFrames({picture}, settings, from_centre);
  // Makes sure that the order was really stored, and keeps the unsigned differences below from
  // wrapping.
  ASSERT_GT(permuted.size(), plain.size());
  EXPECT_EQ(Stat(from_centre, VORN_STAT_BITS_TOC) - Stat(in_order, VORN_STAT_BITS_TOC),
            8 * (permuted.size() - plain.size()));
  // The groups themselves hold the same bits in another order, so no other counter may move.
  for (int key = 0; key <= VORN_STAT_BITS_MODULAR_PASS_GROUPS; ++key) {
    if (key != VORN_STAT_BITS_TOC) {
      EXPECT_EQ(Stat(from_centre, key), Stat(in_order, key)) << key;
    }
  }
}

TEST(EncoderInterface, QualityMapsToDistance) {
  EXPECT_EQ(VornEncoderDistanceFromQuality(100), 0);
  EXPECT_FLOAT_EQ(VornEncoderDistanceFromQuality(90), 1);
  // Probes just under 30, where the distance should still be close to 6.4.
  EXPECT_NEAR(VornEncoderDistanceFromQuality(29.999f), 6.4, 1e-3);
  EXPECT_EQ(VornEncoderDistanceFromQuality(0), 25);
}

TEST(ExifOrientation, IsReadOnlyFromAWellFormedEntry) {
  // Eight bytes of header with the directory's offset, two for the number of entries, and one
  // entry of twelve: tag 0x0112, type 3, count 1 and the value. Nothing follows the entry.
  const Bytes little = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0};
  // The same in big-endian order. The 16-bit value fills the first half of its four-byte field, so
  // the 8 comes before the two unused bytes.
  const Bytes big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0};
  EXPECT_EQ(ReadExifOrientation(little), 6u);
  EXPECT_EQ(ReadExifOrientation(big), 8u);
  // Every shorter prefix, from empty to one byte missing, has to be refused without reading past
  // its end.
  for (size_t size = 0; size < little.size(); ++size) {
    EXPECT_FALSE(ReadExifOrientation(Bytes(little.begin(), little.begin() + size)));
  }
  // The directory's offset, the entry's type, its count and its value.
  for (size_t at : {7, 12, 14, 18}) {
    Bytes damaged = little;
    // At 7 this hits the top byte of the offset, giving 0xFF000008, far outside the buffer. At 18
    // it makes the orientation 255, while valid ones end at 8.
    damaged[at] = 0xFF;
    EXPECT_FALSE(ReadExifOrientation(damaged)) << at;
  }
}

}  // namespace
}  // namespace vorn::test
