// The meta-adaptive decision tree that picks each sample's context and predictor, and the
// properties of a sample that it decides on.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/modular/predictor.h"

namespace vorn {

// Property numbers of ISO/IEC 18181-1.
namespace property {

// The static properties are the same for all samples of a channel.
inline constexpr int32_t kChannel = 0;
inline constexpr int32_t kStream = 1;
inline constexpr int32_t kNumStatic = 2;

inline constexpr int32_t kY = 2;
inline constexpr int32_t kX = 3;
inline constexpr int32_t kAbsNorth = 4;
inline constexpr int32_t kAbsWest = 5;
inline constexpr int32_t kNorth = 6;
inline constexpr int32_t kWest = 7;
inline constexpr int32_t kWestMinusItsGradient = 8;
// W + N - NW, not clamped.
inline constexpr int32_t kGradient = 9;
inline constexpr int32_t kWestMinusNorthWest = 10;
inline constexpr int32_t kNorthWestMinusNorth = 11;
inline constexpr int32_t kNorthMinusNorthEast = 12;
inline constexpr int32_t kNorthMinusNorthNorth = 13;
inline constexpr int32_t kWestMinusWestWest = 14;
// The weighted predictor's largest error among the neighbours.
inline constexpr int32_t kWeightedError = 15;

// From here on, four properties for each earlier channel of the same shape, nearest first. They
// describe its sample at the same place, and that sample's residual under the gradient predictor.
inline constexpr int32_t kFirstReference = 16;
inline constexpr int32_t kPerReference = 4;
inline constexpr int32_t kReferenceAbsValue = 0;
inline constexpr int32_t kReferenceValue = 1;
inline constexpr int32_t kReferenceAbsResidual = 2;
inline constexpr int32_t kReferenceResidual = 3;

inline constexpr int32_t kCount = 256;

// How many earlier channels it takes to supply a property.
constexpr size_t NumReferencesFor(int32_t number) {
  return number < kFirstReference ? 0 : (number - kFirstReference) / kPerReference + 1;
}

}  // namespace property

inline constexpr size_t kMaxMaTreeNodes = size_t{1} << 22;
// The root has depth 0.
inline constexpr size_t kMaxMaTreeDepth = 2048;

// The entropy contexts in which a tree itself is coded.
enum MaTreeContext : uint32_t {
  kSplitValueContext,
  kPropertyContext,
  kPredictorContext,
  kOffsetContext,
  kMultiplierExponentContext,
  kMultiplierMantissaContext,
  kNumMaTreeContexts,
};

struct MaTreeNode {
  static constexpr int16_t kLeaf = -1;

  static constexpr MaTreeNode Leaf(Predictor predictor, int32_t offset = 0,
                                   uint32_t multiplier = 1) {
    MaTreeNode node;
    node.predictor = predictor;
    node.offset = offset;
    node.multiplier = multiplier;
    return node;
  }

  static constexpr MaTreeNode Split(int32_t property, int32_t split_value, size_t greater_child,
                                    size_t other_child) {
    MaTreeNode node;
    node.property = static_cast<int16_t>(property);
    node.split_value = split_value;
    node.greater_child = static_cast<uint32_t>(greater_child);
    node.other_child = static_cast<uint32_t>(other_child);
    return node;
  }

  constexpr bool IsLeaf() const { return property < 0; }

  // A split leads to `greater_child` when the property is above `split_value`.
  int32_t split_value = 0;
  uint32_t greater_child = 0;
  uint32_t other_child = 0;
  int16_t property = kLeaf;

  // At a leaf, sample = prediction + offset + multiplier x residual.
  Predictor predictor = Predictor::kZero;
  int32_t offset = 0;
  uint32_t multiplier = 1;
  // Leaves are numbered in the order in which they are coded: by DecodeMaTree and TokenizeMaTree.
  uint32_t context = 0;
};

// The root is node 0.
using MaTree = ManagedVector<MaTreeNode>;

// One for each leaf.
inline size_t NumTreeContexts(const MaTree& tree) { return (tree.size() + 1) / 2; }

}  // namespace vorn
