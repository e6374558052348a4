/*
 * Turns choices into one complete DecodePlan: what is asked of the decoder, how it is driven and
 * what goes wrong on the way. Options that are normally on are read inverted, so that zero bytes
 * leave them on. The draws of fixed length come first and take 22 bytes; the output colour, whose
 * length varies, comes last and so shifts none of the others.
 */
#include "decode_plan.h"

#include "color_choices.h"

namespace vorn::fuzz {
namespace {

// The basic information is always wanted, as that is where large images are recognised.
int DrawEvents(Choices& choices) {
  constexpr int kOptionalEvents[] = {VORN_DEC_COLOR_ENCODING, VORN_DEC_PREVIEW_READY,
                                     VORN_DEC_FRAME,          VORN_DEC_IMAGE_READY,
                                     VORN_DEC_JPEG_READY,     VORN_DEC_BOX,
                                     VORN_DEC_PROGRESS_STEP,  VORN_DEC_BOX_COMPLETE};
  uint32_t dropped = choices.Byte();
  // An event is dropped only if its bit is set in both bytes, one time in four. Bytes 0x06 and
  // 0x03 leave 0x02, which drops VORN_DEC_PREVIEW_READY alone.
  dropped &= choices.Byte();
  int events = VORN_DEC_BASIC_INFO;
  for (const int event : kOptionalEvents) {
    if ((dropped & 1) == 0) events |= event;
    dropped >>= 1;
  }
  return events;
}

// Several yes-or-no choices from one byte.
class Switches {
 public:
  explicit Switches(Choices& choices) : bits_(choices.Byte()) {}
  // Lowest bit first. A ninth call would give false whatever the byte, so one object serves at
  // most eight switches.
  bool Next() { return (bits_ >> used_++ & 1) != 0; }

 private:
  uint32_t bits_;
  uint32_t used_ = 0;
};

DecodeRequest DrawRequest(Choices& choices) {
  DecodeRequest request{};
  request.events = DrawEvents(choices);
  request.format.num_channels = choices.Among({4, 3, 2, 1});
  request.format.data_type = choices.Among(
      {VORN_SAMPLE_UINT8, VORN_SAMPLE_FLOAT32, VORN_SAMPLE_UINT16, VORN_SAMPLE_FLOAT16});
  request.format.endianness = static_cast<VornEndianness>(choices.Below(3));
  // The type is spelt out because it cannot be deduced from a mix of int and unsigned literals.
  request.format.align = choices.Among<uint32_t>({0, 0, 0, 1, 3, 4, 64, 1000, 1u << 31, ~0u});
  request.bit_depth.type = static_cast<VornBitDepthType>(choices.Below(3));
  request.bit_depth.bits_per_sample = choices.Below(18);
  // All eight bits are used below. A byte of 0x08 turns off render_spot_colors and changes nothing
  // else.
  Switches switches(choices);
  request.extra_channel_buffers = switches.Next();
  request.keep_orientation = switches.Next();
  request.unpremultiply = switches.Next();
  request.render_spot_colors = !switches.Next();
  request.coalesce = !switches.Next();
  request.with_cms = switches.Next();
  request.restore_jpeg = !switches.Next();
  request.decompress_boxes = !switches.Next();
  request.intensity_target =
      choices.Among({0.0f, 0.0f, 0.0f, 80.0f, 255.0f, 4000.0f, 1e-9f, 1e30f});
  request.frames_to_skip = choices.Among({0, 0, 0, 0, 0, 1, 2, 3});
  return request;
}

// Needs request.format, so DrawRequest must come first. 0 and 1 set neither field, and output_icc
// points into the lasting table of SampleProfiles.
void DrawOutputColor(Choices& choices, DecodeRequest& request) {
  switch (choices.Below(4)) {
    case 2:
      request.output_encoding = DrawColorEncoding(choices, request.format.num_channels < 3);
      break;
    case 3:
      request.output_icc = DrawProfile(choices);
      break;
  }
}

// Draws twice even if nothing happens, so that later choices keep their place. With 4 and 32,
// bytes 7 and 40 give moment 8.
std::optional<size_t> DrawMoment(Choices& choices, uint32_t one_in, uint32_t bound) {
  const bool happens = choices.OneIn(one_in);
  const size_t moment = choices.Below(bound);
  return happens ? std::optional(moment) : std::nullopt;
}

DecodeManner DrawManner(Choices& choices) {
  DecodeManner manner;
  manner.max_piece_size = choices.Among({0, 0, 0, 1, 7, 40, 200, 1000});
  manner.sink = static_cast<PixelSink>(choices.Below(3));
  Switches switches(choices);
  manner.early_outputs = switches.Next();
  manner.flush = switches.Next();
  manner.num_threads = switches.Next() ? 3 : 1;
  manner.box_buffer_size = switches.Next() ? 5 : 4096;
  manner.detail = static_cast<VornProgressiveDetail>(1 + choices.Below(3));
  // Unlike the default of 0, so the comparison with the plain manner shows results that depend on
  // fresh memory.
  manner.memory_fill = 0xFF;
  manner.rewind_at = DrawMoment(choices, 4, 32);
  return manner;
}

}  // namespace

DecodePlan DrawDecodePlan(Choices& choices) {
  DecodePlan plan;
  plan.request = DrawRequest(choices);
  plan.manner = DrawManner(choices);
  plan.mishaps.abandon_frame_at = DrawMoment(choices, 8, 16);
  plan.mishaps.failing_allocation = DrawMoment(choices, 16, 256);
  plan.compare_with_plain_manner = choices.Flag();
  // Of a full trailer 18 bytes are left here. An encoding with custom primaries takes at least 27,
  // so its last coordinates come from zeros.
  DrawOutputColor(choices, plan.request);
  return plan;
}

}  // namespace vorn::fuzz
