/*
 * Sets up the table that assigns coefficient blocks to entropy contexts, either from a built-in
 * default or from the stream. Decoding installs the default first and returns early if the stream
 * keeps it; otherwise thresholds come first, because their counts fix how long the map behind them
 * is.
 */
#include "vorn/frame/vardct/block_context_map.h"

#include <algorithm>
#include <iterator>

#include "vorn/base/integer_math.h"
#include "vorn/entropy/decode/entropy_code.h"

namespace vorn {
namespace {

// X and B share contexts 7 to 14, while Y has 0 to 6 to itself.
constexpr uint8_t kDefaultContextMap[BlockContextMap::kEntriesPerClass] = {
    0, 1, 2, 2, 3,  3,  4,  5,  6,  6,  6,  6,  6,   // Y
    7, 8, 9, 9, 10, 11, 12, 13, 14, 14, 14, 14, 14,  // X
    7, 8, 9, 9, 10, 11, 12, 13, 14, 14, 14, 14, 14,  // B
};
constexpr size_t kDefaultNumContexts = 15;

}  // namespace

void BlockContextMap::SetDefault() {
  lf_thresholds = {};
  quant_thresholds.clear();
  context_map.assign(std::begin(kDefaultContextMap), std::end(kDefaultContextMap));
  num_contexts = kDefaultNumContexts;
  num_lf_contexts = 1;
}

bool BlockContextMap::IsDefault() const {
  // Any threshold makes the map longer.
  return std::equal(context_map.begin(), context_map.end(), std::begin(kDefaultContextMap),
                    std::end(kDefaultContextMap));
}

Status BlockContextMap::Decode(const VornMemoryManager* memory, BitReader& reader) {
  SetDefault();
  const bool is_default = reader.ReadBool();
  if (is_default) return Status::Ok();

  for (std::vector<int32_t>& thresholds : lf_thresholds) {
    thresholds.resize(reader.ReadBits32(kThresholdCountBits));
    for (int32_t& threshold : thresholds)
      threshold = ZigZagDecode(ReadU32Field(kLfThresholdCoding, reader));
    // Relies on the 1 that SetDefault left: threshold counts of 1, 0 and 2 give 2 * 1 * 3 = 6.
    num_lf_contexts *= thresholds.size() + 1;
  }
  quant_thresholds.resize(reader.ReadBits32(kThresholdCountBits));
  for (uint32_t& threshold : quant_thresholds)
    threshold = ReadU32Field(kQuantThresholdCoding, reader) + 1;

  const size_t num_classes = num_lf_contexts * (quant_thresholds.size() + 1);
  // Must precede the resize, as it caps the map at 64 * 39 = 2496 entries.
  VORN_REQUIRE(num_classes <= kMaxThresholdClasses);
  context_map.resize(num_classes * kEntriesPerClass);
  VORN_TRY_ASSIGN(num_contexts, ReadContextMap(memory, reader, context_map));
  VORN_REQUIRE(num_contexts <= kMaxContexts);
  return Status::Ok();
}

}  // namespace vorn
