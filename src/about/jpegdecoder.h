#pragma once

#include <QByteArray>
#include <QImage>

// Decoding of JPEG pictures held in memory through libjpeg.
namespace JpegDecoder {

// Decodes a complete JPEG file into an RGB888 image of the picture's own width and height.
// Damaged, truncated or unsupported data throws Failure naming libjpeg's complaint; a
// picture libjpeg only warns about is treated as damaged too, since it would be shown with
// grey or garbled parts.
QImage decode(const QByteArray &bytes);

} // namespace JpegDecoder
