/*
 * Both entry points take the same path: describe the frame, encode it through `state.encode_image`
 * into a writer of its own, append that writer to `state.aux_frames`, and decode its bytes.
 * EmitLfFrame returns the decoded planes, while EmitReferenceFrame stores them in
 * `state.reference_slots`. DecodeLastQueued reads whatever is at the back of `aux_frames`, so it
 * must directly follow EncodeAndQueue.
 */
#include "vorn/encoder/state/auxiliary_frame.h"

#include <utility>
#include <vector>

#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/frame/frame_decoder.h"
#include "vorn/frame/frame_decoding_state.h"

namespace vorn {
namespace {

FrameEncodeInfo AuxiliaryFrameInfo(FrameType type) {
  FrameEncodeInfo info;
  info.frame_type = type;
  // The planes are already in the frame's colour transform. Saving before the inverse transform
  // gives them back in that same form.
  info.save_before_color_transform = true;
  info.uses_image_channels = false;
  return info;
}

ValueOrStatus<ImageWithMetadata> WithEmptyExtraChannels(FloatImage color,
                                                        const FrameEncoderState& state) {
  const ImageMetadata& metadata = state.headers->metadata;
  ImageWithMetadata image(state.memory, &metadata);
  image.color = std::move(color);
  // The frame is coded under the image's own headers, so each extra channel they declare needs a
  // plane, even though its content is of no use here.
  image.extra_channels.resize(metadata.extra_channels.size());
  for (FloatPlane& plane : image.extra_channels) {
    VORN_TRY_ASSIGN(plane, FloatPlane::Create(state.memory, image.xsize(), image.ysize()));
    ZeroFillPlane(&plane);
  }
  return image;
}

// Queues the frame, after any that it needs itself, and charges all their bits to `layer`.
Status EncodeAndQueue(FloatImage color, const EncodingParams& params, const FrameEncodeInfo& info,
                      FrameEncoderState& state, const VornCmsInterface& cms, RunnerHandle runner,
                      StatsLayer layer, EncoderStatsRecord* stats) {
  // The frame encoder has to set this pointer before it asks for an auxiliary frame.
  VORN_REQUIRE(state.encode_image != nullptr);
  VORN_TRY_ASSIGN(const ImageWithMetadata image, WithEmptyExtraChannels(std::move(color), state));
  BitWriter writer(state.memory);
  // A separate record keeps these bits out of the caller's ordinary layers until they are summed
  // below.
  EncoderStatsRecord own_stats;
  VORN_TRY(
      state.encode_image(params, info, *state.headers, image, cms, runner, writer, &own_stats));
  state.aux_frames.push_back(std::move(writer));

  if (stats == nullptr) return Status::Ok();
  // Folds the layers into one: if two of them hold 300 and 700 bits, `layer` grows by 1000.
  for (const StatsLayerTotals& totals : own_stats.layers) {
    stats->layer(layer).total_bits += totals.total_bits;
    stats->layer(layer).histogram_bits += totals.histogram_bits;
  }
  return Status::Ok();
}

Status DecodeLastQueued(const FrameEncoderState& state, RunnerHandle runner,
                        FrameDecodingState& decoder) {
  const CodestreamHeaders& headers = *state.headers;
  VORN_TRY(decoder.output_color.InitFromMetadata(headers));
  // The writer may hold several frames, since an auxiliary frame can need others before it. Each
  // round decodes one and skips its bytes: of 900 bytes, a first frame of 200 leaves 700. The
  // decoder is kept between rounds, so a later frame finds what an earlier one saved.
  for (ByteSpan bytes = state.aux_frames.back().Bytes(); !bytes.empty();) {
    // Discarded after each round; the callers take their result from `decoder.shared`.
    ImageWithMetadata output(state.memory, &headers.metadata);
    VORN_TRY_ASSIGN(const size_t size,
                    DecodeFrameFromBuffer(decoder, headers, bytes, runner, &output));
    bytes = bytes.subspan(size);
  }
  return Status::Ok();
}

}  // namespace

ValueOrStatus<FloatImage> EmitLfFrame(FloatImage lf, uint32_t lf_level,
                                      const EncodingParams& params, FrameEncoderState& state,
                                      const VornCmsInterface& cms, RunnerHandle runner,
                                      EncoderStatsRecord* stats) {
  // Level 0 would make the index `lf_level - 1` wrap around.
  VORN_REQUIRE(lf_level >= 1 && lf_level <= kNumLfLevels);
  FrameEncodeInfo info = AuxiliaryFrameInfo(FrameType::kLf);
  info.lf_level = lf_level;
  VORN_TRY(EncodeAndQueue(std::move(lf), params, info, state, cms, runner, StatsLayer::kLf, stats));

  FrameDecodingState decoder(state.memory);
  VORN_TRY(DecodeLastQueued(state, runner, decoder));
  // Levels count from 1 and the array from 0, so level 1 is in element 0.
  return std::move(decoder.shared.lf_frames[lf_level - 1]);
}

Status EmitReferenceFrame(FloatImage image, uint32_t slot, const EncodingParams& params,
                          FrameEncoderState& state, const VornCmsInterface& cms,
                          RunnerHandle runner, EncoderStatsRecord* stats) {
  VORN_REQUIRE(slot < kNumReferenceSlots);
  FrameEncodeInfo info = AuxiliaryFrameInfo(FrameType::kReferenceOnly);
  info.save_as_reference = slot;
  VORN_TRY(EncodeAndQueue(std::move(image), params, info, state, cms, runner,
                          StatsLayer::kPatchDictionary, stats));

  FrameDecodingState decoder(state.memory);
  VORN_TRY(DecodeLastQueued(state, runner, decoder));
  // The decoded planes, not the input, go into the slot: coding may be lossy, and predictions from
  // the original would drift from the decoder's.
  state.reference_slots[slot] = std::move(decoder.shared.reference_slots[slot]);
  return Status::Ok();
}

}  // namespace vorn
