// Inserts and erases channels in the middle of a list. A small header can ask for that tens of
// thousands of times in a list just as long, so until the end only short indices are moved.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/modular/modular_image.h"

namespace vorn {

// `channels` may not be used until the editor is destroyed.
class ChannelListEditor {
 public:
  explicit ChannelListEditor(std::vector<ModularChannel>& channels);
  ~ChannelListEditor();

  ChannelListEditor(const ChannelListEditor&) = delete;
  ChannelListEditor& operator=(const ChannelListEditor&) = delete;

  size_t size() const { return order_.size(); }
  ModularChannel& operator[](size_t position) { return channels_[order_[position]]; }

  // The new channels are empty. Fails if that makes more than kMaxModularChannels.
  Status Insert(size_t position, size_t count);
  void Erase(size_t position, size_t count);

 private:
  // In the order of their arrival, those that were erased included.
  std::vector<ModularChannel>& channels_;
  // Indices into it.
  std::vector<uint32_t> order_;
  std::vector<uint32_t> erased_;
};

}  // namespace vorn
