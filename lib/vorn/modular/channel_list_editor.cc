#include "vorn/modular/channel_list_editor.h"

#include <numeric>
#include <utility>

namespace vorn {

ChannelListEditor::ChannelListEditor(std::vector<ModularChannel>& channels)
    : channels_(channels), order_(channels.size()) {
  std::iota(order_.begin(), order_.end(), 0u);
}

ChannelListEditor::~ChannelListEditor() {
  std::vector<ModularChannel> ordered;
  ordered.reserve(order_.size());
  for (const uint32_t index : order_) ordered.push_back(std::move(channels_[index]));
  channels_ = std::move(ordered);
}

Status ChannelListEditor::Insert(size_t position, size_t count) {
  VORN_REQUIRE(size() + count <= kMaxModularChannels);
  const auto first = order_.insert(order_.begin() + position, count, 0);
  std::iota(first, first + count, static_cast<uint32_t>(channels_.size()));
  channels_.resize(channels_.size() + count);
  return Status::Ok();
}

void ChannelListEditor::Erase(size_t position, size_t count) {
  order_.erase(order_.begin() + position, order_.begin() + position + count);
}

}  // namespace vorn
