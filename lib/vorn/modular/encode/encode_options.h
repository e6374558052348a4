// How the encoder codes one Modular stream.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/predictor.h"

namespace vorn {

// Restricts a learned tree to what decodes quickly.
enum class ModularTreeMode {
  // Splits on the gradient property only.
  kGradientOnly = 0,
  // The weighted predictor, and splits on its error only.
  kWeightedOnly = 1,
  kNoWeighted = 2,
  kUnrestricted = 3,
};

enum class ModularTreeKind {
  kZeroLeaf = 0,
  kLearned = 1,
  // These three suit the AC metadata of a VarDCT frame.
  kMetadataZeroLeaf = 2,
  kMetadataLeftLeaf = 3,
  kMetadataFixed = 4,
  kWeightedFixed = 5,
  kGradientFixed = 6,
};

struct ModularEncodeOptions {
  // See ModularImage::NumLeadingChannelsWithin.
  size_t max_channel_size = 0xFFFFFF;
  // The share of the samples that a tree is learned from.
  float tree_sample_fraction = 0.5f;
  // How many earlier channels supply properties.
  int32_t previous_channel_properties = 0;
  // What a learned tree may split on.
  std::vector<int32_t> properties = {property::kChannel,
                                     property::kStream,
                                     property::kWeightedError,
                                     property::kGradient,
                                     property::kWestMinusNorthWest,
                                     property::kNorthWestMinusNorth,
                                     property::kNorthMinusNorthEast,
                                     property::kNorthMinusNorthNorth};
  // The bits that a split must save, were every sample used for learning.
  float split_threshold = 96.0f;
  // Into how many ranges learning divides a property's values.
  int32_t max_property_values = 32;
  Predictor predictor = Predictor::kAutomatic;
  // See WeightedParameterSet. Counts only when `predictor` is the weighted one.
  int32_t wp_parameter_set = 0;
  // By what factor a split may cost more than the best one if it decodes faster.
  float tie_tolerance = 1.01f;
  ModularTreeMode tree_mode = ModularTreeMode::kUnrestricted;
  // Tokenises every channel by walking the tree. The tokens are the same.
  bool skip_fast_paths = false;
  ModularTreeKind tree_kind = ModularTreeKind::kLearned;
  // For a stream that carries its own entropy code.
  EntropyCoderOptions entropy;
};

}  // namespace vorn
