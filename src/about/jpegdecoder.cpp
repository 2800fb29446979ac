#include "about/jpegdecoder.h"

#include "core/failure.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// A damaged header can claim up to 65500 x 65500 pixels; refuse to allocate more than
// Qt's own image readers would (256 MiB).
constexpr qint64 MaxImageBytes = qint64(256) * 1024 * 1024;

// libjpeg's error manager with a way back out of the library: its default error_exit
// calls exit(), which must never happen inside a GUI program.
struct ErrorManager
{
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Level -1 is libjpeg's "corrupt data" warning: it would carry on and paint the rest of
// the picture grey. Trace messages (level 0 and up) are ignored.
void leaveOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        leaveOnError(info);
}

enum class Outcome
{
    Decoded,
    LibraryError,
    TooLarge
};

// Runs libjpeg between setjmp and any longjmp from the error manager. Nothing with a
// destructor may be alive in this frame across a libjpeg call: longjmp would skip it.
// The image is owned by the caller, whose frame the jump never crosses.
Outcome decodeInto(jpeg_decompress_struct &info, ErrorManager &errors, const QByteArray &bytes,
                   QImage &image)
{
    if (setjmp(errors.escape))
        return Outcome::LibraryError;

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    if (qint64(info.output_width) * info.output_height * 3 > MaxImageBytes)
        return Outcome::TooLarge;

    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image.isNull())
        return Outcome::TooLarge;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end-of-image marker, so a file cut off after its last scan line
    // still counts as damaged.
    jpeg_finish_decompress(&info);
    return Outcome::Decoded;
}

} // namespace

namespace JpegDecoder {

QImage decode(const QByteArray &bytes)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveOnError;
    errors.base.emit_message = leaveOnWarning;

    QImage image;
    const Outcome outcome = decodeInto(info, errors, bytes, image);
    const QSize claimed(int(info.image_width), int(info.image_height));
    // Safe on a half-built or failed decompressor: it only frees what libjpeg allocated.
    jpeg_destroy_decompress(&info);

    switch (outcome) {
    case Outcome::Decoded:
        return image;
    case Outcome::TooLarge:
        throw Failure(QStringLiteral("Cannot decode the picture: %1 x %2 pixels is too large")
                          .arg(claimed.width())
                          .arg(claimed.height()));
    case Outcome::LibraryError:
        break;
    }
    throw Failure(QStringLiteral("Cannot decode the picture: %1")
                      .arg(QString::fromLocal8Bit(errors.message)));
}

} // namespace JpegDecoder
