// Writes Modular streams from given trees and tokens, and reads them back.

#pragma once

#include <vector>

#include "support/modular_images.h"
#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/modular/decode/stream_decoder.h"
#include "vorn/modular/encode/stream_encoder.h"
#include "vorn/modular/encode/tree_tokens.h"

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const BitWriter& writer) {
  return {writer.Bytes().begin(), writer.Bytes().end()};
}

// EXPECT_OK, as gtest's fatal assertions need a function that returns void. After a failure the
// test goes on with whatever the tree holds.
inline MaTree TreeOf(const std::vector<MaTreeNode>& nodes) {
  MaTree tree(DefaultMemoryManager());
  EXPECT_OK(tree.Assign(nodes));
  return tree;
}

// Keeps the tree that TokenizeMaTree returns and drops the tokens; WriteTree does the opposite.
inline MaTree CodedForm(const MaTree& tree) {
  TokenStream unused(DefaultMemoryManager());
  return Must(TokenizeMaTree(tree, &unused));
}

// Writes a code and then the tokens that use it. WriteStream does this twice, so the tree and the
// samples have separate codes.
inline void WriteWithOwnCode(Span<const EntropyToken> tokens, size_t num_contexts,
                             BitWriter& writer, const EntropyCoderOptions& options = {}) {
  TokenStream stream(DefaultMemoryManager());
  ASSERT_OK(stream.Assign(tokens));
  ASSERT_OK(WriteCodeAndTokens(options, num_contexts, std::move(stream), writer,
                               StatsLayer::kHeaders, nullptr));
}

inline void WriteTree(const MaTree& tree, BitWriter& writer) {
  TokenStream tokens(DefaultMemoryManager());
  ASSERT_OK(TokenizeMaTree(tree, &tokens).status());
  WriteWithOwnCode(tokens, kNumMaTreeContexts, writer);
}

// The order is that of reading: header, tree, then samples, whose contexts depend on the tree.
inline Bytes WriteStream(ModularGroupHeader header, const MaTree& tree,
                         Span<const EntropyToken> tokens, uint32_t width,
                         EntropyCoderOptions options = {}) {
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(WriteFieldBundle(header, writer, StatsLayer::kHeaders, nullptr));
  WriteTree(tree, writer);
  // Refers to the parameter itself, which lives until the writing is done. It replaces widths that
  // the caller may have set.
  options.stream_widths = {&width, 1};
  WriteWithOwnCode(tokens, NumTreeContexts(tree), writer, options);
  return BytesOf(writer);
}

inline Bytes Encode(const ModularImage& image, const ModularEncodeOptions& options = {}) {
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(EncodeModularStreams(image, options, 0, writer, StatsLayer::kHeaders, nullptr));
  return BytesOf(writer);
}

inline Status Decode(ByteSpan bytes, ModularImage& image,
                     const ModularDecodeOptions& options = {}) {
  BitReader reader(bytes);
  return DecodeModularImage(reader, options, image);
}

// The decoder gets its channel shapes from the expected image. If decoding fails, the assertion
// returns from this function alone: the contents are not compared, and the calling test carries
// on.
inline void ExpectDecodesTo(ByteSpan bytes, const ModularImage& expected,
                            const ModularDecodeOptions& options = {}) {
  ModularImage decoded = ShapesOf(expected);
  ASSERT_OK(Decode(bytes, decoded, options));
  EXPECT_EQ(ContentsOf(decoded), ContentsOf(expected));
}

}  // namespace vorn::test
