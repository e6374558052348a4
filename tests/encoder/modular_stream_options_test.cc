// These choices change only a file's size, so no round trip would miss them.

#include "vorn/encoder/state/modular_stream_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::test {
namespace {

EncodingParams LosslessAt(int effort) {
  EncodingParams params;
  params.SetLossless();
  params.speed_tier = SpeedTierOfEffort(effort);
  return params;
}

TEST(ModularStreamOptions, GrowWithTheEffort) {
  constexpr size_t kOneGroup = 22, kNineGroups = 30;
  // Thirty streams bring in property 1 at efforts 3 and 7; with 22 it first appears at effort 10.
  // Asking for properties of previous channels adds 19 and 23 at effort 7 and 16 to 19 at effort
  // 10. The order within a list counts, since whole vectors are compared.
  const struct {
    int effort;
    size_t num_streams;
    int32_t previous_channels;
    std::vector<int32_t> properties;
    int32_t max_property_values;
    int predictor;
  } cases[] = {
      {2, kOneGroup, 0, {0, 15, 9}, 16, 5},
      {3, kNineGroups, 0, {0, 1, 15}, 16, 6},
      {5, kOneGroup, 0, {0, 15, 9, 10}, 24, 14},
      {6, kOneGroup, 0, {0, 15, 9, 10, 11}, 32, 14},
      {7, kNineGroups, 11, {0, 1, 15, 9, 10, 11, 12, 19, 23}, 48, 14},
      {8, kOneGroup, 0, {0, 15, 9, 10, 11, 12, 13, 14, 2, 3}, 96, 14},
      {10,
       kOneGroup,
       1,
       {0, 1, 15, 9, 10, 11, 12, 13, 14, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19},
       256,
       15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effort);
    EncodingParams params = LosslessAt(c.effort);
    params.modular.previous_channel_properties = c.previous_channels;
    ChooseModularOptions(params, /*num_extra_channels=*/0, c.num_streams);
    EXPECT_EQ(params.modular.properties, c.properties);
    EXPECT_EQ(params.modular.max_property_values, c.max_property_values);
    EXPECT_EQ(static_cast<int>(params.modular.predictor), c.predictor);
  }
}

TEST(ModularStreamOptions, LossyChannelsOnlyGetPredictorsThatStayOnTheirGrid) {
  // Indexed by the requested predictor: 3, 6 and 10 to 13 are replaced by 5, and 14 and 15 by 0.
  // Averaging is what can leave the grid: with a step of 4, neighbours of 4 and 8 average to 6.
  constexpr int kChosen[16] = {0, 1, 2, 5, 4, 5, 5, 7, 8, 9, 5, 5, 5, 5, 0, 0};
  for (int requested = 0; requested < 16; ++requested) {
    EncodingParams params = LosslessAt(7);
    params.distance = 1.0f;
    // Turned off explicitly, so that the result does not hang on what the encoder would pick for
    // this distance.
    params.squeeze = Override::kOff;
    params.modular.predictor = static_cast<Predictor>(requested);
    ChooseModularOptions(params, /*num_extra_channels=*/0, /*num_streams=*/22);
    EXPECT_EQ(static_cast<int>(params.modular.predictor), kChosen[requested]) << requested;
  }
}

}  // namespace
}  // namespace vorn::test
