/*
 * Offers the decoder whole sections in stream order, beginning at next_section_. Feed gathers a
 * batch, has it decoded, marks what is done and then moves the input past the leading run of
 * decoded sections. A skipped section keeps its bytes in the input, so a later Feed offers it
 * again.
 */
#include "vorn/decoder/section_feeder.h"

namespace vorn {

Status SectionFeeder::Feed() {
  VORN_TRY(decoded_.Resize(decoder_.toc().size()));
  VORN_TRY_ASSIGN(const ByteSpan bytes, input_.GetCodestreamBytes());
  VORN_TRY(GatherBatch(bytes));
  // Sections are whole, so one that wants more bytes is damaged.
  VORN_REQUIRE(decoder_.DecodeSectionBatch(batch_).ok());
  for (const SectionInput& section : batch_) {
    if (section.status == SectionStatus::kSkipped) continue;
    VORN_REQUIRE(section.status == SectionStatus::kDone && !section.reader.HasOverrun());
    decoded_[section.index] = true;
  }
  AdvancePastDecodedSections();
  return Status::Ok();
}

Status SectionFeeder::GatherBatch(ByteSpan bytes) {
  batch_.Clear();
  const auto& toc = decoder_.toc();
  // Stops at the first incomplete section, since those behind it have not arrived either.
  for (size_t i = next_section_; i < toc.size() && toc[i].size <= bytes.size(); ++i) {
    if (!decoded_[i]) {
      VORN_TRY(batch_.PushBack({BitReader(bytes.first(toc[i].size)), toc[i].id, i}));
    }
    bytes = bytes.subspan(toc[i].size);
  }
  return Status::Ok();
}

void SectionFeeder::AdvancePastDecodedSections() {
  // If sections 0 and 2 are decoded but 1 was skipped, the input moves past 0 alone; 2 is passed
  // together with 1 later.
  uint64_t size = 0;
  while (!IsDone() && decoded_[next_section_]) size += decoder_.toc()[next_section_++].size;
  bytes_left_ -= size;
  input_.AdvanceInput(size);
}

}  // namespace vorn
