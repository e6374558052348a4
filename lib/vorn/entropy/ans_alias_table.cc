/*
 * Builds the table that maps each of the kAnsTotal slots to a symbol. BuildAnsAliasTable first
 * drops trailing zeros and checks the sum, because the pairing relies on it. A histogram with a
 * single symbol then goes to FillForSoleSymbol, any other to FillByPairing, which moves the excess
 * of frequent symbols into the buckets of rare ones.
 */
#include "vorn/entropy/ans_alias_table.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace vorn {
namespace {

// Push and Pop do not check bounds. A bucket sits on at most one stack, and only once, so the
// capacity is enough.
class BucketStack {
 public:
  bool empty() const { return size_ == 0; }
  void Push(uint32_t bucket) { buckets_[size_++] = static_cast<uint8_t>(bucket); }
  uint32_t Pop() { return buckets_[--size_]; }

 private:
  std::array<uint8_t, kAnsMaxAlphabetSize> buckets_;
  size_t size_ = 0;
};

// Every slot's offset is its own index, so that coding the symbol leaves the state as it is.
void FillForSoleSymbol(size_t symbol, uint32_t bucket_size, Span<AnsAliasEntry> entries) {
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // Cutoff 0 gives every position to `right_value`, and a freq0 of 0 lets the XOR yield
    // kAnsTotal.
    entries[i] = {0, static_cast<uint8_t>(symbol), 0, static_cast<uint16_t>(bucket_size * i),
                  kAnsTotal};
  }
}

// Tops up each underfull bucket from an overfull one. The order of the stacks is part of the
// format. `counts` has one element per entry.
void FillByPairing(const uint32_t* counts, uint32_t bucket_size, Span<AnsAliasEntry> entries) {
  std::array<uint32_t, kAnsMaxAlphabetSize> unplaced;
  BucketStack overfull;
  BucketStack underfull;
  const auto sort_in = [&](uint32_t bucket) {
    // An exactly full bucket goes on neither stack and keeps itself as `right_value`.
    if (unplaced[bucket] > bucket_size) overfull.Push(bucket);
    if (unplaced[bucket] < bucket_size) underfull.Push(bucket);
  };
  for (uint32_t i = 0; i < entries.size(); ++i) {
    entries[i] = {0, static_cast<uint8_t>(i), static_cast<uint16_t>(counts[i]), 0, 0};
    unplaced[i] = counts[i];
    sort_in(i);
  }

  // The counts fill the table exactly, so the two stacks run out together.
  while (!overfull.empty()) {
    const uint32_t donor = overfull.Pop();
    const uint32_t bucket = underfull.Pop();
    unplaced[donor] -= bucket_size - unplaced[bucket];
    AnsAliasEntry& entry = entries[bucket];
    entry.cutoff = static_cast<uint8_t>(unplaced[bucket]);
    entry.right_value = static_cast<uint8_t>(donor);
    // The donor keeps its lower ranks and gives away the upper ones. With buckets of 128, a donor
    // at 200 tops up a bucket at 100: it drops to 172, the offset is 72, and positions 100 to 127
    // become its ranks 172 to 199.
    entry.offsets1 = static_cast<uint16_t>(unplaced[donor] - unplaced[bucket]);
    entry.freq1_xor_freq0 = static_cast<uint16_t>(counts[donor] ^ counts[bucket]);
    sort_in(donor);
  }
}

}  // namespace

void FillUniformHistogram(Span<uint32_t> counts) {
  const auto size = static_cast<uint32_t>(counts.size());
  // Three counts become 1366, 1365 and 1365. `counts` must not be empty.
  for (uint32_t i = 0; i < size; ++i) counts[i] = kAnsTotal / size + (i < kAnsTotal % size);
}

Status BuildAnsAliasTable(Span<const uint32_t> counts, uint32_t log_alphabet_size,
                          AnsAliasEntry* entries) {
  VORN_ASSERT(log_alphabet_size >= kAnsMinLogAlphabetSize &&
              log_alphabet_size <= kAnsMaxLogAlphabetSize);
  const Span<AnsAliasEntry> table(entries, size_t{1} << log_alphabet_size);
  const uint32_t bucket_size = kAnsTotal >> log_alphabet_size;

  while (!counts.empty() && counts.back() == 0) counts = counts.first(counts.size() - 1);
  if (counts.empty()) {
    FillForSoleSymbol(0, bucket_size, table);
    return Status::Ok();
  }
  VORN_REQUIRE(counts.size() <= table.size());
  VORN_REQUIRE(std::accumulate(counts.begin(), counts.end(), uint64_t{0}) == kAnsTotal);

  // The last count is not zero here, so a sole symbol can only be the last one.
  if (counts.back() == kAnsTotal) {
    FillForSoleSymbol(counts.size() - 1, bucket_size, table);
  } else {
    std::array<uint32_t, kAnsMaxAlphabetSize> padded{};
    std::copy(counts.begin(), counts.end(), padded.begin());
    FillByPairing(padded.data(), bucket_size, table);
  }
  return Status::Ok();
}

}  // namespace vorn
