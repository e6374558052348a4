// The public functions for a decoder's lifetime, its settings and its input, and for boxes and JPEG
// files.

#include <vorn/decode.h>

#include <algorithm>
#include <new>

#include "vorn/base/memory.h"
#include "vorn/base/version.h"
#include "vorn/decoder/decoder_object.h"

namespace {

using vorn::ToPublic;

// A setting that goes through here can change until VornDecoderProcessInput is first called for
// the file, which marks the FileDecoder as started. Rewinding replaces the FileDecoder, and that
// mark with it. A refused call leaves the old value in place.
template <typename T>
VornDecoderStatus SetBeforeStart(const VornDecoder* dec, T value, T* setting) {
  if (dec->file->has_started()) return VORN_DEC_ERROR;
  *setting = value;
  return VORN_DEC_SUCCESS;
}

}  // namespace

uint32_t VornDecoderVersion(void) { return vorn::kVersion; }

VornSignature VornSignatureCheck(const uint8_t* data, size_t size) {
  return vorn::CheckSignature({data, size});
}

// The manager is first set up on the stack, because the decoder's own block must come from it
// before there is an object to hold it. The constructor then makes the lasting copy. Null is
// returned when the manager is not accepted or the allocation fails.
VornDecoder* VornDecoderCreate(const VornMemoryManager* memory_manager) {
  // Placement new needs a block aligned for the type, so the type must not ask for more than the
  // fundamental alignment.
  static_assert(alignof(VornDecoder) <= alignof(std::max_align_t));
  VornMemoryManager memory;
  if (!vorn::InitMemoryManager(&memory, memory_manager).ok()) return nullptr;
  void* const block = vorn::MemoryManagerAlloc(&memory, sizeof(VornDecoder));
  return block != nullptr ? new (block) VornDecoder(memory) : nullptr;
}

void VornDecoderDestroy(VornDecoder* dec) {
  if (dec == nullptr) return;
  // Copied out first: the destructor ends the life of the member, but the block must still go back
  // through it.
  const VornMemoryManager memory = dec->memory;
  dec->~VornDecoder();
  vorn::MemoryManagerFree(&memory, dec);
}

// Unlike a rewind, this also drops the frame history and puts the settings back to their defaults,
// except for the progressive detail. The settings are assigned in place, so the references that
// the new FileDecoder's events took during the rewind stay valid and see the defaults.
void VornDecoderReset(VornDecoder* dec) {
  dec->Rewind();
  dec->frame_history.Clear();
  const VornProgressiveDetail detail = dec->settings.progressive_detail;
  dec->settings = {};
  dec->settings.progressive_detail = detail;
}

void VornDecoderRewind(VornDecoder* dec) { dec->Rewind(); }

VornDecoderStatus VornDecoderSubscribeEvents(VornDecoder* dec, int events) {
  // A mask of the bits below the first event, which relies on that event being a single bit. Were
  // it 0x40, the mask would be 0x3F, and a request for 0x41 would be refused because of its lowest
  // bit.
  constexpr int kStatusBits = VORN_DEC_BASIC_INFO - 1;
  if ((events & kStatusBits) != 0) return VORN_DEC_ERROR;
  return SetBeforeStart(dec, events, &dec->settings.subscribed_events);
}

VornDecoderStatus VornDecoderSetParallelRunner(VornDecoder* dec, VornParallelRunner runner,
                                               void* runner_opaque) {
  return SetBeforeStart(dec, vorn::RunnerHandle{runner, runner_opaque}, &dec->settings.runner);
}

VornDecoderStatus VornDecoderSetKeepOrientation(VornDecoder* dec, VORN_BOOL keep) {
  return SetBeforeStart(dec, keep != 0, &dec->settings.keep_orientation);
}

VornDecoderStatus VornDecoderSetUnpremultiplyAlpha(VornDecoder* dec, VORN_BOOL unpremultiply) {
  return SetBeforeStart(dec, unpremultiply != 0, &dec->settings.unpremultiply_alpha);
}

VornDecoderStatus VornDecoderSetRenderSpotcolors(VornDecoder* dec, VORN_BOOL render) {
  return SetBeforeStart(dec, render != 0, &dec->settings.render_spot_colors);
}

VornDecoderStatus VornDecoderSetCoalescing(VornDecoder* dec, VORN_BOOL coalescing) {
  // Kept for comparison, so that a refused call, or one that repeats the present value, does not
  // cost the frame history.
  const bool before = dec->settings.coalescing;
  const VornDecoderStatus status = SetBeforeStart(dec, coalescing != 0, &dec->settings.coalescing);
  // The setting decides which frames make up a still.
  if (dec->settings.coalescing != before) dec->frame_history.Clear();
  return status;
}

// Does not go through SetBeforeStart, so the detail can also change while a file is being decoded.
// The range test is for integers that were cast to the enum.
VornDecoderStatus VornDecoderSetProgressiveDetail(VornDecoder* dec, VornProgressiveDetail detail) {
  if (detail < VORN_DETAIL_LF || detail > VORN_DETAIL_EVERY_PASS) return VORN_DEC_ERROR;
  dec->settings.progressive_detail = detail;
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderSetDesiredIntensityTarget(VornDecoder* dec, float nits) {
  // Zero is allowed and brings back the image's own target in DescribeImage.
  if (nits < 0) return VORN_DEC_ERROR;
  dec->settings.desired_intensity_target = nits;
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderSetInput(VornDecoder* dec, const uint8_t* data, size_t size) {
  return ToPublic(dec->file->window().Set({data, size}));
}

size_t VornDecoderReleaseInput(VornDecoder* dec) { return dec->file->window().Release(); }

// Once the input is closed, ProcessInput turns a wait for more bytes into an error, and an empty
// window between boxes ends a complete file with success even if boxes are wanted.
void VornDecoderCloseInput(VornDecoder* dec) { dec->file->window().Close(); }

size_t VornDecoderSizeHintBasicInfo(const VornDecoder* dec) {
  return dec->file->BasicInfoSizeHint();
}

VornDecoderStatus VornDecoderProcessInput(VornDecoder* dec) { return dec->file->ProcessInput(); }

void VornDecoderSkipFrames(VornDecoder* dec, size_t count) { dec->frames().SkipFrames(count); }

VornDecoderStatus VornDecoderSkipCurrentFrame(VornDecoder* dec) {
  if (dec->file->has_failed()) return VORN_DEC_ERROR;
  return ToPublic(dec->frames().SkipCurrentFrame());
}

VornDecoderStatus VornDecoderSetJPEGBuffer(VornDecoder* dec, uint8_t* data, size_t size) {
  // The buffer can still be set while the first frame is the only one begun. From the second frame
  // on it is refused.
  if (dec->frames().frames_begun() > 1) return VORN_DEC_ERROR;
  return ToPublic(dec->file->jpeg().SetBuffer({data, size}));
}

size_t VornDecoderReleaseJPEGBuffer(VornDecoder* dec) { return dec->file->jpeg().ReleaseBuffer(); }

// The value is handed over when a box is announced, so a change counts from the next announced
// box.
VornDecoderStatus VornDecoderSetDecompressBoxes(VornDecoder* dec, VORN_BOOL decompress) {
  dec->settings.decompress_boxes = decompress != 0;
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderGetBoxType(const VornDecoder* dec, VornBoxType type,
                                        VORN_BOOL decompressed) {
  const auto& box = dec->file->boxes().announced_box();
  if (!box) return VORN_DEC_ERROR;
  const vorn::BoxType& chosen = decompressed ? box->decoded_type : box->type;
  // No terminating null is added, so the result must not be used as a C string.
  std::copy(chosen.begin(), chosen.end(), type);
  return VORN_DEC_SUCCESS;
}

// A null size makes this a plain test for whether a box has been announced.
VornDecoderStatus VornDecoderGetBoxSizeRaw(const VornDecoder* dec, uint64_t* size) {
  const auto& box = dec->file->boxes().announced_box();
  if (!box) return VORN_DEC_ERROR;
  if (size != nullptr) *size = box->RawSize();
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderGetBoxSizeContents(const VornDecoder* dec, uint64_t* size) {
  const auto& box = dec->file->boxes().announced_box();
  if (!box) return VORN_DEC_ERROR;
  if (size != nullptr) *size = box->ContentSize();
  return VORN_DEC_SUCCESS;
}

// The buffer is filled inside ProcessInput, where each step writes box content before the current
// phase consumes it.
VornDecoderStatus VornDecoderSetBoxBuffer(VornDecoder* dec, uint8_t* data, size_t size) {
  return ToPublic(dec->file->boxes().SetBuffer({data, size}));
}

size_t VornDecoderReleaseBoxBuffer(VornDecoder* dec) { return dec->file->boxes().ReleaseBuffer(); }
