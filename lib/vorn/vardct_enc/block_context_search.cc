#include "vorn/vardct_enc/block_context_search.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "vorn/frame/vardct/quantizer.h"

namespace vorn {
namespace {

// Per unit of distance: the blocks that make up one unit of size, and those from which splitting
// the quantisation values pays.
constexpr float kBlocksPerSizeUnit = 1024.0f;
constexpr float kBlocksForQuantSplit = 8192.0f;

// Blocks with a quantisation value above the result form the upper class.
uint32_t MedianThreshold(const Int32Plane& raw_quant) {
  std::array<size_t, Quantizer::kMaxRawQuant> counts{};
  for (size_t y = 0; y < raw_quant.ysize(); ++y) {
    for (size_t x = 0; x < raw_quant.xsize(); ++x) ++counts[raw_quant.Row(y)[x] - 1];
  }
  const size_t half = raw_quant.xsize() * raw_quant.ysize() / 2;
  uint32_t index = 0;
  for (size_t seen = counts[0]; seen <= half; seen += counts[index]) ++index;
  return std::max(index, 1u);
}

// Blocks per order bucket and quantisation class, laid out like one channel of the map.
std::vector<size_t> CountBlocks(const Int32Plane& raw_quant, const TransformKindMap& kinds,
                                const std::vector<uint32_t>& thresholds) {
  const size_t num_classes = thresholds.size() + 1;
  std::vector<size_t> counts(kNumOrderBuckets * num_classes);
  for (size_t y = 0; y < raw_quant.ysize(); ++y) {
    for (size_t x = 0; x < raw_quant.xsize(); ++x) {
      size_t entry = CoeffOrderBucket(kinds.At(x, y).kind()) * num_classes;
      for (const uint32_t threshold : thresholds) {
        entry += static_cast<uint32_t>(raw_quant.Row(y)[x]) > threshold;
      }
      ++counts[entry];
    }
  }
  return counts;
}

// Merges the two rarest clusters until `target` are left, and numbers them as they first appear.
std::vector<uint8_t> Cluster(std::vector<size_t> counts, size_t target) {
  std::vector<uint8_t> cluster_of(counts.size());
  std::iota(cluster_of.begin(), cluster_of.end(), uint8_t{0});
  std::vector<uint8_t> clusters = cluster_of;
  while (clusters.size() > target) {
    std::stable_sort(clusters.begin(), clusters.end(),
                     [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
    const uint8_t rarest = clusters.back();
    clusters.pop_back();
    counts[clusters.back()] += counts[rarest];
    std::replace(cluster_of.begin(), cluster_of.end(), rarest, clusters.back());
  }

  std::vector<uint8_t> seen;
  for (uint8_t& cluster : cluster_of) {
    const auto number = std::find(seen.begin(), seen.end(), cluster) - seen.begin();
    if (static_cast<size_t>(number) == seen.size()) seen.push_back(cluster);
    cluster = static_cast<uint8_t>(number);
  }
  return cluster_of;
}

// X and B share contexts of their own, which follow the first few of luma's.
void SetContexts(const std::vector<uint8_t>& luma, size_t max_chroma_contexts,
                 BlockContextMap* map) {
  const size_t num_luma_contexts = size_t{*std::max_element(luma.begin(), luma.end())} + 1;
  map->context_map = luma;
  for (int chroma = 0; chroma < 2; ++chroma) {
    for (const size_t context : luma) {
      map->context_map.push_back(
          static_cast<uint8_t>(num_luma_contexts + std::min(context, max_chroma_contexts - 1)));
    }
  }
  map->num_contexts = num_luma_contexts + std::min(num_luma_contexts, max_chroma_contexts);
}

}  // namespace

void ChooseBlockContextMap(const EncodingParams& params, const Int32Plane& raw_quant,
                           const TransformKindMap& kinds, BlockContextMap* map) {
  if (params.decoding_speed_tier >= 1) {
    map->SetDefault();
    SetContexts(std::vector<uint8_t>(kNumOrderBuckets), 1, map);
    return;
  }
  const size_t num_blocks = raw_quant.xsize() * raw_quant.ysize();
  const size_t size_unit = static_cast<size_t>(params.distance * kBlocksPerSizeUnit);
  const size_t size = num_blocks / std::max<size_t>(size_unit, 1);
  if (size == 0) return;

  map->SetDefault();
  if (num_blocks >= static_cast<size_t>(params.distance * kBlocksForQuantSplit)) {
    map->quant_thresholds = {MedianThreshold(raw_quant)};
  }
  const std::vector<size_t> counts = CountBlocks(raw_quant, kinds, map->quant_thresholds);
  SetContexts(Cluster(counts, std::clamp<size_t>(size / 2, 2, 9)),
              std::clamp<size_t>(size / 3, 1, 5), map);
}

}  // namespace vorn
