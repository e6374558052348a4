/*
 * Turns token streams into the histograms of an entropy code, the context map that assigns them,
 * and a cost estimate. `EncodeTokenHistograms` runs one `EntropyCodeBuilder`, whose steps each use
 * what the earlier ones settled: LZ77, symbol counts, ANS or prefix codes, clusters, hybrid
 * integers, alphabet size and finally the codes. A code may grow over several builds, in which
 * case old histograms and map entries stay as they are and new ones are appended. LZ77 may replace
 * the caller's streams, so tokens must be written from the streams as they are after the build.
 */
#include "vorn/entropy/encode/entropy_encoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/encode/histogram_clustering.h"
#include "vorn/entropy/encode/hybrid_uint_search.h"
#include "vorn/entropy/encode/lz77_search.h"
#include "vorn/entropy/encode/renumbering.h"
#include "vorn/entropy/encode/token_counting.h"

namespace vorn {
namespace {

constexpr uint32_t kNumByteSymbols = 256;

// The counts that a finished code is ideal for.
SymbolHistogram ImpliedHistogram(const HistogramCode& code) {
  // Only one of the two codes is filled, so only one loop adds anything. Prefix lengths 1, 2 and 2
  // give counts in the ratio 2 : 1 : 1, and length 0 marks an unused symbol.
  SymbolHistogram histogram;
  for (uint32_t symbol = 0; symbol < code.prefix.size(); ++symbol) {
    const uint32_t length = code.prefix[symbol].length;
    if (length != 0) histogram.Add(symbol, 1u << (kMaxPrefixCodeLength - length));
  }
  for (uint32_t symbol = 0; symbol < code.ans.symbols.size(); ++symbol) {
    histogram.Add(symbol, code.ans.symbols[symbol].frequency);
  }
  return histogram;
}

// One build: from token streams to new histograms in the code and new entries in the context map.
class EntropyCodeBuilder {
 public:
  EntropyCodeBuilder(const VornMemoryManager* memory, const EntropyCoderOptions& options,
                     Span<TokenStream> streams, BuiltEntropyCode* code)
      : memory_(memory), options_(options), streams_(streams), code_(*code) {}

  // Returns the estimated bits of the new histograms and of the symbols.
  ValueOrStatus<uint64_t> Build(size_t num_contexts, ContextMap* context_map) {
    // LZ77 goes first because it can replace the streams that are counted next, and because its
    // distances take one more context, numbered after the caller's.
    VORN_TRY(SettleLz77(num_contexts));
    VORN_TRY(CountSymbols(num_contexts + code_.lz77.enabled));
    if (options_.fresh_code) code_.use_prefix_codes = PrefersPrefixCodes();
    if (options_.add_flat_histogram) VORN_TRY(AddFlatHistogram());

    // Taken after the flat histogram is added, so that one is neither rebuilt below nor part of
    // the returned cost.
    const size_t first_new = code_.histograms.size();
    VORN_TRY_ASSIGN(const Span<const uint8_t> new_entries, Cluster(context_map));
    // `clusters_` starts with one entry per existing histogram, so the resize only appends.
    code_.histograms.resize(clusters_.size(), EmptyHistogramCode());
    VORN_TRY(ChooseAlphabet(SettleHybridUints(/*has_previous=*/first_new > 0, new_entries)));

    uint64_t cost = 0;
    for (size_t h = first_new; h < clusters_.size(); ++h) {
      VORN_TRY_ASSIGN(const uint64_t bits, BuildCode(clusters_[h].Counts(), &code_.histograms[h]));
      cost += bits;
    }
    return cost;
  }

 private:
  static constexpr size_t kMaxClustersPerBuild = 128;

  Status SettleLz77(size_t num_contexts) {
    constexpr uint32_t kPrefixMinSymbol = 512;
    if (!options_.fresh_code) return Status::Ok();
    code_.lz77.enabled = false;
    // Symbols from here on stand for copy lengths, so the threshold has to be settled before
    // anything is counted.
    code_.lz77.min_symbol =
        options_.force_prefix_codes ? kPrefixMinSymbol : Lz77Settings::kDefaultMinSymbol;
    // The distance context would shift the contexts of every later region.
    if (options_.streaming && options_.add_flat_histogram) return Status::Ok();
    return ApplyLz77(memory_, options_, num_contexts, streams_, &code_.lz77);
  }

  Status CountSymbols(size_t num_contexts) {
    // All contexts are counted with the same initial parameters. A search may choose others later,
    // once the clusters are known.
    VORN_TRY_ASSIGN(contexts_,
                    CountContextHistograms(memory_, num_contexts, streams_,
                                           EmptyHistogramCode().uint_params, code_.lz77));
    if (!options_.add_byte_symbols) return Status::Ok();
    // No context is empty after this, so clustering places each one by its counts and every new
    // cluster can code all byte symbols.
    for (SymbolHistogram& histogram : contexts_) {
      for (uint32_t symbol = 0; symbol < kNumByteSymbols; ++symbol) histogram.Add(symbol);
    }
    return Status::Ok();
  }

  // ANS spends 32 bits on its state, which short or wholly predictable streams do not earn back.
  bool PrefersPrefixCodes() {
    // The tokens are counted after LZ77 has had its turn. With 99 of them the code is a prefix
    // code, while with 100 the remaining test is whether every context has almost no entropy.
    constexpr uint64_t kMinAnsTokens = 100;
    const auto is_predictable = [](SymbolHistogram& h) { return h.ComputeEntropy() < 1e-5f; };
    return options_.force_prefix_codes || options_.clustering_mode == ClusteringMode::kQuick ||
           CountTokens(streams_) < kMinAnsTokens ||
           std::all_of(contexts_.begin(), contexts_.end(), is_predictable);
  }

  HistogramCode EmptyHistogramCode() const {
    return {InitialHybridUintParams(options_.hybrid_uint_mode), {}, {}};
  }

  Status AddFlatHistogram() {
    VORN_REQUIRE(code_.histograms.size() < kMaxHistograms);
    std::vector<uint32_t> counts(kNumByteSymbols);
    FillUniformHistogram(counts);
    // `BuildCode` needs the size now, before `ChooseAlphabet` has run. For ANS the later steps
    // keep it, since a code that already has a histogram gets the largest alphabet.
    code_.log_alphabet_size = kAnsMaxLogAlphabetSize;
    // In a fresh code this is histogram 0, where clustering also sends empty contexts. A context
    // that this region never used can therefore still code data of later regions.
    code_.histograms.push_back(EmptyHistogramCode());
    return BuildCode(counts, &code_.histograms.back()).status();
  }

  // Returns the entries that it adds to the map.
  ValueOrStatus<Span<const uint8_t>> Cluster(ContextMap* context_map) {
    if (context_map->memory() == nullptr) *context_map = ContextMap(memory_);
    // Entries of earlier builds stay in front. The returned span points into the map, so the map
    // must not be resized while the span is in use.
    const size_t first_entry = context_map->size();
    VORN_TRY(context_map->Resize(uint64_t{first_entry} + contexts_.size()));
    const Span<uint8_t> entries = Span<uint8_t>(*context_map).subspan(first_entry);

    // Old histograms come first, so that cluster and histogram indices agree and new contexts can
    // reuse an old code.
    for (const HistogramCode& histogram : code_.histograms) {
      clusters_.push_back(ImpliedHistogram(histogram));
    }
    // With LZ77 on, even a single context of the caller makes two here.
    if (contexts_.size() == 1) {
      // No map is written for one context, so there is no way to name a second histogram.
      VORN_REQUIRE(clusters_.empty());
      clusters_.push_back(std::move(contexts_[0]));
    } else {
      VORN_TRY(GroupSimilarHistograms(memory_, options_, contexts_, kMaxClustersPerBuild,
                                      &clusters_, entries));
    }
    contexts_.Release();
    return entries;
  }

  // Returns the least log alphabet size that ANS may then have.
  uint32_t SettleHybridUints(bool has_previous, Span<const uint8_t> context_map) {
    // Holds every token of the fixed configurations, but no copy lengths.
    constexpr uint32_t kFixedLogAlphabetSize = 7;

    // Histograms of other builds cannot be revised, so all are made for the largest alphabet.
    if (options_.streaming || has_previous) return kAnsMaxLogAlphabetSize;
    const HybridUintMode mode = options_.hybrid_uint_mode;
    if (mode != HybridUintMode::kShortSearch && mode != HybridUintMode::kFullSearch) {
      // Copy lengths start at `min_symbol` and may lie beyond the 128 symbols that a log size of 7
      // allows.
      return code_.lz77.enabled ? kAnsMaxLogAlphabetSize : kFixedLogAlphabetSize;
    }
    SearchHybridUintParams(mode, streams_, context_map, clusters_, &code_);
    // The least size is enough here, as `ChooseAlphabet` raises it to fit the symbols that occur.
    return kAnsMinLogAlphabetSize;
  }

  Status ChooseAlphabet(uint32_t min_ans_log_size) {
    if (code_.use_prefix_codes) {
      code_.log_alphabet_size = kPrefixLogAlphabetSize;
      return Status::Ok();
    }
    code_.log_alphabet_size = min_ans_log_size;
    // All histograms share one size, so the longest cluster decides. From a minimum of 7, a
    // cluster with 200 counts raises it to 8. Builds that start from the maximum can only keep it
    // or fail, so codes made earlier still match.
    for (const SymbolHistogram& cluster : clusters_) {
      code_.log_alphabet_size =
          std::max(code_.log_alphabet_size, CeilLog2(cluster.Counts().size()));
    }
    VORN_REQUIRE(code_.log_alphabet_size <= kAnsMaxLogAlphabetSize);
    return Status::Ok();
  }

  // Returns the bits of the histogram and its symbols.
  ValueOrStatus<uint64_t> BuildCode(Span<const uint32_t> counts, HistogramCode* histogram) const {
    if (!code_.use_prefix_codes) {
      AnsChoice choice = ChooseAnsShift(counts, options_.ans_shift_search);
      VORN_TRY_ASSIGN(histogram->ans,
                      BuildAnsCode(std::move(choice.distribution), code_.log_alphabet_size));
      // Only the distribution was moved out of `choice`, so its cost is still valid. The fraction
      // is dropped.
      return static_cast<uint64_t>(choice.cost);
    }
    histogram->prefix = BuildPrefixCode(counts);
    BitSink counter;
    WritePrefixCode(histogram->prefix, counter);
    uint64_t bits = counter.count();
    // Adds count times length for each symbol, so counts 5 and 3 with one-bit codes add 8 bits.
    // The prefix code must have an entry for every count, used or not.
    for (size_t i = 0; i < counts.size(); ++i) {
      bits += uint64_t{counts[i]} * histogram->prefix[i].length;
    }
    return bits;
  }

  const VornMemoryManager* memory_;
  const EntropyCoderOptions& options_;
  Span<TokenStream> streams_;
  BuiltEntropyCode& code_;
  // Filled by `CountSymbols` and released by `Cluster`, which leaves only the clusters for the
  // later steps.
  ManagedVector<SymbolHistogram> contexts_;
  std::vector<SymbolHistogram> clusters_;  // One per histogram of the code, old and new.
};

}  // namespace

ValueOrStatus<uint64_t> EncodeTokenHistograms(const VornMemoryManager* memory,
                                              const EntropyCoderOptions& options,
                                              size_t num_contexts, Span<TokenStream> streams,
                                              BuiltEntropyCode* code, ContextMap* context_map,
                                              BitWriter* writer, StatsLayer layer,
                                              EncoderStatsRecord* stats) {
  // Any cluster must be able to count them all.
  const uint64_t added = options.add_byte_symbols ? kNumByteSymbols * (num_contexts + 1ull) : 0;
  // The extra 1 in the sum above allows for the LZ77 distance context. With byte symbols, 1000
  // contexts add 256 * 1001 = 256256 counts.
  VORN_REQUIRE(CountTokens(streams) + added <= INT32_MAX);

  EntropyCodeBuilder builder(memory, options, streams, code);
  VORN_TRY_ASSIGN(const uint64_t histogram_bits, builder.Build(num_contexts, context_map));
  if (writer != nullptr) {
    VORN_TRY(WriteStoredEntropyCode(*code, *context_map, *writer, layer, stats));
  }
  VORN_TRY_ASSIGN(const uint64_t header_bits, EntropyCodeHeaderBits(*code));
  return header_bits + histogram_bits;
}

// Takes the stream by value because the build may replace it with its LZ77 form, and that form is
// what has to be written.
Status WriteCodeAndTokens(const EntropyCoderOptions& options, size_t num_contexts,
                          TokenStream tokens, BitWriter& writer, StatsLayer layer,
                          EncoderStatsRecord* stats) {
  BuiltEntropyCode code;
  ContextMap context_map;
  VORN_TRY(EncodeTokenHistograms(writer.memory(), options, num_contexts, {&tokens, 1}, &code,
                                 &context_map, &writer, layer, stats)
               .status());
  return WriteTokensWithBudget(tokens, code, context_map, 0, writer, layer, stats);
}

void DropUnusedHistograms(BuiltEntropyCode* code, Span<uint8_t> context_map) {
  // Starting from 0 lets histograms of earlier builds be dropped or renumbered too.
  RenumberByFirstUse(0, &code->histograms, context_map);
}

}  // namespace vorn
