/*
 * Edits a list of indices in place of the channels, which are moved into their final order once,
 * by the destructor. Insert appends new channels to channels_ and places only their indices; Erase
 * moves indices to erased_, so the two lists together name each channel once.
 */
#include "vorn/modular/channel_list_editor.h"

#include <numeric>
#include <utility>

namespace vorn {

ChannelListEditor::ChannelListEditor(std::vector<ModularChannel>& channels)
    : channels_(channels), order_(channels.size()) {
  std::iota(order_.begin(), order_.end(), 0u);
}

ChannelListEditor::~ChannelListEditor() {
  const size_t num_kept = order_.size();
  // This makes order_ a permutation of all channels, so that each cycle closes. An order of 2, 0,
  // 1 turns A B C into C B A, then C A B.
  order_.insert(order_.end(), erased_.begin(), erased_.end());
  // Permutes in place, cycle by cycle. A position that is settled refers to itself.
  for (uint32_t first = 0; first < order_.size(); ++first) {
    uint32_t position = first;
    while (order_[position] != first) {
      const uint32_t source = std::exchange(order_[position], position);
      std::swap(channels_[position], channels_[source]);
      position = source;
    }
    order_[position] = position;
  }
  channels_.resize(num_kept);
}

Status ChannelListEditor::Insert(size_t position, size_t count) {
  VORN_REQUIRE(size() + count <= kMaxModularChannels);
  const auto first = order_.insert(order_.begin() + position, count, 0);
  std::iota(first, first + count, static_cast<uint32_t>(channels_.size()));
  channels_.resize(channels_.size() + count);
  return Status::Ok();
}

void ChannelListEditor::Erase(size_t position, size_t count) {
  const auto first = order_.begin() + position;
  erased_.insert(erased_.end(), first, first + count);
  order_.erase(first, first + count);
}

}  // namespace vorn
