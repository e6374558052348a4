/*
 * Looks for stretches of tokens that repeat earlier ones and, if copying them saves enough bits,
 * puts a length token and a distance token in their place. ApplyLz77 drives one Lz77Search:
 * FindCopies fills a list of copies per stream and estimates the saving, Optimize may replace the
 * lists, and ReplaceStreams applies them, so the order of these calls matters. Optimize takes its
 * costs from trial streams rewritten with the first lists, then runs Lz77OptimalParse over the
 * real ones. The caller's streams stay untouched until all steps that can fail are over.
 */
#include "vorn/entropy/encode/lz77_search.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vorn/entropy/encode/lz77_cost_model.h"
#include "vorn/entropy/encode/token_counting.h"
#include "vorn/entropy/encode/token_hash_chain.h"

namespace vorn {
namespace {

struct Copy {
  uint32_t position;
  Lz77Match match;
};

// The copies of one stream, in order. No stream is rewritten until it is clear that they pay.
using Parse = ManagedVector<Copy>;

// The symbol for distance 1.
uint32_t RunDistanceSymbol(uint32_t row_width) { return row_width > 0 ? 1 : 0; }

// The cheapest way through a stream, by dynamic programming over its positions.
class Lz77OptimalParse {
 public:
  Lz77OptimalParse(const VornMemoryManager* memory, const SymbolCostModel& model,
                   const Lz77Settings& lz77, uint32_t distance_context)
      : model_(model),
        lz77_(lz77),
        distance_context_(distance_context),
        nodes_(memory),
        symbol_by_length_(memory) {}

  Status Run(Span<const EntropyToken> tokens, uint32_t row_width, TokenHashChain& chain,
             Parse* parse) {
    nodes_.Clear();
    // Node i stands for the point before token i, and the extra last node for the finished stream.
    // Infinity marks a node that no step has reached yet.
    VORN_TRY(nodes_.Resize(tokens.size() + 1, {std::numeric_limits<double>::infinity(), {}}));
    nodes_[0].cost = 0;
    // No match is longer than the stream, so ListMatches can append without a check for room.
    VORN_TRY(symbol_by_length_.Reserve(tokens.size() + 1));

    uint32_t next_search = 0;
    uint32_t positions_in_run = 0;
    for (uint32_t i = 0; i < tokens.size(); ++i) {
      // Each step leads to a later position, so the cost of node i is final once the loop gets
      // here. This step is taken even where the search is skipped, which keeps every position
      // within reach.
      Relax(i + 1, nodes_[i].cost + model_.ValueCost(tokens[i]), {});
      if (i < next_search) continue;
      const Lz77Match longest = ListMatches(i, chain);
      if (longest.length == 0) continue;
      RelaxCopies(i, tokens[i].context());

      // Searching from every position inside a long match would take quadratic time.
      const bool is_run = longest.distance_symbol == RunDistanceSymbol(row_width);
      positions_in_run = is_run ? positions_in_run + 1 : 0;
      if (longest.length >= kVeryLongMatch ||
          (positions_in_run >= kRunPositionsSearched && longest.length > kTailSearched)) {
        // The last 8 positions of the match are still searched, since a copy from there may reach
        // beyond it: length 200 at position 1000 gives 1192. Both conditions above imply a length
        // over 8, so the subtraction cannot wrap.
        next_search = i + longest.length - kTailSearched;
        positions_in_run = 0;
      }
    }
    return TraceBack(parse);
  }

 private:
  static constexpr uint32_t kVeryLongMatch = 128;
  static constexpr uint32_t kRunPositionsSearched = 8;
  static constexpr uint32_t kTailSearched = 8;
  static constexpr uint32_t kNoSymbol = UINT32_MAX;

  // The cheapest known way to a position, and its last step. A plain value has length 0.
  struct Node {
    double cost;
    Lz77Match step;
  };

  void Relax(uint32_t position, double cost, Lz77Match step) {
    if (cost < nodes_[position].cost) nodes_[position] = {cost, step};
  }

  // Notes the smallest distance symbol for each length that a match has. Returns the longest.
  Lz77Match ListMatches(uint32_t position, TokenHashChain& chain) {
    symbol_by_length_.Clear();
    chain.ForEachMatch(position, [this](Lz77Match match) {
      // Lengths that no match has are filled with kNoSymbol, the largest value, which gives way to
      // any real symbol under std::min.
      while (symbol_by_length_.size() <= match.length) {
        symbol_by_length_.PushBackReserved(kNoSymbol);
      }
      uint32_t& symbol = symbol_by_length_[match.length];
      symbol = std::min(symbol, match.distance_symbol);
    });
    if (symbol_by_length_.empty()) return {};
    return {static_cast<uint32_t>(symbol_by_length_.size() - 1), symbol_by_length_.back()};
  }

  // A match also serves for every shorter length.
  void RelaxCopies(uint32_t position, uint32_t context) {
    uint32_t symbol = kNoSymbol;
    // Going down from the longest keeps in `symbol` the smallest one of all matches at least this
    // long. With symbol 20 for length 8 and symbol 9 for length 5, lengths 8 to 6 use 20 and those
    // from 5 down use 9. To keep `length` from wrapping, the list must not be empty and min_length
    // must be above 0.
    for (auto length = static_cast<uint32_t>(symbol_by_length_.size() - 1);
         length >= lz77_.min_length; --length) {
      symbol = std::min(symbol, symbol_by_length_[length]);
      const SplitValue split = lz77_.length_params.Split(length - lz77_.min_length);
      const float cost = model_.SymbolCost(context, lz77_.min_symbol + split.token) +
                         static_cast<float>(split.extra_bit_count) +
                         model_.ValueCost({distance_context_, symbol});
      Relax(position + length, nodes_[position].cost + cost, {length, symbol});
    }
  }

  Status TraceBack(Parse* parse) const {
    parse->Clear();
    // The step in a node is the one that ends there, so the walk starts at the end of the stream
    // and meets the copies last to first. A plain value has length 0 but still moves back by one.
    for (auto position = static_cast<uint32_t>(nodes_.size() - 1); position > 0;) {
      const Lz77Match step = nodes_[position].step;
      position -= std::max(step.length, 1u);
      if (step.length > 0) VORN_TRY(parse->PushBack({position, step}));
    }
    std::reverse(parse->begin(), parse->end());
    return Status::Ok();
  }

  const SymbolCostModel& model_;
  const Lz77Settings& lz77_;
  uint32_t distance_context_;
  ManagedVector<Node> nodes_;
  ManagedVector<uint32_t> symbol_by_length_;
};

class Lz77Search {
 public:
  Lz77Search(const VornMemoryManager* memory, const EntropyCoderOptions& options,
             size_t num_contexts, Span<TokenStream> streams, const Lz77Settings& lz77)
      : memory_(memory),
        options_(options),
        num_contexts_(static_cast<uint32_t>(num_contexts)),
        streams_(streams),
        lz77_(lz77),
        parses_(memory),
        chain_(memory) {}

  // Finds copies by the quick method that the options name or start from. Returns the bits saved.
  ValueOrStatus<double> FindCopies() {
    VORN_TRY_ASSIGN(const SymbolCostModel model, BuildModel(num_contexts_, streams_));
    double saving = 0;
    for (size_t s = 0; s < streams_.size(); ++s) {
      // Empty streams get a list too, so that parses_[s] belongs to streams_[s].
      VORN_TRY(parses_.PushBack(Parse(memory_)));
      if (streams_[s].empty()) continue;
      VORN_TRY_ASSIGN(const double stream_saving, options_.lz77_method == Lz77Method::kRuns
                                                      ? Lz77RunSearch(s, model)
                                                      : Lz77GreedySearch(s, model));
      saving += stream_saving;
    }
    return saving;
  }

  // Parses again, with the costs that the copies found so far imply.
  Status Optimize() {
    // The model draws on the quick copies of all streams, so it is built before the loop
    // overwrites any list.
    VORN_TRY_ASSIGN(const SymbolCostModel model, BuildModelWithCopies());
    Lz77OptimalParse parser(memory_, model, lz77_, num_contexts_);
    for (size_t s = 0; s < streams_.size(); ++s) {
      if (streams_[s].empty()) continue;
      VORN_TRY(chain_.Reset(streams_[s], RowWidth(s), lz77_.min_length));
      VORN_TRY(parser.Run(streams_[s], RowWidth(s), chain_, &parses_[s]));
    }
    return Status::Ok();
  }

  void ReplaceStreams() {
    for (size_t s = 0; s < streams_.size(); ++s) Rewrite(parses_[s], &streams_[s]);
  }

 private:
  uint32_t RowWidth(size_t stream) const {
    return stream < options_.stream_widths.size() ? options_.stream_widths[stream] : 0;
  }

  ValueOrStatus<SymbolCostModel> BuildModel(size_t num_contexts,
                                            Span<const TokenStream> streams) const {
    return SymbolCostModel::Build(memory_, num_contexts, streams, lz77_,
                                  options_.force_prefix_codes);
  }

  ValueOrStatus<SymbolCostModel> BuildModelWithCopies() const {
    ManagedVector<TokenStream> rewritten(memory_);
    for (size_t s = 0; s < streams_.size(); ++s) {
      VORN_TRY(rewritten.PushBack(TokenStream(memory_)));
      VORN_TRY(rewritten.back().Assign(streams_[s]));
      Rewrite(parses_[s], &rewritten.back());
    }
    return BuildModel(num_contexts_ + 1, rewritten);
  }

  // A copy is longer than the two tokens that replace it, so this works in place.
  void Rewrite(const Parse& parse, TokenStream* stream) const {
    // The copies must be in order and must not overlap. With min_length 3, a copy of length 7 at
    // position 3 keeps tokens 0 to 2, puts the length, sent as 4, in token 3 and the distance in
    // token 4, and moves token 10 to 5.
    const Span<EntropyToken> tokens = *stream;
    size_t in = 0;
    size_t out = 0;
    for (const Copy& copy : parse) {
      while (in < copy.position) tokens[out++] = tokens[in++];
      // Read before the writes below, which may land on this very token.
      const uint32_t context = tokens[in].context();
      tokens[out++] = EntropyToken::CopyLength(context, copy.match.length - lz77_.min_length);
      tokens[out++] = {num_contexts_, copy.match.distance_symbol};
      in += copy.match.length;
    }
    while (in < tokens.size()) tokens[out++] = tokens[in++];
    stream->Truncate(out);
  }

  ValueOrStatus<double> Lz77RunSearch(size_t stream, const SymbolCostModel& model) {
    const Span<const EntropyToken> tokens = streams_[stream];
    double saving = 0;
    // The first token of a run stays, and the rest become a copy from distance 1. For the values 5
    // 5 5 5 7 the copy starts at 1 with length 3. `end` then rests on the 7, which can only head
    // the next run, so the next start is one further. Contexts may differ within a run.
    for (uint32_t start = 1, end = 1; start < tokens.size(); start = ++end) {
      while (end < tokens.size() && tokens[end].value == tokens[start - 1].value) ++end;
      const uint32_t length = end - start;
      if (length < lz77_.min_length) continue;
      const uint32_t copy_cost = BitWidth(length - lz77_.min_length) + 1;
      const double gain = model.ValuesCost(tokens.subspan(start, length)) - copy_cost;
      if (gain <= 0) continue;
      VORN_TRY(parses_[stream].PushBack({start, {length, RunDistanceSymbol(RowWidth(stream))}}));
      saving += gain;
    }
    return saving;
  }

  ValueOrStatus<double> Lz77GreedySearch(size_t stream, const SymbolCostModel& model) {
    // A match this long is taken without looking for a longer one at the next position.
    constexpr uint32_t kGoodEnough = 256;

    const Span<const EntropyToken> tokens = streams_[stream];
    VORN_TRY(chain_.Reset(tokens, RowWidth(stream), lz77_.min_length));
    double saving = 0;
    for (uint32_t i = 0; i < tokens.size();) {
      Lz77Match match = chain_.FindLongestMatch(i);
      if (match.length == 0) {
        ++i;
        continue;
      }
      if (match.length < kGoodEnough) {
        // Looks ahead by one position only. If length 5 is found at 10 and length 9 at 11, token
        // 10 stays plain and the copy covers 11 to 19.
        const Lz77Match next = chain_.FindLongestMatch(i + 1);
        if (next.length > match.length) {
          match = next;
          ++i;
        }
      }
      const float copy_cost =
          TypicalCopyCost(match.length - lz77_.min_length, match.distance_symbol) +
          model.EscapeCost(tokens[i].context());
      const double gain = model.ValuesCost(tokens.subspan(i, match.length)) - copy_cost;
      if (gain >= 0) {
        VORN_TRY(parses_[stream].PushBack({i, match}));
        saving += gain;
      }
      // Steps over the match even if it did not pay, so its tokens stay plain and no search starts
      // inside it.
      i += match.length;
    }
    return saving;
  }

  const VornMemoryManager* memory_;
  const EntropyCoderOptions& options_;
  // Also the context given to distance tokens, one past those of the streams.
  uint32_t num_contexts_;
  Span<TokenStream> streams_;
  const Lz77Settings& lz77_;
  ManagedVector<Parse> parses_;
  TokenHashChain chain_;
};

}  // namespace

Status ApplyLz77(const VornMemoryManager* memory, const EntropyCoderOptions& options,
                 size_t num_contexts, Span<TokenStream> streams, Lz77Settings* lz77) {
  // What LZ77 must save to make up for its header, and for slowing down the decoder.
  constexpr double kMinSaving = 16;
  constexpr double kMinSavingPerToken = 0.2;

  if (options.lz77_method == Lz77Method::kNone) return Status::Ok();
  Lz77Search search(memory, options, num_contexts, streams, *lz77);
  VORN_TRY_ASSIGN(const double saving, search.FindCopies());
  // For 1000 tokens the copies must save more than 216 bits. The estimate comes from the quick
  // search, so the optimal parse runs only where greedy copies already pay.
  if (saving <= kMinSaving + kMinSavingPerToken * static_cast<double>(CountTokens(streams))) {
    return Status::Ok();
  }
  if (options.lz77_method == Lz77Method::kOptimal) VORN_TRY(search.Optimize());
  search.ReplaceStreams();
  lz77->enabled = true;
  return Status::Ok();
}

}  // namespace vorn
