/*
 * Wraps the library's bit, field and entropy writers so that a failure ends the program instead of
 * being returned, and writes Modular streams with them. A stream is a code followed by the tokens
 * that use it: PutStream writes both, while PutCode and PutTokens let several streams share a
 * code. PutGlobalTree may leave such a shared code behind, which PutImage then uses for each later
 * image, so it has to be called first.
 */
#include "support/stream_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "support/random.h"
#include "vorn/modular/group_header.h"

namespace vorn::test {
namespace {

constexpr EntropyCoderOptions kPlainCode = {ClusteringMode::kFarthestFirst,
                                            HybridUintMode::kFixed420,
                                            Lz77Method::kNone,
                                            AnsShiftSearch::kThreeShifts,
                                            {}};

enum TreeContext {
  kSplitValue,
  kProperty,
  kPredictor,
  kOffset,
  kMultiplierLog,
  kMultiplierBits,
  kNumTreeContexts
};

// The global tree predicts a stream's samples as its index, up to this one.
constexpr size_t kLastDistinctStream = 40;

// A property of 0 marks a leaf, whereas a split stores its property plus one. The offset is added
// to each residual on decoding.
void AddLeaf(size_t offset, Tokens& tree) {
  tree.Add(kProperty, 0);
  tree.Add(kPredictor, 0);
  tree.AddSigned(kOffset, static_cast<int32_t>(offset));
  tree.Add(kMultiplierLog, 0);
  tree.Add(kMultiplierBits, 0);
}

// A chain of "stream index > i", breadth first and with the "yes" child first.
Tokens GlobalTree() {
  constexpr size_t kStreamIndexProperty = 1;
  Tokens tree;
  for (size_t i = 0; i < kLastDistinctStream; ++i) {
    tree.Add(kProperty, kStreamIndexProperty + 1);
    tree.AddSigned(kSplitValue, static_cast<int32_t>(i));
    // After the root, each level holds a split and then the "no" leaf of the split before it: ">
    // 1" and leaf 0, then "> 2" and leaf 1.
    if (i > 0) AddLeaf(i - 1, tree);
  }
  // Both children of the last split, "> 39", are leaves, which makes 41 in all.
  AddLeaf(kLastDistinctStream, tree);
  AddLeaf(kLastDistinctStream - 1, tree);
  return tree;
}

// Has every token in every context, so that its code can be written before any sample is known.
Tokens EveryToken(size_t num_contexts) {
  Tokens tokens;
  for (size_t context = 0; context < num_contexts; ++context) {
    for (uint32_t value = 0; value < 16; ++value) tokens.Add(context, value);
    // From 16 on, values of the same length and top three bits share a token, so the smallest of
    // each range stands for it: 16, 20, 24, 28, 32, 40 and so on up to 7 << 29, which still fits
    // in 32 bits.
    for (uint32_t shift = 2; shift < 30; ++shift) {
      for (uint32_t top_bits = 4; top_bits < 8; ++top_bits) tokens.Add(context, top_bits << shift);
    }
  }
  return tokens;
}

}  // namespace

void Check(Status status, const char* file, int line) {
  if (status.ok()) return;
  std::fprintf(stderr, "%s:%d: the stream cannot be written\n", file, line);
  std::abort();
}

std::vector<uint32_t> RandomPermutation(size_t size, size_t skip, uint64_t seed) {
  std::vector<uint32_t> permutation(size);
  std::iota(permutation.begin(), permutation.end(), 0u);
  Random random(seed);
  // Each position is swapped with itself or a later one, so the first `skip` entries never move.
  for (size_t i = skip; i < size; ++i)
    std::swap(permutation[i], permutation[i + random.Below(size - i)]);
  return permutation;
}

void SectionWriter::Put(size_t count, uint64_t value) {
  Check(bits.WriteWithBudget(count, [&] {
    // A value that needs more than `count` bits ends the program rather than being cut off. A
    // count of 0 takes only the value 0.
    VORN_REQUIRE(value >> count == 0);
    bits.Write(count, value);
    return Status::Ok();
  }));
}

void SectionWriter::PutU32(const U32Coding& coding, uint32_t value) {
  Check(
      bits.WriteWithBudget(U32MaxBits(coding), [&] { return WriteU32Field(coding, value, bits); }));
}

void SectionWriter::PutF16(float value) {
  Check(bits.WriteWithBudget(kF16Bits, [&] { return WriteF16Field(value, bits); }));
}

void SectionWriter::PutBundle(FieldBundle& bundle) {
  Check(WriteFieldBundle(bundle, bits, StatsLayer::kHeaders, nullptr));
}

void SectionWriter::PutStream(size_t num_contexts, Tokens tokens) {
  PutTokens(PutCode(kPlainCode, num_contexts, {&tokens.stream, 1}), tokens.stream);
}

SharedCode SectionWriter::PutCode(const EntropyCoderOptions& options, size_t num_contexts,
                                  Span<TokenStream> streams) {
  SharedCode shared;
  Check(EncodeTokenHistograms(bits.memory(), options, num_contexts, streams, &shared.code,
                              &shared.context_map, &bits, StatsLayer::kHeaders, nullptr)
            .status());
  return shared;
}

void SectionWriter::PutTokens(const SharedCode& code, const TokenStream& tokens) {
  Check(WriteTokensWithBudget(tokens, code.code, code.context_map, 0, bits, StatsLayer::kHeaders,
                              nullptr));
}

void ModularStreamWriter::PutGlobalTree(bool present, SectionWriter& out) {
  out.Put(1, present);
  if (!present) return;
  out.PutStream(kNumTreeContexts, GlobalTree());
  // These tokens only shape the histograms and are not written themselves.
  Tokens tokens = EveryToken(kLastDistinctStream + 1);
  global_code_ = out.PutCode(kPlainCode, kLastDistinctStream + 1, {&tokens.stream, 1});
}

void ModularStreamWriter::PutImage(size_t stream_index, const std::vector<Channel>& channels,
                                   SectionWriter& out,
                                   const std::vector<ModularTransform>& transforms,
                                   bool has_header) const {
  if (channels.empty() && !has_header) return;
  ModularGroupHeader header;
  header.use_global_tree = global_code_.has_value();
  header.transforms = transforms;
  out.PutBundle(header);

  // The contexts of the global tree all have the same histogram.
  const auto prediction =
      static_cast<int32_t>(global_code_ ? std::min(stream_index, kLastDistinctStream) : 0);
  // The subtraction makes up for the leaf's offset: under the global tree, a sample of 10 in
  // stream 3 is coded as 7.
  Tokens residuals;
  for (const auto& [rect, sample] : channels) {
    for (size_t y = rect.y0; y < rect.y1(); ++y) {
      for (size_t x = rect.x0; x < rect.x1(); ++x)
        residuals.AddSigned(0, WrappingSub(sample(x, y), prediction));
    }
  }
  // Channels without samples leave just the header, with no tree or code after it.
  if (residuals.stream.empty()) return;
  if (global_code_) return out.PutTokens(*global_code_, residuals.stream);
  Tokens tree;
  AddLeaf(0, tree);
  out.PutStream(kNumTreeContexts, std::move(tree));
  out.PutStream(1, std::move(residuals));
}

}  // namespace vorn::test
