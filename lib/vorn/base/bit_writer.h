// Writes the codestream's bits, least significant first.

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/base/byte_order.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/function_ref.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/padded_bytes.h"

namespace vorn {

using BitWriteClosure = FunctionRef<Status()>;

// Storage is settled once for a whole group of writes, in WriteWithBudget, so that Write neither
// grows nor returns a status. After any failure the writer is only good for destroying.
class BitWriter {
 public:
  static constexpr size_t kMaxBitsPerWrite = 56;

  // Without a manager nothing can be written until another writer is moved into it.
  BitWriter() = default;
  explicit BitWriter(const VornMemoryManager* memory) : storage_(memory) {}
  BitWriter(BitWriter&& other) noexcept { *this = std::move(other); }
  BitWriter& operator=(BitWriter&& other) noexcept {
    storage_ = std::move(other.storage_);
    state_ = std::exchange(other.state_, {});
    return *this;
  }

  const VornMemoryManager* memory() const { return storage_.memory(); }
  uint64_t BitsWritten() const { return state_.written; }

  // The content, with zeros after the last bit.
  ByteSpan Bytes() const {
    return {storage_.data(), static_cast<size_t>(DivCeil(state_.written, 8))};
  }
  PaddedBytes TakeBytes() &&;

  // Reserves room for `max_bits`, runs `writes`, and charges what it wrote to `layer` of `stats`,
  // which may be null. Fails if it wrote more. Reservations nest: bits count against the innermost
  // one only.
  Status WriteWithBudget(uint64_t max_bits, StatsLayer layer, EncoderStatsRecord* stats,
                         BitWriteClosure writes, bool count_as_histogram = false);

  // The same without statistics.
  Status WriteWithBudget(uint64_t max_bits, BitWriteClosure writes) {
    return WriteWithBudget(max_bits, StatsLayer::kHeaders, nullptr, writes);
  }

  // Only inside WriteWithBudget. `bits` has nothing set above its low `count`.
  VORN_INLINE void Write(size_t count, uint64_t bits) {
    VORN_ASSERT(count <= kMaxBitsPerWrite && bits >> count == 0);
    VORN_ASSERT(state_.open_reservations > 0);
    const uint64_t position = state_.written;
    if (VORN_UNLIKELY(position + count > state_.limit)) {
      state_.dropped_bits = true;
      return;
    }
    uint8_t* const at = storage_.data() + position / 8;
    state_.written = position + count;
    StoreLittleEndian<uint64_t>(*at | bits << position % 8, at);
  }

  // One Write in a reservation of its own.
  Status WriteField(size_t count, uint64_t bits, StatsLayer layer, EncoderStatsRecord* stats) {
    return WriteWithBudget(count, layer, stats, [&] {
      Write(count, bits);
      return Status::Ok();
    });
  }

  // ZeroPadToByte, with the bits charged to `layer`.
  Status WritePadding(StatsLayer layer, EncoderStatsRecord* stats) {
    return WriteField(static_cast<size_t>(-state_.written % 8), 0, layer, stats);
  }

  // Inside a reservation the padding counts against it; outside it needs none.
  void ZeroPadToByte();

  // The writer must stand at a byte boundary.
  Status AppendBytes(ByteSpan bytes);

  // At any position. The 8 bytes after those that hold the `count` bits must be readable.
  Status AppendBits(const uint8_t* bytes, uint64_t count);
  Status AppendUnaligned(const BitWriter& other) {
    return AppendBits(other.storage_.data(), other.BitsWritten());
  }

 private:
  struct State {
    uint64_t written = 0;
    uint64_t limit = 0;    // Storage exists for this many bits.
    uint64_t charged = 0;  // Bits that closed reservations have accounted for.
    size_t open_reservations = 0;
    bool dropped_bits = false;
  };

  // Makes sure of storage for `bits` beyond the limit.
  Status ReserveBeyondLimit(uint64_t bits);

  // The byte that holds the next bit is always zero from that bit up.
  PaddedBytes storage_;
  State state_;
};

}  // namespace vorn
