/*
 * Takes one frame from its input to bytes in a sink. EncodeOneFrame settles the parameters, builds
 * the header and the state, and gives them as one FrameJob to the chunked or the whole-frame
 * writer. It can be entered again from within: the exhaustive search calls it for each trial, and
 * `state.encode_image` gives later steps a way to encode an image as a frame through
 * EncodeImageAsFrame. Parameters must be final before the header is made, because the header, the
 * modular encoder and the choice of path all derive from them.
 */
#include "vorn/encoder/frame/frame_encoder.h"

#include <algorithm>
#include <utility>

#include "vorn/encoder/frame/chunked_frame.h"
#include "vorn/encoder/frame/exhaustive_search.h"
#include "vorn/encoder/frame/frame_header_choices.h"
#include "vorn/encoder/frame/frame_job.h"
#include "vorn/encoder/frame/whole_frame.h"
#include "vorn/encoder/state/pixel_buffer.h"
#include "vorn/frame/frame_toc.h"

namespace vorn {
namespace {

constexpr SpeedTier kExhaustiveTier = SpeedTierOfEffort(11);

// The frame must hold the file's own coefficients, all of them, and nothing may filter them.
void AdaptToJpeg(EncodingParams& params) {
  params.modular_mode = false;
  params.epf = 0;
  params.gabor_smoothing = Override::kOff;
  params.lf_frame_levels = 0;
  // With `already_downsampled` the factor merely enlarges the size in the header and leaves the
  // coefficients alone, so it may stay.
  if (!params.already_downsampled) params.resampling = params.ec_resampling = 1;
}

// An LF frame has no size of its own: it always stands for the whole image.
bool CanHaveLfFrame(const EncodingParams& params, const FrameEncodeInfo& info,
                    const CodestreamHeaders& headers, const FrameInput& input) {
  if (info.frame_type == FrameType::kLf) return true;
  // A crop, a preview or a resampled frame does not match the whole image and so goes without.
  return params.resampling == 1 && !info.is_preview && input.width() == headers.XSize() &&
         input.height() == headers.YSize();
}

Status SettleParams(const FrameEncodeInfo& info, const CodestreamHeaders& headers,
                    const FrameInput& input, EncodingParams& params) {
  // The efforts at either end have encoders of their own, and otherwise mean their neighbours.
  params.speed_tier = std::clamp(params.speed_tier, SpeedTierOfEffort(10), SpeedTierOfEffort(2));
  params.Normalize();
  // Distances between 0 and the minimum are refused rather than rounded either way.
  VORN_REQUIRE(params.distance == 0.0f || params.distance >= kMinDistance);
  // Extra channels are coded no finer than colour: factors of 2 for colour and 1 for extra
  // channels become 2 and 2.
  params.ec_resampling = std::max(params.ec_resampling, params.resampling);

  VORN_REQUIRE(params.lf_frame_levels >= -1);
  if (params.lf_frame_levels == -1 || !CanHaveLfFrame(params, info, headers, input)) {
    params.lf_frame_levels = 0;
  }
  // The cast cannot wrap, since -1 has just been replaced by 0. The sum counts the levels below
  // this frame and its own.
  VORN_REQUIRE(static_cast<uint32_t>(params.lf_frame_levels) + info.lf_level <= kNumLfLevels);

  const bool is_xyb = params.color_transform == ColorTransform::kXyb;
  // The image header says once for all frames whether they are XYB, so a frame cannot choose
  // differently. JPEG coefficients cannot be turned into XYB.
  VORN_REQUIRE(is_xyb == headers.metadata.xyb_encoded);
  VORN_REQUIRE(!is_xyb || input.jpeg_data() == nullptr);
  return Status::Ok();
}

}  // namespace

ValueOrStatus<FrameEffects> EncodeOneFrame(const VornMemoryManager* memory, EncodingParams params,
                                           const FrameEncodeInfo& info,
                                           const CodestreamHeaders& headers,
                                           const FrameInput& input, const VornCmsInterface& cms,
                                           RunnerHandle runner, OutputSink& sink,
                                           EncoderStatsRecord* stats) {
  VORN_REQUIRE(input.width() > 0 && input.height() > 0);
  VORN_REQUIRE(input.num_extra_channels() == headers.metadata.extra_channels.size());
  // Comes before the search and the settling, so that both see the parameters a JPEG forces.
  if (input.jpeg_data() != nullptr) AdaptToJpeg(params);
  if (params.speed_tier == kExhaustiveTier && params.IsLosslessModular()) {
    // Trials already run on the runner's threads, so each gets an empty runner, and null
    // statistics keep them out of the real frame's record. The private sink starts empty, so its
    // position is the frame's size.
    const auto measure = [&](const EncodingParams& candidate) -> ValueOrStatus<uint64_t> {
      OutputSink trial(memory);
      VORN_TRY(EncodeOneFrame(memory, candidate, info, headers, input, cms, RunnerHandle(), trial,
                              nullptr)
                   .status());
      return trial.position();
    };
    VORN_TRY_ASSIGN(params, FindSmallestLosslessParams(params, runner, measure));
  }
  VORN_TRY(SettleParams(info, headers, input, params));

  FrameEncoderState state(memory);
  // The state keeps a pointer, so `headers` must outlive it.
  state.headers = &headers;
  state.params = params;
  state.passes = params.MakePassList();
  state.encode_image = EncodeImageAsFrame;
  VORN_TRY_ASSIGN(FrameHeader header, MakeFrameHeader(headers, params, state.passes, info, input));
  const SectionLayout layout(ComputeFrameSizes(header), header.passes.num_passes);
  // Checked from the header alone, before the costly work on the pixels.
  VORN_REQUIRE(layout.NumSections() <= kMaxTocEntries);

  // Decided once, because the modular encoder is created for the same path that the writer then
  // takes.
  const bool chunked = UseChunkedPath(params, info, input);
  VORN_TRY_ASSIGN(ModularEncoderState modular,
                  ModularEncoderState::Create(memory, header, params, chunked));
  const FrameJob job{info, input, cms, runner, stats, header, state, modular};
  VORN_TRY(chunked ? EncodeFrameChunked(job, sink) : EncodeFrameWhole(job, sink));
  // Read after the writer has run, since EncodeFrameCore sets this flag.
  return FrameEffects{header.HasFlag(FrameFlag::kPatches)};
}

Status EncodeImageAsFrame(const EncodingParams& params, const FrameEncodeInfo& info,
                          const CodestreamHeaders& headers, const ImageWithMetadata& image,
                          const VornCmsInterface& cms, RunnerHandle runner, BitWriter& writer,
                          EncoderStatsRecord* stats) {
  const VornMemoryManager* const memory = writer.memory();
  FrameInput input(memory, static_cast<uint32_t>(image.xsize()),
                   static_cast<uint32_t>(image.ysize()), image.extra_channels.size());
  // Gray images have one colour channel, but just when the frame uses the image's own channels;
  // other frames are given three.
  const bool is_gray = info.uses_image_channels && headers.metadata.color_encoding.IsGray();
  const VornPixelFormat format{is_gray ? 1u : 3u, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 0};
  VORN_TRY_ASSIGN(const PaddedBytes color, WriteImageToPixelBuffer(image.color, format));
  VORN_TRY(input.SetChannel(0, color, format));
  for (size_t i = 0; i < image.extra_channels.size(); ++i) {
    VORN_TRY_ASSIGN(const PaddedBytes extra,
                    WritePlanesToPixelBuffer({&image.extra_channels[i], 1}, format.data_type,
                                             format.endianness));
    // Channel 0 is colour, so extra channel `i` goes in at `i + 1`.
    VORN_TRY(input.SetChannel(i + 1, extra, format));
  }

  // The frame goes to a sink of its own because the chunked path seeks back to fill in its head;
  // the finished bytes are then appended in one piece.
  OutputSink sink(memory);
  VORN_TRY(EncodeOneFrame(memory, params, info, headers, input, cms, runner, sink, stats).status());
  VORN_TRY_ASSIGN(const PaddedBytes bytes, sink.TakeBytes());
  return writer.AppendBytes(bytes);
}

}  // namespace vorn
