/*
 * Turns one region's pixels or JPEG coefficients into finished sections. EncodeFrameCore sizes the
 * state, prepares the pixels and then takes the Modular or the VarDCT branch; extra channels go
 * through the modular encoder in both. The steps pass their results on through the job's state and
 * modular encoder rather than by return value, so their order is fixed. In a chunked frame the
 * same state serves one region after another and is sized anew for each.
 */
#include "vorn/encoder/frame/frame_core.h"

#include <utility>

#include "vorn/analysis/patch_dictionary.h"
#include "vorn/analysis/patch_search.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/frame/frame_preparation.h"
#include "vorn/encoder/frame/frame_sections.h"
#include "vorn/encoder/frame/frame_tokens.h"
#include "vorn/encoder/jpeg/jpeg_frame_data.h"
#include "vorn/encoder/state/modular_channels.h"
#include "vorn/vardct_enc/epf_search.h"
#include "vorn/vardct_enc/frame_coefficients.h"
#include "vorn/vardct_enc/inverse_gabor.h"
#include "vorn/vardct_enc/lossy_heuristics.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn {
namespace {

Status SizeStateFor(const FrameJob& job, const Rect& region) {
  const FrameHeader& header = job.header;
  FrameEncoderState& state = job.state;
  // A region is measured as if it were a frame of its own. Its upsampling can be 1 because
  // UseChunkedPath refuses resampled frames.
  state.sizes = state.streaming_region
                    ? FillFrameSizes(region.xsize, region.ysize, header.group_size_shift, 0, 0,
                                     header.IsModular(), /*upsampling=*/1)
                    : ComputeFrameSizes(header);
  // Block planes and LF storage serve the VarDCT branch alone.
  if (header.IsModular()) return Status::Ok();
  VORN_TRY(state.CreateBlockPlanes());
  VORN_TRY_ASSIGN(state.lf_storage, FloatImage::Create(state.memory, state.sizes.xsize_blocks,
                                                       state.sizes.ysize_blocks));
  return Status::Ok();
}

// Uses up the colour planes.
Status ComputeLossyFrameData(const FrameJob& job, PreparedFrame& frame) {
  FrameEncoderState& state = job.state;
  const FrameSizes& sizes = state.sizes;
  // Taking the planes over lets this function free them as soon as the coefficients exist.
  FloatImage xyb = std::move(frame.planes.color);
  const FloatImage linear = std::move(frame.linear);
  // The rectangle covers the padded size, beyond the visible pixels, so the planes must have room
  // for it from their origin on.
  const Rect rect{frame.planes.x0, frame.planes.y0, sizes.xsize_padded, sizes.ysize_padded};
  VORN_REQUIRE(rect.FitsIn(xyb.xsize(), xyb.ysize()));

  // The heuristics change the image in place.
  FloatImage original;
  // The copy is made just when the sharpness search will compare against it; otherwise `original`
  // stays empty. It leaves out the padding.
  if (SearchesEpfSharpness(job.header, job.params())) {
    VORN_TRY_ASSIGN(original, FloatImage::Create(state.memory, sizes.xsize, sizes.ysize));
    VORN_TRY(CopyThreePlaneImageRect({rect.x0, rect.y0, sizes.xsize, sizes.ysize}, xyb,
                                     Rect::Of(original), &original));
  }
  VORN_TRY(RunLossyHeuristics(job.header, &state, &job.modular, linear.empty() ? nullptr : &linear,
                              &xyb, rect, job.cms, job.runner, job.stats));
  VORN_TRY(ComputeQuantizedCoefficients(job.header, xyb, rect, job.cms, job.runner, &state,
                                        &job.modular, job.stats));
  // The coefficients now stand for the pixels. Freeing the planes before the sharpness search
  // keeps both from being held at once.
  xyb = FloatImage();
  VORN_TRY(ChooseEpfSharpness(job.header, &state, original, job.runner));
  state.pixel_mask_field = FloatPlane();
  return ComputeAcMetadataImages(job.runner, &state, &job.modular);
}

Status EncodeVarDctData(const FrameJob& job, PreparedFrame& frame) {
  FrameEncoderState& state = job.state;
  const JpegReconstructionData* const jpeg = job.input.jpeg_data();
  // A JPEG brings its own coefficients, so the lossy heuristics and the quantisation are skipped.
  VORN_TRY(jpeg != nullptr ? ComputeJpegFrameData(*jpeg, job.header, job.runner, job.modular, state)
                           : ComputeLossyFrameData(job, frame));
  // The coefficient orders must exist before the groups are tokenised, and the coefficients can go
  // once the tokens replace them.
  VORN_TRY(ComputeFrameCoeffOrders(state));
  VORN_TRY(TokenizeFrameGroups(job.header, job.runner, state));
  state.pass_coefficients.clear();
  return Status::Ok();
}

// Applies to samples of at most 16 bits, effort 5 or higher, and decoding speed tiers below 2.
bool SearchesModularPatches(const FrameJob& job) {
  const EncodingParams& params = job.params();
  // The difference of two narrow floats is often none.
  return job.metadata().bit_depth.bits_per_sample <= 16 && !StoresColorAsFloatBits(job.header) &&
         params.speed_tier <= SpeedTierOfEffort(5) && params.decoding_speed_tier < 2;
}

// What the lossy heuristics do for a VarDCT frame, as far as it applies to a Modular one.
Status PrepareModularColor(const FrameJob& job, FloatImage& color) {
  constexpr float kSharpening = 0.9908511f;

  FrameEncoderState& state = job.state;
  const bool is_xyb = job.header.color_transform == ColorTransform::kXyb;
  // Sharpens in advance to offset the smoothing that a decoder applies. It runs before the patch
  // search, so patches are found in, and subtracted from, the planes that will be coded.
  if (!state.streaming_region && job.header.restoration_filter.gabor) {
    VORN_TRY(InverseGaborLikeFilter(&color, Rect::Of(color),
                                    {kSharpening, kSharpening, kSharpening}, job.runner));
  }
  if (!state.streaming_region && SearchesModularPatches(job)) {
    VORN_TRY(FindPatches(color, &state, job.cms, job.runner, job.stats, is_xyb));
    VORN_TRY(SubtractPatchesFromImage(state.patches, &color));
  }
  if (const SplineSet* const splines = job.params().custom_splines) {
    VORN_TRY(state.splines.Assign(splines->quantization_adjustment(), splines->splines()));
  }
  // XYB channels are coded as quantised integers, so their factors have to be in the
  // dequantisation tables; other transforms need none.
  return is_xyb
             ? SetDcQuant(state.memory, job.modular.XybFactors(job.header), &state.dequant_tables)
             : Status::Ok();
}

// With Squeeze expressly off, lossless streams learn their own trees, and so in parallel.
bool SharesOneTree(const FrameJob& job) {
  const EncodingParams& params = job.params();
  // One tree for the frame would need the streams of all regions at once.
  if (job.state.streaming_region) return false;
  // Effort 10 shares a tree in any whole frame. At effort 9 or lower, a lossless frame with
  // Squeeze off and no custom tree does not.
  return params.speed_tier < SpeedTierOfEffort(9) || !params.ModularPartIsLossless() ||
         params.squeeze != Override::kOff || params.custom_tree != nullptr;
}

}  // namespace

ValueOrStatus<std::vector<BitWriter>> EncodeFrameCore(const FrameJob& job, const Rect& region) {
  FrameHeader& header = job.header;
  FrameEncoderState& state = job.state;
  VORN_TRY(SizeStateFor(job, region));
  VORN_TRY_ASSIGN(PreparedFrame frame, PrepareFramePixels(job, region));
  VORN_TRY(header.IsModular() ? PrepareModularColor(job, frame.planes.color)
                              : EncodeVarDctData(job, frame));

  // A VarDCT frame without extra channels has no pixels for the modular encoder. The planes are
  // moved away here, so `frame` must not be read afterwards.
  if (header.IsModular() || header.NumExtraChannels() > 0) {
    VORN_TRY(job.modular.PrepareFrameStreams(header, std::move(frame.planes), state,
                                             state.region_lf_group, job.runner));
  }
  if (SharesOneTree(job)) {
    VORN_TRY(job.modular.LearnTrees(job.runner));
    VORN_TRY(job.modular.TokenizeStreams(job.runner));
  }
  // Known just now, after the analysis. The header must not be written earlier, and EncodeOneFrame
  // reads the patch flag once the frame is done.
  header.SetFlag(FrameFlag::kPatches, !state.patches.empty());
  header.SetFlag(FrameFlag::kSplines, !state.splines.empty());
  return WriteFrameSections(job);
}

}  // namespace vorn
