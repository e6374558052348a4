// What the encoder counts for the application: bits by part of the codestream, and block kinds.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn {

// In the order of the public statistics keys.
enum class StatsLayer : uint8_t {
  kHeaders,
  kToc,
  kPatchDictionary,
  kSplines,
  kNoise,
  kQuantization,
  kMaTree,
  kModularGlobal,
  kLf,
  kModularLfGroups,
  kHfMetadata,
  kCoeffOrders,
  kAcHistograms,
  kAcTokens,
  kModularPassGroups,
};
inline constexpr size_t kNumStatsLayers = 15;

// Transform kinds, with the two orientations of each counted together.
enum class StatsBlockClass : uint8_t {
  kSmall,  // Identity, 2x2 and 4x4.
  k4x8,
  kAfv,
  k8x8,
  k8x16,
  k8x32,
  k16x16,
  k16x32,
  k32x32,
  k32x64,
  k64x64,
};
inline constexpr size_t kNumStatsBlockClasses = 11;

struct StatsLayerTotals {
  uint64_t total_bits = 0;
  uint64_t histogram_bits = 0;
};

// Not synchronised: parallel tasks fill records of their own, which are added up afterwards.
struct EncoderStatsRecord {
  std::array<StatsLayerTotals, kNumStatsLayers> layers{};
  std::array<uint64_t, kNumStatsBlockClasses> block_counts{};
  // How often the perceptual metric judged a frame. No public key reads it.
  uint64_t metric_iterations = 0;

  StatsLayerTotals& layer(StatsLayer which) { return layers[static_cast<size_t>(which)]; }
  uint64_t& blocks(StatsBlockClass which) { return block_counts[static_cast<size_t>(which)]; }
  uint64_t blocks(StatsBlockClass which) const { return block_counts[static_cast<size_t>(which)]; }

  void Add(const EncoderStatsRecord& other) {
    for (size_t i = 0; i < layers.size(); ++i) {
      layers[i].total_bits += other.layers[i].total_bits;
      layers[i].histogram_bits += other.layers[i].histogram_bits;
    }
    for (size_t i = 0; i < block_counts.size(); ++i) block_counts[i] += other.block_counts[i];
    metric_iterations += other.metric_iterations;
  }
};

}  // namespace vorn
