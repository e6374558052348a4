/*
 * Stores the colours packed in order of first sight and finds them through a hash table of their
 * numbers, with linear probing. Add grows the table before it searches, so a probe always ends at
 * a match or an empty slot.
 */
#include "vorn/modular/encode/color_table.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr size_t kMinSlots = 1024;
constexpr size_t kSlotsPerColor = 4;

}  // namespace

size_t ColorTable::SlotOf(const int32_t* color) const {
  constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
  uint64_t hash = 0;
  for (size_t k = 0; k < num_components_; ++k)
    hash = (hash + static_cast<uint32_t>(color[k])) * kGoldenRatio;

  const size_t mask = slots_.size() - 1;
  for (size_t slot = static_cast<size_t>(hash >> 32) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == kNotFound) return slot;
    const int32_t* stored = Color(slots_[slot]).data();
    int32_t difference = 0;
    for (size_t k = 0; k < num_components_; ++k) difference |= stored[k] ^ color[k];
    if (difference == 0) return slot;
  }
}

Status ColorTable::GrowSlots() {
  // Doubling from 1024 keeps the size a power of two, which the mask in SlotOf needs. With 256
  // colours the next Add moves to 2048 slots.
  const uint64_t num_slots = std::max<uint64_t>(kMinSlots, uint64_t{slots_.size()} * 2);
  slots_.Clear();
  VORN_TRY(slots_.Resize(num_slots, kNotFound));
  for (uint32_t id = 0; id < size(); ++id) slots_[SlotOf(Color(id).data())] = id;
  return Status::Ok();
}

ValueOrStatus<uint32_t> ColorTable::Add(const int32_t* color, uint64_t uses) {
  // Growing must come first, since it would invalidate the reference to the slot.
  if (size() >= slots_.size() / kSlotsPerColor) VORN_TRY(GrowSlots());
  uint32_t& id = slots_[SlotOf(color)];
  if (id == kNotFound) {
    VORN_TRY(components_.Append({color, num_components_}));
    VORN_TRY(uses_.PushBack(0));
    id = static_cast<uint32_t>(size() - 1);
  }
  uses_[id] += uses;
  return uint32_t{id};
}

uint32_t ColorTable::Find(const int32_t* color) const {
  // Without slots the mask would wrap to all ones.
  return slots_.empty() ? kNotFound : slots_[SlotOf(color)];
}

}  // namespace vorn
