// The parts that stream_builder.cc puts a frame together from.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/stream_builder.h"
#include "vorn/base/bit_writer.h"
#include "vorn/base/memory.h"
#include "vorn/base/rect.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn::test {

void Check(Status status, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A shuffle that leaves the first `skip` elements in place.
std::vector<uint32_t> RandomPermutation(size_t size, size_t skip, uint64_t seed);

class Tokens {
 public:
  void Add(size_t context, size_t value) {
    Check(stream.PushBack({static_cast<uint32_t>(context), static_cast<uint32_t>(value)}));
  }
  void AddSigned(size_t context, int32_t value) { Add(context, ZigZagEncode(value)); }

  TokenStream stream{DefaultMemoryManager()};
};

struct SharedCode {
  BuiltEntropyCode code;
  ContextMap context_map;
};

// A BitWriter that needs no reservations and returns no failures.
class SectionWriter {
 public:
  void Put(size_t count, uint64_t value);
  void PutU32(const U32Coding& coding, uint32_t value);
  void PutF16(float value);
  void PutBundle(FieldBundle& bundle);

  // A stream with a code of its own.
  void PutStream(size_t num_contexts, Tokens tokens);
  // A code for several streams, and one of those.
  SharedCode PutCode(const EntropyCoderOptions& options, size_t num_contexts,
                     Span<TokenStream> streams);
  void PutTokens(const SharedCode& code, const TokenStream& tokens);

  BitWriter bits{DefaultMemoryManager()};
};

// Writes the Modular streams of one frame. Every sample is coded without prediction.
class ModularStreamWriter {
 public:
  // A rectangle of a channel.
  struct Channel {
    Rect rect;
    GridFunction<int32_t> sample;
  };

  // The first thing of the frame's Modular data: whether it has a global tree, and the tree.
  void PutGlobalTree(bool present, SectionWriter& out);

  // Writes nothing without channels, unless `has_header`.
  void PutImage(size_t stream_index, const std::vector<Channel>& channels, SectionWriter& out,
                const std::vector<ModularTransform>& transforms = {},
                bool has_header = false) const;

 private:
  std::optional<SharedCode> global_code_;
};

class VarDctWriter {
 public:
  VarDctWriter(const FrameRecipe& frame, const ModularStreamWriter& modular);

  // In the order of the stream.
  void PutLfGlobal(SectionWriter& out) const;
  void PutLf(size_t lf_group, SectionWriter& out) const;
  void PutAcMetadata(size_t lf_group, SectionWriter& out) const;
  void PutHfGlobal(SectionWriter& out);
  void PutPassGroup(size_t pass, size_t group, SectionWriter& out) const;

 private:
  // By bucket and channel.
  using Orders = std::array<std::array<std::vector<uint32_t>, 3>, kNumOrderBuckets>;

  struct Pass {
    SharedCode code;
    std::vector<TokenStream> groups;
  };

  void PutBlockContexts(SectionWriter& out) const;
  void PutQuantTable(size_t table, SectionWriter& out) const;
  Orders PutOrders(size_t pass, SectionWriter& out) const;
  std::vector<PlacedVarblock> VarblocksIn(const Rect& blocks) const;
  size_t BlockContext(const PlacedVarblock& varblock, size_t channel) const;
  TokenStream TokenizeGroup(size_t pass, size_t group, const Orders& orders) const;

  const FrameHeader& header_;
  const VarDctRecipe& recipe_;
  const ModularStreamWriter& modular_;
  const FrameSizes sizes_;
  const std::vector<PlacedVarblock> varblocks_;
  const VarDctRecipe::BlockContexts contexts_;
  const size_t num_block_contexts_;
  std::vector<Pass> passes_;
};

}  // namespace vorn::test
