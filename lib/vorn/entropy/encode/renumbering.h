// Puts histograms in the order in which a context map first names them, which makes the map cheap.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/base/span.h"

namespace vorn {

// The first `num_fixed` keep their places. Of the others, those that the map never names are
// dropped.
template <typename Histogram>
void RenumberByFirstUse(size_t num_fixed, std::vector<Histogram>* histograms,
                        Span<uint8_t> context_map) {
  std::vector<Histogram> ordered;
  std::vector<std::optional<uint8_t>> new_index(histograms->size());
  const auto place = [&](size_t index) {
    new_index[index] = static_cast<uint8_t>(ordered.size());
    ordered.push_back(std::move((*histograms)[index]));
  };
  for (size_t index = 0; index < num_fixed; ++index) place(index);
  for (uint8_t& entry : context_map) {
    if (!new_index[entry]) place(entry);
    entry = *new_index[entry];
  }
  *histograms = std::move(ordered);
}

}  // namespace vorn
