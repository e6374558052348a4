/*
 * Makes room in the byte storage before bits are written, and accounts for them afterwards.
 * WriteWithBudget raises the limit, runs the writes, then gives back what was not used and charges
 * the rest to a layer. AppendBits works inside such a budget; AppendBytes reserves what it lacks
 * by itself.
 */
#include "vorn/base/bit_writer.h"

#include <algorithm>

namespace vorn {

Status BitWriter::ReserveBeyondLimit(uint64_t bits) {
  VORN_TRY_ASSIGN(const uint64_t limit, CheckedAdd<uint64_t>(state_.limit, bits));
  // The buffer's size tells it how much to keep when it grows.
  VORN_TRY(storage_.Resize(Bytes().size()));
  // The extra byte leaves room for the one that follows the last full byte: a limit of 16 bits
  // reserves 3.
  return storage_.Reserve(limit / 8 + 1);
}

PaddedBytes BitWriter::TakeBytes() && {
  [[maybe_unused]] const Status within_capacity = storage_.Resize(Bytes().size());
  VORN_ASSERT(within_capacity.ok());
  state_ = {};
  return std::move(storage_);
}

Status BitWriter::WriteWithBudget(uint64_t max_bits, StatsLayer layer, EncoderStatsRecord* stats,
                                  BitWriteClosure writes, bool count_as_histogram) {
  VORN_TRY(ReserveBeyondLimit(max_bits));
  const State before = state_;
  state_.limit += max_bits;
  ++state_.open_reservations;
  const Status result = writes();
  --state_.open_reservations;

  const uint64_t written = state_.written - before.written;
  // Bits that nested calls have charged are not charged again: of 100 bits written, 30 of them in
  // a nested call, 70 count here.
  const uint64_t used = written - (state_.charged - before.charged);
  VORN_REQUIRE(used <= max_bits && !state_.dropped_bits);
  state_.charged += used;
  state_.limit = std::min(state_.limit, before.limit + written);
  // The bits are recorded even if the writes failed, but then not as histogram bits.
  if (stats != nullptr) {
    stats->layer(layer).total_bits += used;
    if (count_as_histogram && result.ok()) stats->layer(layer).histogram_bits += used;
  }
  return result;
}

void BitWriter::ZeroPadToByte() {
  if (state_.written % 8 == 0) return;
  state_.written = RoundUpTo(state_.written, 8);
  state_.limit = std::max(state_.limit, state_.written);
  storage_.data()[state_.written / 8] = 0;
}

Status BitWriter::AppendBytes(ByteSpan bytes) {
  if (bytes.empty()) return Status::Ok();
  VORN_REQUIRE(state_.written % 8 == 0);
  const uint64_t bits = uint64_t{bytes.size()} * 8;
  const uint64_t reserved = state_.limit - state_.written;
  // Only the shortfall is reserved: 80 bits with 24 still free need 56 more.
  VORN_TRY(ReserveBeyondLimit(bits - std::min(bits, reserved)));
  *std::copy(bytes.begin(), bytes.end(), storage_.data() + state_.written / 8) = 0;
  state_.written += bits;
  state_.limit = std::max(state_.limit, state_.written);
  return Status::Ok();
}

Status BitWriter::AppendBits(const uint8_t* bytes, uint64_t count) {
  return WriteWithBudget(count, [&] {
    uint64_t done = 0;
    // On a byte boundary, 20 bits are copied as 2 bytes and the last 4 go through Write.
    if (state_.written % 8 == 0) {
      VORN_TRY(AppendBytes({bytes, static_cast<size_t>(count / 8)}));
      done = count / 8 * 8;
    }
    for (; done < count; done += kMaxBitsPerWrite) {
      const auto step = static_cast<size_t>(std::min<uint64_t>(count - done, kMaxBitsPerWrite));
      Write(step, LoadLittleEndian<uint64_t>(bytes + done / 8) & LowBitsMask(step));
    }
    return Status::Ok();
  });
}

}  // namespace vorn
