// What the application has asked of a decoder. All of it survives a rewind.

#pragma once

#include <vorn/decode.h>

#include "vorn/base/parallel.h"

namespace vorn {

struct DecoderSettings {
  bool Subscribes(VornDecoderStatus event) const { return (subscribed_events & event) != 0; }

  int subscribed_events = 0;
  RunnerHandle runner;
  bool keep_orientation = false;
  bool unpremultiply_alpha = false;
  bool render_spot_colors = true;
  bool coalescing = true;
  bool decompress_boxes = false;
  // In nits; 0 for the image's own.
  float desired_intensity_target = 0;
  VornProgressiveDetail progressive_detail = VORN_DETAIL_LF;
};

// The subscribed events that can still come in the current file.
class WantedEvents {
 public:
  explicit WantedEvents(const DecoderSettings& settings) : settings_(settings) {}

  bool Any() const { return AnyOf(~0); }
  bool AnyOf(int events) const { return (settings_.subscribed_events & ~spent_ & events) != 0; }
  bool Has(VornDecoderStatus event) const { return AnyOf(event); }

  // For an event that comes once: whether it was wanted until now.
  bool Take(VornDecoderStatus event) {
    const bool wanted = Has(event);
    spent_ |= event;
    return wanted;
  }

 private:
  const DecoderSettings& settings_;
  int spent_ = 0;
};

}  // namespace vorn
