// The records of the three reversible transforms that reshape a Modular image before it is coded.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"
#include "vorn/modular/predictor.h"

namespace vorn {

enum class ModularTransformKind : uint32_t { kRct = 0, kPalette = 1, kSqueeze = 2 };

// An RCT type is 7 x permutation + colour transform.
inline constexpr uint32_t kNumRctColorTransforms = 7;
inline constexpr uint32_t kNumRctTypes = 42;
inline constexpr uint32_t kRctYCoCg = 6;

// The largest colour count that the palette record can hold.
inline constexpr uint32_t kMaxPaletteColors = 70911;

// Halves a run of channels in one direction.
struct SqueezeStep : FieldBundle {
  SqueezeStep() = default;
  SqueezeStep(bool is_horizontal, bool is_in_place, uint32_t begin, uint32_t count)
      : horizontal(is_horizontal),
        in_place(is_in_place),
        begin_channel(begin),
        num_channels(count) {}
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // Fails unless the run lies within a list of `channel_count` channels.
  Status CheckRange(size_t channel_count) const;

  bool horizontal = false;
  // The residuals follow the run directly, instead of going to the end of the channel list.
  bool in_place = false;
  uint32_t begin_channel = 0;
  uint32_t num_channels = 2;
};

struct ModularTransform : FieldBundle {
  static ModularTransform Rct(uint32_t begin_channel, uint32_t rct_type);
  // For the encoder, `max_colors` is a limit that the search replaces by the number found.
  static ModularTransform Palette(uint32_t begin_channel, uint32_t num_channels,
                                  uint32_t max_colors);
  static ModularTransform DefaultSqueeze();

  Status AcceptVisitor(FieldVisitor& visitor) override;

  ModularTransformKind kind = ModularTransformKind::kRct;
  // RCT and palette.
  uint32_t begin_channel = 0;

  uint32_t rct_type = kRctYCoCg;

  // Palette. Its first `num_deltas` entries are added to a prediction; the colours follow them.
  uint32_t num_channels = 3;
  uint32_t num_colors = 256;
  uint32_t num_deltas = 0;
  Predictor predictor = Predictor::kZero;

  // Empty stands for the steps of ChooseDefaultSqueezeSteps.
  std::vector<SqueezeStep> squeeze_steps;

  // Not in the stream: how the encoder builds a palette.
  bool ordered_palette = true;
  bool lossy_palette = false;

 private:
  Status VisitPalette(FieldVisitor& visitor);
  Status VisitSqueeze(FieldVisitor& visitor);
};

}  // namespace vorn
