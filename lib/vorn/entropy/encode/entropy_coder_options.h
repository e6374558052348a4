// How hard the builder of an entropy code searches, and what kind of code it may make.

#pragma once

#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/base/speed_tier.h"

namespace vorn {

enum class ClusteringMode : uint8_t {
  kQuick = 0,  // At most four histograms, and prefix codes.
  kFarthestFirst = 1,
  kMergePairs = 2,  // Farthest-first, then merges pairs while that saves bits.
};

// Configurations are named by split exponent, msb in token and lsb in token.
enum class HybridUintMode : uint8_t {
  kFixed420 = 0,
  kFixed000 = 1,
  kShortSearch = 2,
  kFixed201 = 3,
  kFullSearch = 4,
};

enum class Lz77Method : uint8_t {
  kNone = 0,
  kRuns = 1,
  kGreedy = 2,
  kOptimal = 3,
};

// Which precisions are tried for the counts of an ANS histogram.
enum class AnsShiftSearch : uint8_t {
  kThreeShifts = 0,
  kEvenShifts = 1,
  kAllShifts = 2,
};

struct EntropyCoderOptions {
  ClusteringMode clustering_mode = ClusteringMode::kMergePairs;
  HybridUintMode hybrid_uint_mode = HybridUintMode::kFullSearch;
  Lz77Method lz77_method = Lz77Method::kRuns;
  AnsShiftSearch ans_shift_search = AnsShiftSearch::kAllShifts;

  // Per stream, the row width of the special LZ77 distances; a missing or zero entry means none.
  Span<const uint32_t> stream_widths;

  // The most histograms that one build adds.
  uint32_t max_histograms = UINT32_MAX;

  bool force_prefix_codes = false;

  // Cleared for builds that add to an earlier one, which has settled LZ77 and ANS or prefix codes.
  bool fresh_code = true;

  // One of several builds, one per region of the image. Whatever later regions cannot revise is
  // fixed: the alphabet is the largest, and hybrid integers are not searched.
  bool streaming = false;

  // Counts each symbol from 0 to 255 once more in every context.
  bool add_byte_symbols = false;

  // Starts the code with a histogram that can code anything, for regions that have run out.
  bool add_flat_histogram = false;
};

// What the options of a Modular stream depend on.
struct EntropyEffort {
  SpeedTier speed_tier = 0;
  int decoding_speed_tier = 0;
  bool modular_mode = false;
  // The progressive Squeeze setting is anything but 0.
  bool squeeze_progressive = false;
  // The first LF group has extra precision.
  bool extra_lf_precision = false;
  bool streaming = false;
};

EntropyCoderOptions InitEntropyCoderOptions(const EntropyEffort& effort);

// For the streams of coefficient orders, permutations, patches and splines, which are coded without
// LZ77 at every effort.
EntropyCoderOptions NoLz77EntropyOptions();

}  // namespace vorn
