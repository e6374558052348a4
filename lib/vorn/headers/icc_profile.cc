/*
 * Builds a complete ICC profile from a colour description. AddTags collects the tag data in an
 * IccTags, which records where each piece lies; only then is the profile size known and the header
 * written, followed by the tag table and data. The MD5 of the result goes in as the profile ID,
 * and the rendering intent last. RGB with PQ or HLG and a known gamut, and XYB, get lookup tables;
 * the others get tone curves.
 */
#include "vorn/headers/icc_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "vorn/headers/icc_description.h"
#include "vorn/headers/icc_lookup_tables.h"
#include "vorn/headers/icc_writer.h"
#include "vorn/headers/md5.h"
#include "vorn/headers/transfer_curves.h"

namespace vorn {
namespace {

constexpr size_t kProfileIdOffset = 84;
constexpr Vector3 kPcsIlluminant = {0.964203f, 1.0f, 0.824905f};

// The tag data of a profile, and the table that indexes it.
class IccTags {
 public:
  IccWriter& data() { return data_; }

  // Enters what was written to data() since the last call, under each of `signatures`.
  void Finish(std::initializer_list<std::string_view> signatures) {
    // Pads to a multiple of 4: 14 bytes get 2 more, 16 get none. The recorded size includes this
    // padding.
    data_.PutZeros((4 - data_.size() % 4) % 4);
    for (const std::string_view signature : signatures) {
      // Several signatures may share one piece of data. Without a call between two pieces, they
      // would be entered as a single tag.
      entries_.push_back({signature, finished_, data_.size() - finished_});
    }
    finished_ = data_.size();
  }

  size_t ProfileSize() const { return DataOffset() + data_.size(); }

  void AppendTo(IccWriter& profile) const {
    profile.PutU32(static_cast<uint32_t>(entries_.size()));
    for (const Entry& entry : entries_) {
      profile.PutSignature(entry.signature);
      // Entries hold offsets within the data and are made absolute only here, because the table in
      // front grows with each entry.
      profile.PutU32(static_cast<uint32_t>(DataOffset() + entry.offset));
      profile.PutU32(static_cast<uint32_t>(entry.size));
    }
    profile.PutBytes(data_.bytes());
  }

 private:
  struct Entry {
    // A view, not a copy: the text must outlive the IccTags, as string literals do.
    std::string_view signature;
    size_t offset;
    size_t size;
  };

  // Header, entry count and 12 bytes per entry: 11 entries put the data at 128 + 4 + 132 = 264, a
  // multiple of 4 as the tags need.
  size_t DataOffset() const { return kIccHeaderSize + 4 + 12 * entries_.size(); }

  IccWriter data_;
  size_t finished_ = 0;
  std::vector<Entry> entries_;
};

// Gives a code only when white point and primaries both match one gamut. Grey and XYB have none.
std::optional<uint8_t> CicpPrimaries(const VornColorEncoding& c) {
  if (c.color_space != VORN_COLOR_SPACE_RGB) return std::nullopt;
  for (const CicpGamut& gamut : kCicpGamuts) {
    if (c.white_point == gamut.white_point && c.primaries == gamut.primaries) return gamut.code;
  }
  return std::nullopt;
}

// The table alters the colours, so it is written only beside a 'cicp' tag that tells the truth.
bool IccNeedsHdrLut(const VornColorEncoding& c) {
  return CicpPrimaries(c) && (c.transfer_function == VORN_TRANSFER_FUNCTION_PQ ||
                              c.transfer_function == VORN_TRANSFER_FUNCTION_HLG);
}

Status PutHeader(const VornColorEncoding& c, size_t profile_size, IccWriter& out) {
  constexpr uint32_t kVersion4_4 = 0x04400000;
  constexpr uint16_t kDateAndTime[] = {2019, 12, 1, 0, 0, 0};
  out.PutU32(static_cast<uint32_t>(profile_size));
  out.PutSignature("vorn");
  out.PutU32(kVersion4_4);
  out.PutSignature(c.color_space == VORN_COLOR_SPACE_XYB ? "scnr" : "mntr");
  out.PutSignature(c.color_space == VORN_COLOR_SPACE_GRAY ? "GRAY" : "RGB ");
  // Must agree with what the A2B0 table outputs: the HDR table writes Lab, the XYB one XYZ.
  out.PutSignature(IccNeedsHdrLut(c) ? "Lab " : "XYZ ");
  for (const uint16_t field : kDateAndTime) out.PutU16(field);
  out.PutSignature("acsp");
  out.PutSignature("APPL");
  // The rendering intent is filled in after the profile ID, which does not cover it.
  out.PutZeros(kIccRenderingIntentOffset + 4 - out.size());
  for (const float value : kPcsIlluminant) VORN_TRY(out.PutS15Fixed16(value));
  out.PutSignature("vorn");
  // Leaves the profile ID at zero, as it must be while the hash is taken.
  out.PutZeros(kIccHeaderSize - out.size());
  return Status::Ok();
}

// A grey profile has no 'chad' tag, and gives its real white here instead of D50.
Status AddWhitePointTags(const VornColorEncoding& c, IccTags& tags) {
  const Chromaticity white = WhitePointOf(c);
  if (c.color_space == VORN_COLOR_SPACE_GRAY) {
    // The division by y below needs it to be nonzero.
    VORN_REQUIRE(std::abs(white.y) >= 1e-12);
    // Scales xy to XYZ with Y = 1: a white of (0.3127, 0.329) becomes about (0.9505, 1, 1.0891).
    const float scale = static_cast<float>(1 / white.y);
    VORN_TRY(tags.data().PutXyzTag({static_cast<float>(white.x * scale), 1.0f,
                                    static_cast<float>((1 - white.x - white.y) * scale)}));
    tags.Finish({"wtpt"});
    return Status::Ok();
  }
  VORN_TRY(tags.data().PutXyzTag(kPcsIlluminant));
  tags.Finish({"wtpt"});
  VORN_TRY_ASSIGN(const Matrix3x3 adaptation, ChromaticAdaptationToD50(white));
  tags.data().PutTagType("sf32");
  VORN_TRY(tags.data().PutMatrix(adaptation));
  tags.Finish({"chad"});
  return Status::Ok();
}

void AddCicpTag(const VornColorEncoding& c, IccTags& tags) {
  constexpr uint8_t kRgbCoefficients = 0;
  constexpr uint8_t kFullRange = 1;
  const std::optional<uint8_t> primaries = CicpPrimaries(c);
  // A plain gamma has no code of its own, and the transfer function is written below as its enum
  // value.
  if (!primaries || c.transfer_function == VORN_TRANSFER_FUNCTION_GAMMA) return;
  tags.data().PutTagType("cicp");
  tags.data().PutU8(*primaries);
  tags.data().PutU8(static_cast<uint8_t>(c.transfer_function));
  tags.data().PutU8(kRgbCoefficients);
  tags.data().PutU8(kFullRange);
  tags.Finish({"cicp"});
}

Status AddColorantTags(const VornColorEncoding& c, IccTags& tags) {
  constexpr std::string_view kSignatures[3] = {"rXYZ", "gXYZ", "bXYZ"};
  VORN_TRY_ASSIGN(const Matrix3x3 m, PrimariesToXyzD50Matrix(PrimariesOf(c), WhitePointOf(c)));
  for (size_t i = 0; i < 3; ++i) {
    // Column i of the matrix is the XYZ of primary i, so each tag reads down the rows.
    VORN_TRY(tags.data().PutXyzTag({m[0][i], m[1][i], m[2][i]}));
    tags.Finish({kSignatures[i]});
  }
  return Status::Ok();
}

// Reached for PQ and HLG only where no lookup table is written, such as grey or custom primaries.
Status PutSampledCurve(float (*to_linear)(double), IccWriter& out) {
  std::array<uint16_t, 64> table;
  for (size_t i = 0; i < table.size(); ++i) {
    // Divides by 63, so the first and last samples fall exactly on 0 and 1.
    const float linear = to_linear(static_cast<float>(i) / (table.size() - 1));
    // Clamped before scaling, so that 1.0 becomes 65535 and nothing wraps in 16 bits.
    table[i] = static_cast<uint16_t>(std::lround(std::clamp(linear, 0.0f, 1.0f) * 65535.0));
  }
  out.PutCurvTable({table.data(), table.size()});
  return Status::Ok();
}

Status PutToneCurve(const VornColorEncoding& c, IccWriter& out) {
  constexpr IccCurveType kWithToe = IccCurveType::kPowerWithToe;
  switch (c.transfer_function) {
    case VORN_TRANSFER_FUNCTION_LINEAR:
      return out.PutParaCurve(kWithToe, {1, 1, 0, 1, 0});
    case VORN_TRANSFER_FUNCTION_SRGB:
      // Parameters are g, a, b, c, d, as for the XYB curves. At d = 0.04045 the line gives
      // 0.07739938 * 0.04045 = 0.00313, and the power segment meets it there.
      return out.PutParaCurve(kWithToe, {2.4f, 0.9478673f, 0.0521327f, 0.07739938f, 0.04045f});
    case VORN_TRANSFER_FUNCTION_709:
      return out.PutParaCurve(kWithToe, {2.2222223f, 0.9099181f, 0.09008189f, 0.22222222f, 0.081f});
    case VORN_TRANSFER_FUNCTION_DCI:
      return out.PutParaCurve(kWithToe, {2.6f, 1, 0, 1, 0});
    case VORN_TRANSFER_FUNCTION_GAMMA:
      // `gamma` is the encoding exponent and the curve decodes, hence the inverse: 0.5 gives an
      // exponent of 2.
      return out.PutParaCurve(IccCurveType::kPower, {static_cast<float>(1 / c.gamma)});
    case VORN_TRANSFER_FUNCTION_PQ:
      return PutSampledCurve(PqEotf, out);
    case VORN_TRANSFER_FUNCTION_HLG:
      return PutSampledCurve(HlgInverseOetf, out);
    case VORN_TRANSFER_FUNCTION_UNKNOWN:
      break;
  }
  return Status::Error();
}

Status AddToneCurveTags(const VornColorEncoding& c, IccTags& tags) {
  VORN_TRY(PutToneCurve(c, tags.data()));
  if (c.color_space == VORN_COLOR_SPACE_GRAY) {
    tags.Finish({"kTRC"});
  } else {
    // The three channels point at one stored curve.
    tags.Finish({"rTRC", "gTRC", "bTRC"});
  }
  return Status::Ok();
}

Status AddLookupTableTags(const VornColorEncoding& c, IccTags& tags) {
  if (c.color_space == VORN_COLOR_SPACE_XYB) {
    VORN_TRY(IccPutXybAToB(tags.data()));
  } else {
    // The cast relies on both enums numbering PQ and HLG alike.
    VORN_TRY(IccPutHdrAToB(static_cast<TransferFunction>(c.transfer_function), PrimariesOf(c),
                           WhitePointOf(c), tags.data()));
  }
  tags.Finish({"A2B0"});
  VORN_TRY(IccPutIdentityBToA(tags.data()));
  tags.Finish({"B2A0"});
  return Status::Ok();
}

Status AddTags(const VornColorEncoding& c, IccTags& tags) {
  tags.data().PutMlucText(IccDescriptionText(c));
  tags.Finish({"desc"});
  tags.data().PutMlucText("CC0");
  tags.Finish({"cprt"});
  VORN_TRY(AddWhitePointTags(c, tags));
  if (c.color_space == VORN_COLOR_SPACE_RGB) {
    AddCicpTag(c, tags);
    VORN_TRY(AddColorantTags(c, tags));
  }
  // Tables replace the tone curves, but an HDR RGB profile still keeps its colorant tags.
  const bool needs_tables = c.color_space == VORN_COLOR_SPACE_XYB || IccNeedsHdrLut(c);
  return needs_tables ? AddLookupTableTags(c, tags) : AddToneCurveTags(c, tags);
}

}  // namespace

// Refuses an unknown colour space or transfer function, and XYB with any intent but perceptual,
// before building anything.
ValueOrStatus<std::vector<uint8_t>> CreateIccProfile(const VornColorEncoding& description) {
  VORN_REQUIRE(description.color_space != VORN_COLOR_SPACE_UNKNOWN);
  VORN_REQUIRE(description.transfer_function != VORN_TRANSFER_FUNCTION_UNKNOWN);
  VORN_REQUIRE(description.color_space != VORN_COLOR_SPACE_XYB ||
               description.rendering_intent == VORN_RENDERING_INTENT_PERCEPTUAL);
  IccTags tags;
  VORN_TRY(AddTags(description, tags));
  IccWriter writer;
  VORN_TRY(PutHeader(description, tags.ProfileSize(), writer));
  tags.AppendTo(writer);

  // Must come before the two writes below: the ID is defined over a profile whose ID and intent
  // fields are zero. Any other change to the bytes after this point would make the ID wrong.
  const std::array<uint8_t, 16> id = Md5(writer.bytes());
  std::vector<uint8_t> profile = std::move(writer).TakeBytes();
  std::copy(id.begin(), id.end(), profile.begin() + kProfileIdOffset);
  // The intent is a 4-byte big-endian field, so its value goes in the last byte; the other three
  // stay 0.
  profile[kIccRenderingIntentOffset + 3] = static_cast<uint8_t>(description.rendering_intent);
  return profile;
}

}  // namespace vorn
