// The header of one frame.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/headers/chroma_subsampling.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/fields.h"
#include "vorn/headers/passes_info.h"
#include "vorn/headers/restoration_filter.h"

namespace vorn {

enum class FrameType : uint32_t {
  kRegular = 0,
  // The 1:8 image of a later frame.
  kLf = 1,
  // Never shown; a source of patches.
  kReferenceOnly = 2,
  // Regular, but not to be shown before it is complete.
  kSkipProgressive = 3,
};
enum class FrameEncoding : uint32_t { kVarDct = 0, kModular = 1 };
enum class ColorTransform : uint32_t { kXyb = 0, kNone = 1, kYCbCr = 2 };
enum class BlendMode : uint32_t {
  kReplace = 0,
  kAdd = 1,
  kBlend = 2,
  kAlphaWeightedAdd = 3,
  kMultiply = 4,
};

// Bits of FrameHeader::flags.
enum class FrameFlag : uint64_t {
  kNoise = 0x1,
  kPatches = 0x2,
  kSplines = 0x10,
  kUseLfFrame = 0x20,
  kSkipAdaptiveLfSmoothing = 0x80,
};

inline constexpr size_t kNumReferenceSlots = 4;
inline constexpr size_t kNumLfLevels = 4;

// How the colour channels of a frame, or one extra channel, are put onto the canvas.
struct BlendingInfo : FieldBundle {
  BlendingInfo() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  BlendMode mode{};
  // An index into the extra channels.
  uint32_t alpha_channel = 0;
  bool clamp = false;
  // The reference slot that holds the background.
  uint32_t source = 0;

  // Not in the stream: the frame header sets them.
  size_t num_extra_channels = 0;
  bool is_partial_frame = false;
};

struct AnimationFrameInfo : FieldBundle {
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // In ticks.
  uint32_t duration = 0;
  uint32_t timecode = 0;

  // Not in the stream: the frame header sets them.
  bool have_animation = false;
  bool have_timecodes = false;
};

// Writing a header also gives the fields that are not coded the values that a reader will assume
// (colour transform, matrix scales, group size, LF level, is-last, save-before-colour-transform,
// duration), and gives the two lists one entry per extra channel.
struct FrameHeader : FieldBundle {
  // `codestream_headers` may be null, and otherwise must outlive the header.
  explicit FrameHeader(const CodestreamHeaders* codestream_headers) : headers(codestream_headers) {
    SetFieldDefaults(*this);
  }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool HasFlag(FrameFlag flag) const { return (flags & static_cast<uint64_t>(flag)) != 0; }
  void SetFlag(FrameFlag flag, bool on) {
    flags = on ? flags | static_cast<uint64_t>(flag) : flags & ~static_cast<uint64_t>(flag);
  }

  bool IsModular() const { return encoding == FrameEncoding::kModular; }

  // Whether the frame is a layer of the canvas: of type regular or skip-progressive.
  bool IsRegular() const {
    return frame_type == FrameType::kRegular || frame_type == FrameType::kSkipProgressive;
  }

  size_t NumExtraChannels() const { return headers ? headers->metadata.extra_channels.size() : 0; }

  // The size of the image, or of the preview; 0 without headers.
  uint32_t NominalWidth() const;
  uint32_t NominalHeight() const;

  // Whether a regular frame leaves some of the canvas uncovered.
  bool IsPartial() const;

  // Whether the frame does anything other than replace the canvas, pixel for pixel.
  bool RequiresBlending() const;

  // Whether the frame is saved in the reference slot `save_as_reference`.
  bool CanBeReferenced() const;

  // Where the frame is saved: bits 0 to 3 are the reference slots, 4 to 7 the LF levels 1 to 4.
  uint32_t SavedSlotMask() const;

  bool all_default = true;
  FrameType frame_type{};
  FrameEncoding encoding{};
  uint64_t flags = 0;
  ColorTransform color_transform{};
  ChromaSubsampling chroma_subsampling;
  // 1, 2, 4 or 8.
  uint32_t upsampling = 0;
  // Per extra channel, including the channel's dimension shift.
  std::vector<uint32_t> extra_channel_upsampling;
  // Groups are 128 << group_size_shift pixels wide.
  uint32_t group_size_shift = 0;
  uint32_t x_qm_scale = 0;
  uint32_t b_qm_scale = 0;
  PassesInfo passes;
  // 1 to 4 for an LF frame, else 0.
  uint32_t lf_level = 0;

  bool custom_size_or_origin = false;
  int32_t x0 = 0;
  int32_t y0 = 0;
  // 0 stands for the nominal size.
  uint32_t xsize = 0;
  uint32_t ysize = 0;

  BlendingInfo blending;
  std::vector<BlendingInfo> extra_channel_blending;
  AnimationFrameInfo animation;
  bool is_last = false;
  uint32_t save_as_reference = 0;
  bool save_before_color_transform = false;
  std::string name;
  RestorationFilter restoration_filter;
  uint64_t extensions = 0;

  // Not in the stream.
  const CodestreamHeaders* headers;
  bool is_preview = false;

 private:
  bool HasCustomSize() const { return custom_size_or_origin && frame_type != FrameType::kLf; }

  Status VisitTypeAndFlags(FieldVisitor& visitor);
  Status VisitColorTransform(FieldVisitor& visitor);
  Status VisitUpsampling(FieldVisitor& visitor);
  Status VisitCodingParameters(FieldVisitor& visitor);
  Status VisitCrop(FieldVisitor& visitor);
  Status VisitBlending(FieldVisitor& visitor);
  Status VisitTiming(FieldVisitor& visitor);
  Status VisitSaving(FieldVisitor& visitor);
};

// Replaces all of `header` but `headers` and `is_preview`. Refuses a frame with more groups than 32
// bits can count.
Status ReadFrameHeader(BitReader& reader, FrameHeader& header);

}  // namespace vorn
