/*
 * Drives one encoder through a whole file of drawn choices and records what it accepted, for a
 * later comparison with the decoded result. EncodeAsChosen sets up the memory, the threads and the
 * encoder, and EncodeSession then describes the image, sets file options and adds the frames one
 * by one. Each frame collects its accepted settings in a FrameSetup, from which GivePixels draws
 * matching pictures to hand over. A refused basic info, frame or output step ends the session
 * without a file, while most other refusals only leave the record unchanged. The encoder is
 * destroyed before the leak check, and while the session still exists.
 */
#include "encode_session.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "color_choices.h"
#include "encode_choices.h"
#include "support/serial_runner.h"
#include "support/tracking_memory.h"
#include "target.h"
#include "vorn/base/integer_math.h"

namespace vorn::fuzz {
namespace {

using test::Picture;

// This is 256 MiB. Requests beyond it show up as refusals, which EncodeAsChosen checks at the end.
constexpr size_t kMemoryCap = 256 << 20;

bool Ok(VornEncoderStatus status) { return status == VORN_ENC_SUCCESS; }

// What the encoder has accepted for the next frame.
struct FrameSetup {
  VornEncoderFrameSettings* settings;
  size_t xsize;
  size_t ysize;
  // Set when the encoder accepts lossless mode, and cleared again by any accepted option that
  // changes samples.
  bool is_exact = false;
  // Decides whether full intensity in an integer picture follows the image's depth or the width of
  // the sample type.
  bool samples_at_image_depth = false;
  // This and `resampling` come from separate options that may be set in either order, so AddFrame
  // combines them only after the last option.
  bool pre_downsampled = false;
  size_t resampling = 1;
};

// A heap block of the least size that the alignment allows.
std::vector<uint8_t> PadRows(const Picture& picture, uint32_t align) {
  const size_t row_bytes = picture.Stride();
  // An alignment of 0 counts as 1. Rows of 10 bytes aligned to 16 get a stride of 16.
  const size_t stride = DivCeil(row_bytes, std::max(align, 1u)) * std::max(align, 1u);
  // The last row has no padding: three such rows take 2 * 16 + 10 = 42 bytes, so a read of padding
  // after the last row leaves the block. There must be at least one row.
  std::vector<uint8_t> bytes(stride * (picture.ysize - 1) + row_bytes);
  for (size_t y = 0; y < picture.ysize; ++y) {
    std::copy_n(picture.bytes.data() + y * row_bytes, row_bytes, bytes.data() + y * stride);
  }
  return bytes;
}

void TouchDebugImage(void*, const char*, size_t xsize, size_t ysize, const VornColorEncoding*,
                     const uint16_t* pixels) {
  // Reading the last of the 3 * xsize * ysize samples shows that the whole image is there. The
  // volatile access keeps the compiler from dropping a read whose result is unused.
  static_cast<void>(static_cast<const volatile uint16_t*>(pixels)[3 * xsize * ysize - 1] + 0);
}

// Holds everything that has to last from one frame to the next. The encoder is borrowed, and the
// objects that it is given pointers to, such as the statistics and the output recorder, are
// members so that they live as long as the session.
class EncodeSession {
 public:
  EncodeSession(Choices choices, VornEncoder* enc) : choices_(choices), enc_(enc) {}

  // Returns the record of the file, or nothing once a required step fails. The record is moved out
  // at the end, so a session can be run only once.
  std::optional<EncodedFile> Run(size_t output_room) {
    if (!DescribeImage()) return std::nullopt;
    ChooseFileOptions();
    const size_t num_frames = choices_.Among({1, 1, 1, 1, 1, 2, 2, 3});
    for (size_t i = 0; i < num_frames; ++i) {
      if (uses_boxes_ && choices_.Flag()) AddBox();
      const bool is_last = i + 1 == num_frames;
      if (!AddFrame(is_last)) return std::nullopt;
      // The input has to be closed before the last drain, which then can finish the file.
      if (is_last) VornEncoderCloseInput(enc_);
      // Between frames a flag decides whether to drain, so several frames may be queued at once.
      // After the last frame it always happens.
      if ((is_last || choices_.Flag()) && !Drain(output_room)) return std::nullopt;
    }
    if (processor_) file_.bytes = processor_->bytes();
    return std::move(file_);
  }

 private:
  bool DescribeImage() {
    // The record is stored before the encoder has agreed to it, which is harmless because a
    // refusal ends the session.
    VornBasicInfo& info = file_.info = DrawBasicInfo(choices_);
    if (!Ok(VornEncoderSetBasicInfo(enc_, &info))) return false;
    for (size_t index = 0; index < info.num_extra_channels; ++index) DescribeExtraChannel(index);
    DescribeColor();
    return true;
  }

  void DescribeExtraChannel(size_t index) {
    // The entry starts as a plain alpha channel, with the alpha depth of the basic info if it is
    // the first. It is replaced only when the encoder accepts a drawn description, so it stands
    // for what applies without one.
    VornExtraChannelInfo& channel = file_.extra_channels.emplace_back();
    VornEncoderInitExtraChannelInfo(VORN_CHANNEL_ALPHA, &channel);
    if (index == 0 && file_.info.alpha_bits != 0) {
      channel.bits_per_sample = file_.info.alpha_bits;
      channel.exp_bits = file_.info.alpha_exp_bits;
    }
    // Two in three first channels keep that default, while later channels always get a drawn
    // description.
    if (index == 0 && !choices_.OneIn(3)) return;
    const VornExtraChannelInfo drawn = DrawExtraChannelInfo(choices_);
    if (Ok(VornEncoderSetExtraChannelInfo(enc_, index, &drawn))) channel = drawn;
    if (!choices_.OneIn(8)) return;
    const std::string name = DrawName(choices_);
    VornEncoderSetExtraChannelName(enc_, index, name.data(), name.size());
  }

  void DescribeColor() {
    const bool is_gray = file_.info.color_channels == 1;
    const uint32_t way = choices_.Below(8);
    // Way 7 sets no colour at all, ways 5 and 6 try an ICC profile, 3 and 4 a colour encoding, and
    // 0 to 2 go straight to sRGB.
    if (way == 7) return;
    if (way >= 5) {
      std::vector<uint8_t> icc = DrawProfile(choices_);
      // Up to two bytes are overwritten, so the encoder also meets damaged profiles. Only an
      // accepted profile is recorded, with its changes.
      for (uint32_t changes = choices_.Below(3); changes > 0; --changes) {
        const size_t position = choices_.Below(icc.size());
        icc[position] = choices_.Byte();
      }
      if (Ok(VornEncoderSetICCProfile(enc_, icc.data(), icc.size()))) file_.icc = icc;
    } else if (way >= 3) {
      const VornColorEncoding color = DrawColorEncoding(choices_, is_gray);
      VornEncoderSetColorEncoding(enc_, &color);
    }
    // This is refused if one of the above was not.
    VornColorEncoding srgb;
    VornColorEncodingSetToSRGB(&srgb, is_gray);
    VornEncoderSetColorEncoding(enc_, &srgb);
  }

  void ChooseFileOptions() {
    VornEncoderAllowExpertOptions(enc_);
    VornEncoderUseContainer(enc_, choices_.OneIn(4));
    // Boxes are added later only if the encoder has agreed to them here.
    uses_boxes_ = choices_.OneIn(6) && Ok(VornEncoderUseBoxes(enc_));
    if (choices_.OneIn(8)) VornEncoderSetCodestreamLevel(enc_, choices_.Among({10, 5, -1, 7}));
    if (choices_.OneIn(8)) {
      const int64_t factor = choices_.Among({2, 4, 8, 1, 3});
      VornEncoderSetUpsamplingMode(enc_, factor, choices_.RoughInt(-1, 1));
    }
    // With a processor the output goes to the recorder as it is written, and Drain only flushes.
    // It has to be in place before the first frame.
    if (choices_.OneIn(3)) {
      processor_.emplace(/*can_seek=*/choices_.Flag());
      FUZZ_CHECK(Ok(VornEncoderSetOutputProcessor(enc_, processor_->Callbacks())));
    }
  }

  void AddBox() {
    test::DecodedBox box;
    // Box types are four characters long, hence the space after xml.
    box.type = choices_.Among({"Exif", "xml ", "jumb"});
    box.content.resize(choices_.Among({20, 0, 1, 300, 5000}), 'b');
    // Only accepted boxes are recorded, in the order in which they were added.
    if (Ok(VornEncoderAddBox(enc_, box.type.data(), box.content.data(), box.content.size(),
                             /*compress=*/choices_.Flag()))) {
      file_.boxes.push_back(box);
    }
  }

  bool AddFrame(bool is_last) {
    FrameSetup setup = {VornEncoderFrameSettingsCreate(enc_, nullptr), file_.info.xsize,
                        file_.info.ysize};
    if (setup.settings == nullptr) return false;
    // The header goes first because an accepted crop changes the frame size, which the choice of
    // effort then uses.
    if (choices_.OneIn(3)) ChooseFrameHeader(setup);
    ChooseQuality(setup);
    for (uint32_t count = choices_.Among({0, 1, 2, 3, 5, 8}); count > 0; --count) SetOption(setup);
    if (choices_.OneIn(8)) VornEncoderCollectStats(setup.settings, stats_.get());
    if (choices_.OneIn(16)) VornEncoderSetDebugImageCallback(setup.settings, TouchDebugImage, this);
    if (setup.pre_downsampled) {
      // The caller supplies the reduced picture here, with partial pixels rounded up: 9 columns at
      // a factor of 2 become 5.
      setup.xsize = DivCeil(setup.xsize, setup.resampling);
      setup.ysize = DivCeil(setup.ysize, setup.resampling);
    }
    return GivePixels(setup, is_last);
  }

  void ChooseFrameHeader(FrameSetup& setup) {
    const VornFrameHeader header = DrawFrameHeader(choices_, file_.info);
    // The crop size counts only if the header was accepted; otherwise the frame keeps the size of
    // the image.
    if (Ok(VornEncoderSetFrameHeader(setup.settings, &header)) && header.layer.have_crop) {
      setup.xsize = header.layer.xsize;
      setup.ysize = header.layer.ysize;
    }
    for (uint32_t count = choices_.Below(3); count > 0; --count) {
      const VornBlendInfo blend_info = DrawBlendInfo(choices_, file_.info);
      VornEncoderSetExtraChannelBlendInfo(setup.settings, DrawChannelIndex(), &blend_info);
    }
    if (choices_.OneIn(4)) VornEncoderSetFrameName(setup.settings, DrawName(choices_).c_str());
  }

  void ChooseQuality(FrameSetup& setup) {
    const size_t num_channels = file_.info.color_channels + file_.info.num_extra_channels;
    VornEncoderFrameSettingsSetOption(setup.settings, VORN_OPTION_EFFORT,
                                      DrawEffort(choices_, setup.xsize, setup.ysize, num_channels));
    // Both the draw and the encoder must agree, so a refused lossless mode leaves the frame marked
    // as inexact.
    setup.is_exact = !choices_.OneIn(3) && Ok(VornEncoderSetFrameLossless(setup.settings, true));
    if (choices_.Flag()) VornEncoderSetFrameDistance(setup.settings, DrawDistance());
    if (choices_.OneIn(4)) {
      const size_t index = DrawChannelIndex();
      VornEncoderSetExtraChannelDistance(setup.settings, index, DrawDistance());
    }
    const VornBitDepth depth = {static_cast<VornBitDepthType>(choices_.Below(3)), 0, 0};
    setup.samples_at_image_depth = Ok(VornEncoderSetFrameBitDepth(setup.settings, &depth)) &&
                                   depth.type == VORN_BIT_DEPTH_FROM_CODESTREAM;
  }

  // Applies one drawn option. A refused option returns early, so the setup follows only what the
  // encoder took.
  void SetOption(FrameSetup& setup) {
    const OptionValue option = DrawOption(choices_);
    const VornEncoderStatus status =
        option.is_float
            ? VornEncoderFrameSettingsSetFloatOption(setup.settings, option.id, option.float_value)
            : VornEncoderFrameSettingsSetOption(setup.settings, option.id, option.value);
    if (!Ok(status)) return;
    // This is never set back to true, even if a later option undoes the lossy one. Such a frame is
    // just not compared.
    if (IsLossyStep(option)) setup.is_exact = false;
    if (option.id == VORN_OPTION_INPUT_PRE_DOWNSAMPLED) setup.pre_downsampled = option.value == 1;
    if (option.id == VORN_OPTION_RESAMPLING_FACTOR) {
      // Values of -1 and 0 count as a factor of 1, which keeps the division in AddFrame valid.
      setup.resampling = std::max<int64_t>(option.value, 1);
    }
  }

  float DrawDistance() {
    return choices_.Flag() ? choices_.RoughFloat(0, 25)
                           : choices_.Among({0.5f, 0.0f, 0.001f, 0.05f, 2.0f, 25.0f, -1.0f});
  }

  // One past the last is among them.
  size_t DrawChannelIndex() { return choices_.Below(file_.info.num_extra_channels + 1); }

  // Mostly of the sample type that suits `depth`.
  Picture DrawBlankPicture(const FrameSetup& setup, uint32_t num_channels, Depth depth) {
    // Later lines override earlier ones: 24-bit integers move on to 32-bit floats, and only 16
    // bits with 5 exponent bits end as half floats. The suitable type then fills six of the ten
    // entries below, plus the one that it has anyway.
    VornSampleType type = depth.bits <= 8 ? VORN_SAMPLE_UINT8 : VORN_SAMPLE_UINT16;
    if (depth.bits > 16 || depth.exp_bits != 0) type = VORN_SAMPLE_FLOAT32;
    if (depth.bits == 16 && depth.exp_bits == 5) type = VORN_SAMPLE_FLOAT16;
    type = choices_.Among({type, type, type, type, type, type, VORN_SAMPLE_UINT8,
                           VORN_SAMPLE_UINT16, VORN_SAMPLE_FLOAT16, VORN_SAMPLE_FLOAT32});
    Picture picture(setup.xsize, setup.ysize, num_channels, type);
    picture.format.endianness = static_cast<VornEndianness>(choices_.Below(3));
    return picture;
  }

  // Float pictures also get 16 here, but DrawnChannel ignores the value for them.
  static uint32_t FullIntensityBits(const FrameSetup& setup, const Picture& picture, Depth depth) {
    if (setup.samples_at_image_depth) return depth.bits;
    return picture.format.data_type == VORN_SAMPLE_UINT8 ? 8 : 16;
  }

  bool GivePixels(const FrameSetup& setup, bool is_last) {
    const uint32_t num_colors = file_.info.color_channels;
    const Depth depth = {file_.info.bits_per_sample, file_.info.exp_bits};
    // Only a first extra channel that is alpha can share the colour buffer, as its last slot. The
    // record used here reflects the accepted description.
    const bool interleaves_alpha = !file_.extra_channels.empty() &&
                                   file_.extra_channels[0].type == VORN_CHANNEL_ALPHA &&
                                   !choices_.OneIn(4);
    const Pattern pattern(choices_);
    EncodedFile::Frame& frame = file_.frames.emplace_back();
    frame.is_exact = setup.is_exact;

    Picture color = DrawBlankPicture(setup, num_colors + interleaves_alpha, depth);
    const uint32_t color_bits = FullIntensityBits(setup, color, depth);
    for (size_t c = 0; c < num_colors; ++c) {
      frame.color.emplace_back(pattern, c, depth, color_bits, c, color);
    }
    std::vector<Picture> separate;
    for (const VornExtraChannelInfo& channel : file_.extra_channels) {
      // Extra channels continue the numbering of the colours, so each has content of its own
      // within the same pattern.
      const size_t c = num_colors + frame.extra_channels.size();
      const Depth stored = {channel.bits_per_sample, channel.exp_bits};
      if (c == num_colors && interleaves_alpha) {
        frame.extra_channels.emplace_back(pattern, c, stored, color_bits, c, color);
        continue;
      }
      // The reference lasts only until the next picture is added, so it is used at once.
      Picture& picture = separate.emplace_back(DrawBlankPicture(setup, 1, stored));
      frame.extra_channels.emplace_back(pattern, c, stored,
                                        FullIntensityBits(setup, picture, stored), 0, picture);
    }
    return choices_.OneIn(3) ? GiveSource(setup, color, separate, is_last)
                             : GiveBuffers(setup, color, separate);
  }

  bool GiveSource(const FrameSetup& setup, const Picture& color, Span<const Picture> separate,
                  bool is_last) {
    test::PictureSource source(color, separate);
    const bool ok = Ok(VornEncoderAddChunkedFrame(setup.settings, is_last, source.Callbacks()));
    // Every region that the encoder took from the source must have been returned, even if the
    // frame was refused.
    FUZZ_CHECK(source.held_regions() == 0);
    return ok;
  }

  bool GiveBuffers(const FrameSetup& setup, const Picture& color, Span<const Picture> separate) {
    const uint32_t align = choices_.Among({0, 0, 1, 3, 16});
    VornPixelFormat format = color.format;
    format.align = align;
    std::vector<uint8_t> bytes = PadRows(color, align);
    if (choices_.OneIn(32)) SpoilFormat(format, bytes);
    if (!Ok(VornEncoderAddImageFrame(setup.settings, &format, bytes.data(), bytes.size()))) {
      return false;
    }
    // An interleaved alpha has no separate picture, so the first index is then 1, and otherwise 0.
    uint32_t index = file_.extra_channels.size() - separate.size();
    for (const Picture& picture : separate) {
      format = picture.format;
      format.align = align;
      format.num_channels = choices_.Among({1, 0, 4});
      bytes = PadRows(picture, align);
      if (!Ok(VornEncoderSetExtraChannelBuffer(setup.settings, &format, bytes.data(), bytes.size(),
                                               index++))) {
        return false;
      }
    }
    return true;
  }

  void SpoilFormat(VornPixelFormat& format, std::vector<uint8_t>& bytes) {
    // The bytes no longer mean what the format says, so the decoded samples cannot be expected to
    // match.
    file_.frames.back().is_exact = false;
    format.num_channels = choices_.RoughInt(0, 5);
    format.data_type = static_cast<VornSampleType>(choices_.Below(7));
    format.endianness = static_cast<VornEndianness>(choices_.Below(4));
    format.align = choices_.Among({0u, 1u << 31, ~0u});
    // Copying into a new vector, rather than shrinking the old one, makes the heap block end where
    // the data ends, so a read of the dropped byte falls outside it.
    if (!bytes.empty()) bytes = std::vector<uint8_t>(bytes.begin(), bytes.end() - choices_.Flag());
  }

  // Returns false if the encoder fails. Without a processor, the new bytes are appended to those
  // of earlier drains.
  bool Drain(size_t room) {
    if (processor_) return Ok(VornEncoderFlushInput(enc_));
    const std::optional<std::vector<uint8_t>> bytes = test::CollectOutput(enc_, room);
    if (bytes) file_.bytes.insert(file_.bytes.end(), bytes->begin(), bytes->end());
    return bytes.has_value();
  }

  Choices choices_;
  VornEncoder* const enc_;
  const std::unique_ptr<VornEncoderStats, decltype(&VornEncoderStatsDestroy)> stats_{
      VornEncoderStatsCreate(), VornEncoderStatsDestroy};
  std::optional<test::OutputRecorder> processor_;
  bool uses_boxes_ = false;
  EncodedFile file_;
};

}  // namespace

std::optional<EncodedFile> EncodeAsChosen(Choices choices, const EncodeCircumstances& circumstances,
                                          std::optional<size_t> failing_allocation) {
  test::TrackingMemory memory(kMemoryCap);
  memory.SetFill(circumstances.memory_fill);
  // Without a chosen allocation, SIZE_MAX stands for a call that is never reached.
  memory.FailCall(failing_allocation.value_or(SIZE_MAX));
  test::SerialRunner serial(circumstances.num_threads);
  // One thread means an empty handle, so the encoder also runs without any runner.
  const RunnerHandle runner = circumstances.num_threads > 1 ? serial.runner() : RunnerHandle();

  test::EncoderPtr enc = test::MakeEncoder(memory.manager());
  if (enc == nullptr) return std::nullopt;
  FUZZ_CHECK(Ok(VornEncoderSetParallelRunner(enc.get(), runner.run, runner.opaque)));
  EncodeSession session(choices, enc.get());
  std::optional<EncodedFile> file = session.Run(circumstances.output_room);
  // The encoder must go first, since its blocks would otherwise count as leaks. The session is
  // still alive, so the recorder and statistics outlast the encoder.
  enc.reset();
  FUZZ_CHECK(memory.live_blocks() == 0);
  // No image of ours is large enough to need that much.
  FUZZ_CHECK(memory.refusals() <= failing_allocation.has_value());
  return file;
}

}  // namespace vorn::fuzz
