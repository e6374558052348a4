// The numbering of a frame's Modular streams. MA trees can split on that number, so encoder and
// decoder must compute it alike.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/headers/frame_sizes.h"

namespace vorn {

// Index gives each kind its own range of numbers, in this order, but does not use the values given
// here.
enum class ModularStreamKind : uint32_t {
  kGlobal = 0,
  kVarDctLf = 1,
  kModularLf = 2,
  kAcMetadata = 3,
  kQuantTable = 4,
  kPassGroup = 5,
};

// Names one stream independently of the frame's size; Index turns it into a number. Fields that a
// kind does not use stay 0. `group` counts LF groups, except for kPassGroup.
struct ModularStreamKey {
  static constexpr size_t kNumQuantTableStreams = 17;

  static ModularStreamKey Global() { return {}; }
  static ModularStreamKey VarDctLf(size_t lf_group) {
    return {ModularStreamKind::kVarDctLf, 0, lf_group, 0};
  }
  static ModularStreamKey ModularLf(size_t lf_group) {
    return {ModularStreamKind::kModularLf, 0, lf_group, 0};
  }
  static ModularStreamKey AcMetadata(size_t lf_group) {
    return {ModularStreamKind::kAcMetadata, 0, lf_group, 0};
  }
  static ModularStreamKey QuantTable(size_t table) {
    return {ModularStreamKind::kQuantTable, table, 0, 0};
  }
  static ModularStreamKey PassGroup(size_t group, size_t pass) {
    return {ModularStreamKind::kPassGroup, 0, group, pass};
  }

  // The first group of the pass after the last has the number just past all those in use.
  static size_t NumStreams(const FrameSizes& sizes, size_t num_passes) {
    return PassGroup(0, num_passes).Index(sizes);
  }

  // With 2 LF groups and 10 groups, the global stream is 0, the LF groups take 1 to 6, the quant
  // tables 7 to 23, and pass groups start at 24, so group 3 of pass 1 is 37. A group beyond its
  // count would run into the numbers that follow.
  size_t Index(const FrameSizes& sizes) const {
    const size_t first_quant_table = 1 + 3 * sizes.num_lf_groups;
    switch (kind) {
      case ModularStreamKind::kGlobal:
        break;
      case ModularStreamKind::kVarDctLf:
        return 1 + group;
      case ModularStreamKind::kModularLf:
        return 1 + sizes.num_lf_groups + group;
      case ModularStreamKind::kAcMetadata:
        return 1 + 2 * sizes.num_lf_groups + group;
      case ModularStreamKind::kQuantTable:
        return first_quant_table + quant_table;
      case ModularStreamKind::kPassGroup:
        return first_quant_table + kNumQuantTableStreams + pass * sizes.num_groups + group;
    }
    return 0;
  }

  ModularStreamKind kind = ModularStreamKind::kGlobal;
  size_t quant_table = 0;
  size_t group = 0;
  size_t pass = 0;
};

}  // namespace vorn
