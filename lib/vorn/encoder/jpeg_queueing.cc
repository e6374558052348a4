// Queues a JPEG file: its frame, the boxes made from its metadata, and the data that restores it.

#include <vector>

#include "vorn/encoder/encoder_error.h"
#include "vorn/encoder/jpeg/exif_orientation.h"
#include "vorn/encoder/jpeg/jbrd_writer.h"
#include "vorn/encoder/jpeg/jpeg_input.h"
#include "vorn/encoder/queueing.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {
namespace {

// Fills in what the application has left open.
VornEncoderError DescribeFromJpeg(const JpegInput& jpeg, ImageDescription* image) {
  image->SetColorFromJpeg(jpeg.color_encoding);
  if (!image->basic_info_set()) {
    VornBasicInfo info;
    VornEncoderInitBasicInfo(&info);
    info.xsize = jpeg.data->width;
    info.ysize = jpeg.data->height;
    info.original_profile = VORN_TRUE;
    VORN_ENC_REQUIRE(INTERNAL, image->SetBasicInfo(info) == VORN_ENC_ERR_NONE);
  }
  // Stands outside the branch above, so the orientation is passed on even if the application has
  // set its own basic info.
  if (const auto orientation = ReadExifOrientation(jpeg.exif)) image->SetOrientation(*orientation);
  return VORN_ENC_ERR_NONE;
}

// A grey image would drop a file's colours, and queued frames have their number of channels.
VornEncoderError CheckGrayness(const EncodeJob& job, const ImageDescription& image,
                               const JpegInput& jpeg) {
  // The job still has the state from before this file, while `image` may already have taken on the
  // file's colour encoding.
  const bool was_gray = job.image.metadata().color_encoding.IsGray();
  const bool is_gray = image.metadata().color_encoding.IsGray();
  if (is_gray && jpeg.data->components.size() != 1) {
    // Unless the application chose grey, the file contradicts its own profile.
    return was_gray ? VORN_ENC_ERR_MISUSE : VORN_ENC_ERR_INVALID_INPUT;
  }
  // The first frame may still switch between grey and colour. A one-component file is also
  // accepted in a colour image, provided that queued frames do not see a change.
  return ErrorUnless(job.queue.num_frames() == 0 || is_gray == was_gray, VORN_ENC_ERR_MISUSE);
}

// Only collects the boxes. The caller pushes them once nothing can fail any more, so an error here
// leaves the job as it was.
VornEncoderError MakeMetadataBoxes(const VornEncoder& encoder, const EncodingParams& params,
                                   const JpegInput& jpeg,
                                   std::vector<ManagedPtr<QueuedBox>>* boxes) {
  const EncodeJob& job = encoder.job;
  const bool keep_exif = params.jpeg_keep_exif && !jpeg.exif.empty();
  const bool keep_xmp = params.jpeg_keep_xmp && !jpeg.xmp.empty();
  if (job.boxes_closed || (job.headers_written && !job.use_boxes)) {
    // Without reconstruction data the frame is good without them.
    return ErrorUnless(!job.store_jpeg_metadata || !(keep_exif || keep_xmp), VORN_ENC_ERR_MISUSE);
  }
  const auto add = [&](BoxType type, std::initializer_list<ByteSpan> pieces) {
    boxes->push_back(MakeQueuedBox(encoder.memory, type, pieces, params.jpeg_compress_boxes));
    return ErrorUnless(boxes->back() != nullptr, VORN_ENC_ERR_INTERNAL);
  };
  // An Exif box starts with the offset of the TIFF header. Zeros say that it follows directly.
  constexpr uint8_t kTiffOffset[kExifBoxOffsetSize] = {};
  if (keep_exif) VORN_ENC_TRY(add(kExifBox, {kTiffOffset, jpeg.exif}));
  if (keep_xmp) VORN_ENC_TRY(add(kXmpBox, {jpeg.xmp}));
  return VORN_ENC_ERR_NONE;
}

VornEncoderError MakeJbrd(const EncodeJob& job, const ImageDescription& image,
                          const EncodingParams& params, JpegInput& jpeg, PaddedBytes* jbrd) {
  // A decoder applies the box to the first frame.
  VORN_ENC_REQUIRE(MISUSE, !job.headers_written && job.queue.num_frames() == 0);
  VORN_ENC_REQUIRE(MISUSE, params.jpeg_keep_exif && params.jpeg_keep_xmp);
  const ColorEncoding& color = image.metadata().color_encoding;
  JbrdOptions options;
  if (color.want_icc) options.icc_profile = color.icc.span();
  // The boxes made from this file have not been pushed yet, so both flags tell of boxes that the
  // job had before.
  options.exif_in_box = !job.has_exif_box;
  options.xmp_in_box = !job.has_xmp_box;
  // A negative effort means that none was chosen, and the speed tier decides: tier 3 gives 11 - 3
  // = 8, and a tier below 0 is held at 11.
  options.brotli_quality =
      params.brotli_effort >= 0 ? params.brotli_effort : std::min(11, 11 - params.speed_tier);
  ValueOrStatus<PaddedBytes> payload = BuildJbrdPayload(*jpeg.data, options);
  VORN_ENC_REQUIRE(JPEG_DATA, payload.ok());
  *jbrd = std::move(payload).value();
  return VORN_ENC_ERR_NONE;
}

}  // namespace

// Everything is prepared in local objects, and the job is changed only after the last check. A
// file that is refused therefore leaves no half-queued frame, box or changed image description
// behind.
VornEncoderError QueueJpegFrame(VornEncoder& encoder, const FrameSettings& settings,
                                ByteSpan file) {
  EncodeJob& job = encoder.job;
  VORN_ENC_REQUIRE(MISUSE, !job.frames_closed);
  ValueOrStatus<JpegInput> parsed = ParseJpeg(&encoder.memory, file);
  VORN_ENC_REQUIRE(INVALID_INPUT, parsed.ok());
  JpegInput& jpeg = parsed.value();

  ImageDescription image = job.image;
  // Once the headers are written the description is fixed, and the file has to fit it as it
  // stands.
  if (!job.headers_written) VORN_ENC_TRY(DescribeFromJpeg(jpeg, &image));
  std::optional<FrameInput> input = MakeFrameInput(&encoder.memory, image, settings);
  VORN_ENC_REQUIRE(INTERNAL, input && input->width() == jpeg.data->width &&
                                 input->height() == jpeg.data->height);
  VORN_ENC_REQUIRE(MISUSE, !image.IsXyb() && settings.HasValidBlending(image.NumExtraChannels()));
  VORN_ENC_TRY(CheckGrayness(job, image, jpeg));

  std::vector<ManagedPtr<QueuedBox>> boxes;
  VORN_ENC_TRY(MakeMetadataBoxes(encoder, settings.params, jpeg, &boxes));
  PaddedBytes jbrd;
  // Has to come before the coefficients are moved into the frame input, since the payload is built
  // from the same record. The Exif and XMP spans point into that record too, so their boxes are
  // also made before the move.
  if (job.store_jpeg_metadata) VORN_ENC_TRY(MakeJbrd(job, image, settings.params, jpeg, &jbrd));
  input->SetJpegData(std::move(jpeg.data));
  EncoderQueueEntry entry;
  entry.frame = MakeQueuedFrame(encoder.memory, image, settings, std::move(*input));
  VORN_ENC_REQUIRE(INTERNAL, entry.frame != nullptr);

  job.image = std::move(image);
  if (job.store_jpeg_metadata) job.jbrd_bytes = std::move(jbrd);
  // Keeps the setting if it was already on; a file without metadata boxes does not turn it off.
  job.use_boxes |= !boxes.empty();
  // The boxes are pushed ahead of the frame that they belong to.
  for (ManagedPtr<QueuedBox>& box : boxes) PushBox(job, std::move(box));
  job.queue.Push(std::move(entry));
  return VORN_ENC_ERR_NONE;
}

}  // namespace vorn
