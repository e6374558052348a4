/*
 * Checks that permutations survive being written as Lehmer codes, and that the reader and the
 * writer refuse what is not a permutation. The hand-made tokens go through ReadFromTokens, which
 * encodes them with the general token writer, so even tokens that describe no permutation reach
 * the reader. The other tests use WritePermutation and read its bits directly. In each case the
 * first skip elements stay in place and are not coded, so both sides must be given the same
 * number.
 */
#include "vorn/entropy/decode/permutation.h"

#include <gmock/gmock.h>

#include <numeric>

#include "entropy/token_streams.h"
#include "support/random.h"
#include "support/written_codes.h"
#include "vorn/entropy/encode/permutation_writer.h"

namespace vorn::test {
namespace {

using Permutation = std::vector<uint32_t>;

// The size of the permutation passed in tells the reader how many elements to expect, so it has to
// be set beforehand.
Status ReadFromTokens(const Tokens& tokens, size_t skip, Permutation* permutation) {
  const EncodedStreams encoded = RoundTrip({tokens}, kNumPermutationContexts, {});
  BitReader reader(encoded.writer.Bytes());
  return ReadEntropyCodedPermutation(DefaultMemoryManager(), reader, skip, permutation->size(),
                                     permutation->data());
}

TEST(Permutation, MatchesALehmerCodeWorkedByHand) {
  const Permutation permutation = {0, 4, 1, 5, 3, 2, 6};
  // Element 1 is 4, which has three smaller ones left, hence 3; then 0, 2 and 1 follow in the same
  // way. The zeros at the end are dropped, and the first token counts the four that remain. Each
  // context is the bit width of the number before: 3 for the size 7, 0 at the start, 2 after the
  // 3.
  const Tokens tokens = {{3, 4}, {0, 3}, {2, 0}, {0, 2}, {2, 1}};

  TokenStream made(DefaultMemoryManager());
  ASSERT_OK(MakePermutationTokens(permutation, 1, &made));
  EXPECT_THAT(made, testing::ElementsAreArray(tokens));

  Permutation read(permutation.size());
  ASSERT_OK(ReadFromTokens(tokens, 1, &read));
  EXPECT_EQ(read, permutation);
}

TEST(Permutation, ComesBackOrIsPassedOver) {
  Random random(1);
  for (const auto& [size, skip] :
       {std::pair<size_t, size_t>{1, 0}, {1, 1}, {2, 0}, {63, 0}, {64, 1}, {1025, 16}}) {
    Permutation permutation(size);
    std::iota(permutation.begin(), permutation.end(), 0);
    // A shuffle of the part after skip only, since the elements before it must equal their
    // positions.
    for (size_t i = skip; i < size; ++i) {
      std::swap(permutation[i], permutation[i + random.Below(size - i)]);
    }
    BitWriter writer(DefaultMemoryManager());
    ASSERT_OK(WritePermutation(permutation, skip, writer, kAnyLayer, nullptr));

    Permutation read(size);
    // With a null output the reader must still consume every bit, as whatever follows would
    // otherwise be read from the wrong place.
    for (uint32_t* const out : {read.data(), static_cast<uint32_t*>(nullptr)}) {
      BitReader reader(writer.Bytes());
      ASSERT_OK(ReadEntropyCodedPermutation(DefaultMemoryManager(), reader, skip, size, out));
      EXPECT_EQ(reader.BitsConsumed(), writer.BitsWritten());
    }
    EXPECT_EQ(read, permutation);
  }
}

// The upper half first: a run of a thousand Lehmer values of 1000, which copies would code in a
// few bits. Permutations are coded without LZ77 all the same.
TEST(Permutation, IsWrittenWithoutLz77) {
  Permutation permutation(2000);
  // The second half ascends from 0, so its Lehmer values are all zero.
  for (uint32_t i = 0; i < 2000; ++i) permutation[i] = (i + 1000) % 2000;
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WritePermutation(permutation, 0, writer, kAnyLayer, nullptr));
  EXPECT_FALSE(CodeEnablesLz77(writer.Bytes(), kNumPermutationContexts));

  Permutation read(permutation.size());
  BitReader reader(writer.Bytes());
  ASSERT_OK(
      ReadEntropyCodedPermutation(DefaultMemoryManager(), reader, 0, read.size(), read.data()));
  EXPECT_EQ(read, permutation);
}

TEST(Permutation, RefusesWhatIsNotOne) {
  Permutation read(4);
  // With one of four elements skipped, three are left: a count of 4 is too many, the largest count
  // must not wrap around when added to, and a Lehmer value of 3 has only choices 0 to 2.
  for (const Tokens& tokens : {Tokens{{3, 4}}, Tokens{{3, UINT32_MAX}}, Tokens{{3, 1}, {0, 3}}}) {
    EXPECT_ERROR(ReadFromTokens(tokens, 1, &read));
  }
  TokenStream tokens(DefaultMemoryManager());
  // A duplicate, an element outside the range, and a first element that is not in place although
  // it is to be skipped.
  for (const Permutation& wrong :
       {Permutation{0, 2, 2}, Permutation{0, 1, 3}, Permutation{1, 0, 2}}) {
    EXPECT_ERROR(MakePermutationTokens(wrong, 1, &tokens));
  }
}

}  // namespace
}  // namespace vorn::test
