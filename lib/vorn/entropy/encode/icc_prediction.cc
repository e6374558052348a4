/*
 * Rewrites an ICC profile as commands and data from which the same bytes can be rebuilt. One pass
 * runs front to back: the header becomes differences from a prediction, the tag table becomes a
 * command per entry or known triple, and the contents become type headers, shuffled or predicted
 * blocks, and insertions. The steps share a read position and a mark for how far the commands
 * reach; bytes between the two go out as an insertion before the next command. The tag table has
 * to come before the contents, because the tags it lists guide the search there.
 */
#include "vorn/entropy/encode/icc_prediction.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include "vorn/base/byte_order.h"
#include "vorn/base/managed_vector.h"
#include "vorn/entropy/icc_stream_format.h"

namespace vorn {
namespace {

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02, and 0 is a single zero byte.
Status AppendVarInt(uint64_t value, PaddedBytes* out) {
  for (; value >= 0x80; value >>= 7) VORN_TRY(out->PushBack(static_cast<uint8_t>(value | 0x80)));
  return out->PushBack(static_cast<uint8_t>(value));
}

// The command for `name` among the consecutive ones that start at `first_command`.
template <size_t kSize>
std::optional<uint8_t> FindListed(const std::array<IccName, kSize>& names, IccName name,
                                  uint8_t first_command) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<uint8_t>(first_command + (found - names.begin()));
}

class IccPredictor {
 public:
  IccPredictor(const VornMemoryManager* memory, ByteSpan profile)
      : profile_(profile), commands_(memory), data_(memory), tags_(memory) {}

  ValueOrStatus<PaddedBytes> Run() {
    VORN_TRY(PredictHeader());
    // A profile no longer than the header gets no commands, not even the end of the tags, so its
    // command size is 0.
    if (Remaining() > 0) {
      VORN_TRY(PredictTagTable());
      VORN_TRY(PredictContents());
    }
    PaddedBytes stream(data_.memory());
    VORN_TRY(AppendVarInt(profile_.size(), &stream));
    // Tells a reader where the data starts, since nothing else separates it from the commands.
    VORN_TRY(AppendVarInt(commands_.size(), &stream));
    VORN_TRY(stream.Append(commands_));
    VORN_TRY(stream.Append(data_));
    return stream;
  }

 private:
  // Curves with no more bytes than this are not worth a command; nor are smaller lookup tables.
  static constexpr uint64_t kShortCurve = 16;
  static constexpr uint64_t kSmallLookupTable = 64;
  static constexpr IccValuePredictor kCurvePredictor{/*width=*/2, /*order=*/1, /*stride=*/2};
  static constexpr IccValuePredictor kGamutPredictor{/*width=*/4, /*order=*/0, /*stride=*/4};

  size_t Remaining() const { return profile_.size() - position_; }

  // Callers check Remaining() first.
  uint32_t NumberAhead(size_t offset) const {
    return LoadBigEndian<uint32_t>(profile_.subspan(position_ + offset, 4).data());
  }

  Status PredictHeader() {
    IccHeader header = IccInitHeaderPrediction(static_cast<uint32_t>(profile_.size()));
    for (; position_ < std::min(profile_.size(), kIccHeaderSize); ++position_) {
      // The prediction sees just the bytes before this one, which a reader has restored by then
      // too. The difference wraps modulo 256: a 3 predicted as 5 is stored as 254.
      IccRefineHeaderPrediction(profile_.first(position_), &header);
      VORN_TRY(data_.PushBack(static_cast<uint8_t>(profile_[position_] - header[position_])));
    }
    return Status::Ok();
  }

  Status PredictTagTable() {
    if (Remaining() >= 4) {
      const uint64_t count = NumberAhead(0);
      position_ += 4;
      // Sent one higher, so that even a table without entries gives 1 and not 0. In 64 bits,
      // 0xFFFFFFFF plus one does not wrap.
      VORN_TRY(AppendVarInt(count + 1, &commands_));
      IccTagEntry previous = IccEntryBeforeTable(count);
      // The count may claim more than there is, so the loop also stops when no whole entry is
      // left. What it does not reach is treated as contents.
      for (uint64_t i = 0; i < count && Remaining() >= kIccTagEntrySize;) {
        const IccTagEntry entry = EntryAhead(0);
        const uint8_t code = TagCode(entry);
        VORN_TRY(AppendTagCommand(code, entry, PredictIccTagEntry(entry.name, previous)));
        // Of a triple, just the first entry is kept, both here and as the base of the next
        // prediction.
        VORN_TRY(tags_.PushBack({entry.start, entry.size, position_}));
        const size_t num_entries = code == kIccTagsRgbTrc || code == kIccTagsRgbXyz ? 3 : 1;
        position_ += num_entries * kIccTagEntrySize;
        i += num_entries;
        previous = entry;
      }
    }
    // Where a count would be, this says that there is no table.
    return commands_.PushBack(kIccEndOfTags);
  }

  IccTagEntry EntryAhead(size_t index) const {
    const size_t offset = index * kIccTagEntrySize;
    return {NumberAhead(offset), NumberAhead(offset + 4), NumberAhead(offset + 8)};
  }

  // Whether the next three entries have these names, one size, and starts `step` apart.
  bool IsTripleAhead(const std::array<IccName, 3>& names, uint64_t step) const {
    if (Remaining() <= 3 * kIccTagEntrySize) return false;
    const IccTagEntry first = EntryAhead(0);
    for (size_t c = 0; c < 3; ++c) {
      const IccTagEntry entry = EntryAhead(c);
      // From a first start of 400, a step of 20 asks for 400, 420 and 440, and a step of 0 asks
      // for 400 three times.
      if (entry.name != names[c] || entry.start != first.start + c * step) return false;
      if (entry.size != first.size) return false;
    }
    return true;
  }

  // Triples are tried first, because one command then covers three entries.
  uint8_t TagCode(const IccTagEntry& entry) const {
    if (IsTripleAhead(kIccRgbTrcTags, 0)) return kIccTagsRgbTrc;
    if (entry.size == kIccXyzTagSize && IsTripleAhead(kIccRgbXyzTags, kIccXyzTagSize)) {
      return kIccTagsRgbXyz;
    }
    return FindListed(kIccListedTags, entry.name, kIccFirstListedTag).value_or(kIccTagNamedInData);
  }

  // Start and size are sent where the prediction misses, each announced by a flag in the command
  // byte. The position must still be at the entry, as an unlisted name is copied from there.
  Status AppendTagCommand(uint8_t code, const IccTagEntry& entry, const IccTagEntry& predicted) {
    const bool send_start = entry.start != predicted.start;
    const bool send_size = entry.size != predicted.size;
    VORN_TRY(commands_.PushBack(static_cast<uint8_t>(code | send_start * kIccTagStartFollows |
                                                     send_size * kIccTagSizeFollows)));
    if (code == kIccTagNamedInData) VORN_TRY(data_.Append(profile_.subspan(position_, 4)));
    if (send_start) VORN_TRY(AppendVarInt(entry.start, &commands_));
    if (send_size) VORN_TRY(AppendVarInt(entry.size, &commands_));
    return Status::Ok();
  }

  // Tries every position for something that a command describes. The rest is inserted.
  Status PredictContents() {
    // Equal starts are ordered by their place in the table, which puts the last of them where
    // EnterTag looks.
    std::sort(tags_.begin(), tags_.end(), [](const Tag& a, const Tag& b) {
      return std::tie(a.start, a.entry_position) < std::tie(b.start, b.entry_position);
    });
    described_ = position_;
    while (Remaining() > 0) {
      const size_t start = position_;
      // A type of 0 matches none of the names tested below, so those tests stay off until another
      // tag is entered.
      if (position_ > tag_.start + tag_.size) type_ = 0;
      if (EnterTag()) VORN_TRY(TryWholeTag());
      if (type_ == MakeIccName("mAB ") || type_ == MakeIccName("mBA ")) {
        VORN_TRY(TryEmbeddedCurve());
        VORN_TRY(TryLookupTable());
      }
      if (position_ == start) VORN_TRY(TryGamutBoundary());
      if (position_ == start) VORN_TRY(TryTypeHeader());
      // The byte stays between described_ and the position, and so joins the next insertion. This
      // step also guarantees that the loop advances.
      if (position_ == start) ++position_;
    }
    return InsertUndescribed();
  }

  // Makes the tag that starts here the current one. Of several, the last in the table counts.
  bool EnterTag() {
    while (next_tag_ < tags_.size() && tags_[next_tag_].start <= position_) ++next_tag_;
    // Starts that a command has jumped over are passed by and not entered. The type takes four
    // bytes.
    if (next_tag_ == 0 || tags_[next_tag_ - 1].start != position_ || Remaining() < 4) return false;
    tag_ = tags_[next_tag_ - 1];
    type_ = NumberAhead(0);
    return true;
  }

  Status TryWholeTag() {
    if (tag_.size <= kIccTypeHeaderSize || tag_.size > Remaining() || NumberAhead(4) != 0) {
      return Status::Ok();
    }
    // Counts from behind the type header, so both branches need TryTypeHeader to move the position
    // past it. That depends on both types being in kIccListedTypes.
    const auto size = static_cast<size_t>(tag_.size - kIccTypeHeaderSize);
    if (type_ == MakeIccName("mluc")) {
      VORN_TRY(TryTypeHeader());
      return DescribeText(size);
    }
    if (type_ == MakeIccName("curv") && size > kShortCurve) {
      VORN_TRY(TryTypeHeader());
      return PredictAndShuffleBlock(kCurvePredictor, size);
    }
    return Status::Ok();
  }

  Status TryEmbeddedCurve() {
    constexpr size_t kCurveHeaderSize = kIccTypeHeaderSize + 4;
    if (Remaining() <= kCurveHeaderSize || NumberAhead(4) != 0) return Status::Ok();
    const IccName type = NumberAhead(0);
    if (type != MakeIccName("curv") && type != MakeIccName("vcgt")) return Status::Ok();
    // Entries take two bytes, so a count of 256 means 512 bytes. In 64 bits the doubling cannot
    // wrap.
    const uint64_t size = uint64_t{NumberAhead(kIccTypeHeaderSize)} * 2;
    if (size <= kShortCurve || size > Remaining() - kCurveHeaderSize) return Status::Ok();
    // Moving on without a command leaves the curve's header to the insertion that BeginCommand
    // makes first.
    position_ += kCurveHeaderSize;
    return PredictAndShuffleBlock(kCurvePredictor, static_cast<size_t>(size));
  }

  Status TryLookupTable() {
    // Offsets in the tag, and in its table.
    constexpr size_t kNumInputs = 8;
    constexpr size_t kNumOutputs = 9;
    constexpr size_t kTableOffset = 24;
    constexpr size_t kPrecision = 16;

    // The tag stores the start of its table relative to its own. The position has to land on this
    // field, and later on the table itself. An offset of 0 gives the start of the tag, which is
    // already passed, so it leads to no table.
    if (position_ == tag_.start + kTableOffset && Remaining() > 4) {
      lookup_table_start_ = tag_.start + NumberAhead(0);
    }
    if (position_ != lookup_table_start_ || Remaining() <= kPrecision) return Status::Ok();

    const ByteSpan tag = profile_.subspan(static_cast<size_t>(tag_.start));
    const ByteSpan grid_points = profile_.subspan(position_);
    const uint32_t width = grid_points[kPrecision];
    const IccValuePredictor predictor{width, /*order=*/1, width * tag[kNumOutputs]};
    uint64_t size = predictor.stride;
    for (size_t i = 0; i < std::min<size_t>(tag[kNumInputs], grid_points.size()); ++i) {
      // Two bytes, three outputs and 17 points for each of three inputs give 6 * 17 * 17 * 17 =
      // 29478 bytes. The cap before each factor prevents overflow; a size that reaches it exceeds
      // what remains of the profile, unless a later factor is 0.
      size = std::min(size, kMaxIccSize) * grid_points[i];
    }
    const bool is_usable = (width == 1 || width == 2) && size > kSmallLookupTable &&
                           size <= Remaining() && predictor.HasHistoryAt(position_);
    return is_usable ? PredictAndShuffleBlock(predictor, static_cast<size_t>(size)) : Status::Ok();
  }

  // Matches at one position in a tag, right behind its type header. The comparison with the
  // profile's size ensures that the block fits.
  Status TryGamutBoundary() {
    const bool is_here = type_ == MakeIccName("gbd ") && tag_.size > kIccTypeHeaderSize &&
                         position_ == tag_.start + kIccTypeHeaderSize &&
                         tag_.start + tag_.size <= profile_.size();
    if (!is_here) return Status::Ok();
    return PredictAndShuffleBlock(kGamutPredictor,
                                  static_cast<size_t>(tag_.size - kIccTypeHeaderSize));
  }

  Status TryTypeHeader() {
    if (Remaining() < kIccTypeHeaderSize || NumberAhead(4) != 0) return Status::Ok();
    // The command stands for the type header too, so just the values behind it go to the data. No
    // size is sent here or below, as the command implies it.
    if (NumberAhead(0) == MakeIccName("XYZ ") && Remaining() >= kIccXyzTagSize) {
      const ByteSpan tag = profile_.subspan(position_, kIccXyzTagSize);
      VORN_TRY(BeginCommand(kIccXyzTag, tag.size()));
      return data_.Append(tag.subspan(kIccTypeHeaderSize));
    }
    const auto command = FindListed(kIccListedTypes, NumberAhead(0), kIccFirstListedType);
    return command ? BeginCommand(*command, kIccTypeHeaderSize) : Status::Ok();
  }

  Status DescribeText(size_t size) {
    // Taken before BeginCommand moves the position past the text.
    const uint8_t* const text = profile_.data() + position_;
    VORN_TRY(BeginCommand(kIccShuffle2, size));
    return AppendShuffled(size, 2, [&](size_t i) { return text[i]; });
  }

  Status PredictAndShuffleBlock(const IccValuePredictor& predictor, size_t size) {
    // The first predictions may read bytes in front of the block, so enough of the profile must
    // precede it.
    VORN_ASSERT(predictor.HasHistoryAt(position_) && size <= Remaining());
    const uint8_t* const table = profile_.data() + position_;
    const bool send_stride = predictor.stride != predictor.width;
    VORN_TRY(BeginCommand(kIccPredict, size));
    // The width less one, the order from bit 2, and a flag for the stride. For curves, with width
    // 2 and order 1, this is 1 | 4 = 5, and no stride follows because it equals the width.
    VORN_TRY(commands_.PushBack(static_cast<uint8_t>((predictor.width - 1) | predictor.order << 2 |
                                                     send_stride * predictor.kStrideFollows)));
    if (send_stride) VORN_TRY(AppendVarInt(predictor.stride, &commands_));
    return AppendShuffled(size, predictor.width, [&](size_t i) {
      return static_cast<uint8_t>(table[i] - IccPredictValueByte(table, i, predictor));
    });
  }

  // Ends a command with its size, and gives it its data.
  template <typename ByteAt>
  Status AppendShuffled(size_t size, size_t width, const ByteAt& byte_at) {
    VORN_TRY(AppendVarInt(size, &commands_));
    const size_t start = data_.size();
    // Makes room first, as bytes are placed by their shuffled index and not one after another.
    VORN_TRY(data_.Resize(start + size));
    ForEachShuffledIccByte(
        size, width, [&](size_t i, size_t shuffled) { data_[start + shuffled] = byte_at(i); });
    return Status::Ok();
  }

  // Starts a command for the next `size` bytes, and moves past them.
  Status BeginCommand(uint8_t command, size_t size) {
    // Has to come before the position moves, or the insertion would take in the bytes of the new
    // command.
    VORN_TRY(InsertUndescribed());
    position_ += size;
    described_ = position_;
    return commands_.PushBack(command);
  }

  // With described_ at 400 and the position at 412, inserts 12 bytes. Leaves described_ alone:
  // BeginCommand updates it next, and after the contents it is not needed.
  Status InsertUndescribed() {
    if (described_ == position_) return Status::Ok();
    VORN_TRY(commands_.PushBack(kIccInsert));
    VORN_TRY(AppendVarInt(position_ - described_, &commands_));
    return data_.Append(profile_.subspan(described_, position_ - described_));
  }

  // Start and size are 32-bit fields taken as they stand, so they may point outside the profile.
  // In 64 bits their sum cannot overflow.
  struct Tag {
    uint64_t start;
    uint64_t size;
    size_t entry_position;
  };

  // A view, so the caller's bytes must outlive the predictor.
  ByteSpan profile_;
  PaddedBytes commands_;
  PaddedBytes data_;
  size_t position_ = 0;
  size_t described_ = 0;  // The commands so far restore this much of the profile.

  ManagedVector<Tag> tags_;
  size_t next_tag_ = 0;
  Tag tag_{};         // The one that was entered last.
  IccName type_ = 0;  // Its type, until the position has left it.
  uint64_t lookup_table_start_ = 0;
};

}  // namespace

ValueOrStatus<PaddedBytes> PredictIccStream(const VornMemoryManager* memory, ByteSpan profile) {
  // TryLookupTable relies on this limit when it caps a size at kMaxIccSize.
  VORN_REQUIRE(profile.size() <= kMaxIccSize);
  return IccPredictor(memory, profile).Run();
}

}  // namespace vorn
