/*
 * Loads a region of the input with a border of neighbouring pixels, then takes it through colour
 * conversion, replacement of invisible colour, padding to whole blocks and downsampling, all on
 * the planes of one PreparedFrame. The matrix scales and the noise table are settled between
 * padding and downsampling, because they are derived from full-resolution pixels. Input with JPEG
 * data skips the steps that change colour, and only its extra channels may be resampled. What
 * holds for the whole frame goes into the header and state that the job refers to.
 */
#include "vorn/encoder/frame/frame_preparation.h"

#include <algorithm>
#include <optional>

#include "vorn/analysis/noise_estimate.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/frame/invisible_color.h"
#include "vorn/encoder/frame/matrix_scales.h"
#include "vorn/encoder/frame/plane_loading.h"
#include "vorn/vardct_enc/halving.h"
#include "vorn/vardct_enc/xyb_conversion.h"

namespace vorn {
namespace {

// Filters at the edge of a region look into its neighbours.
Rect WithBorder(const Rect& region, const FrameInput& input) {
  // The minimum keeps the unsigned subtraction from wrapping: a region at x0 = 0 gets no left
  // border. The right and bottom borders may run past the input, so the clipping cuts them.
  const size_t left = std::min(region.x0, kBlockDim);
  const size_t top = std::min(region.y0, kBlockDim);
  return Rect{region.x0 - left, region.y0 - top, left + region.xsize + kBlockDim,
              top + region.ysize + kBlockDim}
      .ClippedTo(input.width(), input.height());
}

Status ConvertColor(const FrameJob& job, PreparedFrame& frame) {
  if (job.header.color_transform != ColorTransform::kXyb || !job.info.uses_image_channels) {
    return Status::Ok();
  }
  FloatImage& color = frame.planes.color;
  // Speed tiers fall as effort rises, so the reference is made at effort 8 and above. It has to be
  // allocated before the conversion, which receives it next to the colour planes that it converts
  // in place.
  const bool needs_reference = !job.header.IsModular() &&
                               job.params().speed_tier <= SpeedTierOfEffort(8) &&
                               !job.state.streaming_region;
  if (needs_reference) {
    VORN_TRY_ASSIGN(frame.linear, FloatImage::Create(color.memory(), color.xsize(), color.ysize()));
  }
  const ImageMetadata& metadata = job.metadata();
  const std::optional<size_t> black = metadata.FindExtraChannel(ExtraChannelType::kBlack);
  return ConvertToXyb(metadata.color_encoding, metadata.IntensityTarget(),
                      black ? &frame.planes.extra_channels[*black] : nullptr, job.runner, &color,
                      job.cms, needs_reference ? &frame.linear : nullptr);
}

void SimplifyInvisiblePixels(const FrameJob& job, PreparedFrame& frame) {
  const EncodingParams& params = job.params();
  const bool lossless = params.IsLosslessModular();
  const std::optional<size_t> alpha = job.metadata().FindExtraChannel(ExtraChannelType::kAlpha);
  // Without an override, lossless coding keeps invisible colour and lossy coding replaces it.
  if (!alpha || job.metadata().extra_channels[*alpha].alpha_associated ||
      job.header.frame_type != FrameType::kRegular ||
      ApplyOverride(params.keep_invisible, lossless) || params.resampling != params.ec_resampling ||
      params.no_perceptual_tuning) {
    return;
  }
  const FloatPlane& alpha_plane = frame.planes.extra_channels[*alpha];
  ReplaceInvisibleColor(frame.planes.color, alpha_plane, lossless);
  // The reference gets the same replacement, or the encoder would later compare against colours
  // that it was not given to code.
  if (!frame.linear.empty()) ReplaceInvisibleColor(frame.linear, alpha_plane, lossless);
}

// Just above distance 1 little of the original noise is lost, so little is added.
float NoiseStrength(float distance) {
  const float ramp = (distance - 1.0f) / 0.6f;
  // Distance 1.3 gives a ramp of 0.5 and a strength of 0.625. Below 1, and from about 1.6 on, the
  // strength is 1.
  return ramp >= 0.0f && ramp < 1.0f ? 0.25f + 0.75f * ramp : 1.0f;
}

Status SetupFrameNoise(const FrameJob& job, const FloatImage& color) {
  const EncodingParams& params = job.params();
  NoiseIntensityTable& table = job.state.noise;
  // Photon noise wins over a manual table, and both win over an estimate. The size is that of the
  // whole frame, even when only a region is loaded. A region without either setting keeps the
  // table that the state already holds.
  if (params.photon_noise_iso > 0.0f) {
    const FrameSizes whole = ComputeFrameSizes(job.header);
    table = NoiseTableFromPhotonNoise(whole.xsize, whole.ysize, params.photon_noise_iso);
  } else if (params.manual_noise) {
    table = *params.manual_noise;
  } else if (!color.empty() && !job.state.streaming_region) {
    VORN_TRY_ASSIGN(table, EstimateNoiseFromImage(color, NoiseStrength(params.distance)));
  }
  // The flag comes in as a request and leaves as the result: a table without noise clears it, and
  // then no table is written.
  job.header.SetFlag(FrameFlag::kNoise, HasNoise(table));
  return Status::Ok();
}

Status ResampleForEncoding(const FrameJob& job, FloatImage& color) {
  const FrameHeader& header = job.header;
  if (header.upsampling == 1 || job.params().already_downsampled) return Status::Ok();
  if (header.IsModular() || header.upsampling != 2) {
    VORN_TRY_ASSIGN(color, DownsampleThreePlaneImage(color, header.upsampling));
  } else {
    VORN_TRY(job.params().speed_tier > SpeedTierOfEffort(7) ? HalveImageSimple(&color)
                                                            : HalveImageRefined(&color));
  }
  // Shrinking undoes the earlier padding: three blocks halve to one and a half, which VarDCT needs
  // filled up to two.
  return header.IsModular() ? Status::Ok() : PadThreePlaneImageToBlocks(&color, kBlockDim);
}

Status ResampleExtraChannels(const FrameJob& job, std::vector<FloatPlane>& planes) {
  // Input that was downsampled beforehand has already lost the frame's factor, so an extra channel
  // with factor 4 in a frame with factor 2 is still halved. The division may give 0, for factor 1
  // in such a frame, and the channel is then left alone.
  const uint32_t done = job.params().already_downsampled ? job.header.upsampling : 1;
  for (size_t i = 0; i < planes.size(); ++i) {
    const uint32_t factor = job.header.extra_channel_upsampling[i] / done;
    if (factor <= 1) continue;
    VORN_TRY_ASSIGN(planes[i], DownsamplePlane(planes[i], factor));
  }
  return Status::Ok();
}

}  // namespace

ValueOrStatus<PreparedFrame> PrepareFramePixels(const FrameJob& job, const Rect& region) {
  VORN_REQUIRE(region.FitsIn(job.input.width(), job.input.height()));
  const Rect loaded = WithBorder(region, job.input);
  PreparedFrame frame;
  FramePlanes& planes = frame.planes;
  VORN_TRY_ASSIGN(planes, LoadFramePlanes(job.state.memory, job.input, loaded, job.info,
                                          job.metadata(), job.runner));
  // The border is part of the planes, so these offsets tell where the region proper begins in
  // them.
  planes.x0 = region.x0 - loaded.x0;
  planes.y0 = region.y0 - loaded.y0;

  const bool has_pixels = job.input.jpeg_data() == nullptr;
  if (has_pixels) {
    VORN_TRY(ConvertColor(job, frame));
    SimplifyInvisiblePixels(job, frame);
    VORN_TRY(PadThreePlaneImageToBlocks(&planes.color, kBlockDim));
  }
  if (job.state.writes_global_sections) {
    // Other headers have no room for the scales.
    if (!job.header.IsModular() && job.header.color_transform == ColorTransform::kXyb) {
      // The rounded size may reach past the region's last pixel, which is why the colour planes
      // are padded before this point.
      const Rect blocks{planes.x0, planes.y0, RoundUpTo(region.xsize, kBlockDim),
                        RoundUpTo(region.ysize, kBlockDim)};
      ChooseQuantMatrixScales(job.params(), planes.color, blocks, job.header);
    }
    if (job.header.HasFlag(FrameFlag::kNoise)) VORN_TRY(SetupFrameNoise(job, planes.color));
  }
  if (has_pixels) VORN_TRY(ResampleForEncoding(job, planes.color));
  VORN_TRY(ResampleExtraChannels(job, planes.extra_channels));
  return frame;
}

}  // namespace vorn
