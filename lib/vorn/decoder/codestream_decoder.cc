/*
 * Takes the codestream through its headers and then its frames, returning to the caller at wanted
 * events. Decode has no resume point of its own: each Process call walks the same steps from the
 * top until finished_ is set.
 */
#include "vorn/decoder/codestream_decoder.h"

namespace vorn {

CodestreamDecoder::CodestreamDecoder(const VornMemoryManager* memory,
                                     const DecoderSettings& settings, WantedEvents& events,
                                     InputWindow& window, FrameHistory& history,
                                     JpegReconstructionDecoder& jpeg)
    : settings_(settings),
      events_(events),
      input_(memory, window),
      state_(memory),
      image_(memory, state_.output_color),
      frames_({memory, settings, events, input_, image_, state_, output_, history, jpeg}) {}

Outcome CodestreamDecoder::Process() {
  if (finished_) return Outcome::GoOn();
  const Outcome outcome = Decode();
  // The window's part is moved into the copy held by input_ before the caller is asked for more.
  if (outcome.Is(VORN_DEC_NEEDS_INPUT)) VORN_TRY(input_.BufferCodestreamInput());
  // An event or a need for input leaves this false, so the next call enters Decode again. Going on
  // ends the codestream, even when that is because no wanted events remain.
  finished_ = outcome.goes_on();
  return outcome;
}

Outcome CodestreamDecoder::Decode() {
  VORN_TRY(image_.ReadBasicInfo(input_));
  if (events_.Take(VORN_DEC_BASIC_INFO)) return VORN_DEC_BASIC_INFO;
  if (!events_.Any()) return Outcome::GoOn();

  VORN_TRY(image_.ReadColorHeaders(input_, settings_.desired_intensity_target));
  if (events_.Take(VORN_DEC_COLOR_ENCODING)) return VORN_DEC_COLOR_ENCODING;
  if (!events_.Any()) return Outcome::GoOn();

  // From here on SetOutputColorProfile fails.
  past_headers_ = true;
  return frames_.Run();
}

Status CodestreamDecoder::SetOutputColorProfile(const VornColorEncoding* description,
                                                ByteSpan icc_profile) {
  // Exactly one of the two sources must be given.
  VORN_REQUIRE((description != nullptr) != (icc_profile.data() != nullptr));
  VORN_REQUIRE(image_.has_color() && !past_headers_);
  VORN_TRY_ASSIGN(const ColorEncoding encoding, description != nullptr
                                                    ? image_.MakeOutputColorEncoding(*description)
                                                    : image_.MakeOutputColorEncoding(icc_profile));
  // A format with one or two channels has no room for three colors, so gray output in it accepts
  // only a gray encoding.
  const bool output_needs_gray =
      image_.IsOutputGray() && output_.is_set() && output_.format().num_channels < 3;
  VORN_REQUIRE(encoding.IsGray() || !output_needs_gray);
  return image_.RequestOutputEncoding(encoding);
}

}  // namespace vorn
