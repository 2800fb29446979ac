// libFuzzer target for the note codec's pure conversions.
//
// From arbitrary file bytes: fromBytes then toBytes must give the bytes back with the line
// breaks before the first NUL made CR LF and everything from the NUL on untouched, and the
// text must be what ByteText gives for those bytes. From arbitrary UTF-16 (the editor may
// hold anything typed or pasted): toBytes must equal ByteText's encoding with CR LF breaks,
// and encoding it a buffer's worth at a time, as saving does, must give the same bytes
// whatever the buffer's size.
//
// Build and run (from the repository root):
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC \
//     $(pkg-config --cflags Qt6Core) -Isrc fuzz/notecodec/fuzz_notecodec.cpp \
//     src/core/notecodec.cpp src/core/notebytes.cpp src/core/bytetext.cpp \
//     src/core/filestamp.cpp src/core/safefile.cpp -lQt6Core -o fuzz_notecodec
//   ./fuzz_notecodec -max_total_time=60 fuzz/notecodec/corpus
#include "core/bytetext.h"
#include "core/notebytes.h"
#include "core/notecodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The line-break rule written the slow, obvious way.
QByteArray withCrLfBreaks(QByteArrayView bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue; // the LF that follows gives the break
        if (bytes[i] == '\r' || bytes[i] == '\n')
            out += "\r\n";
        else
            out += bytes[i];
    }
    return out;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));

    const NoteCodec::Note note = NoteCodec::fromBytes(file);
    const qsizetype nul = file.indexOf('\0');
    const QByteArrayView text = nul < 0 ? file : file.first(nul);
    const QByteArrayView tail = nul < 0 ? QByteArrayView() : file.sliced(nul);
    const QByteArray crLf = withCrLfBreaks(text);

    check(note.tail == tail);
    check(!note.text.contains(u'\r') && !note.text.contains(QChar(0)));
    check(NoteCodec::toBytes(note.text, note.tail) == crLf + tail.toByteArray());
    QByteArray lf = crLf;
    lf.replace("\r\n", "\n");
    check(note.text == ByteText::decode(lf));

    // The same bytes taken as UTF-16, lone surrogates and escapes included.
    const QStringView anyText(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    QByteArray expected = ByteText::encode(anyText);
    expected.replace("\n", "\r\n");
    check(NoteCodec::toBytes(anyText) == expected);

    const qsizetype capacity = NoteBytes::Encoder::MinimumCapacity + (size > 0 ? data[0] % 61 : 0);
    std::vector<char> buffer(capacity);
    NoteBytes::Encoder encoder(anyText, tail);
    QByteArray joined;
    for (QByteArrayView piece = encoder.next(buffer.data(), capacity); !piece.isEmpty();
         piece = encoder.next(buffer.data(), capacity))
        joined += piece;
    check(joined == NoteCodec::toBytes(anyText, tail));
    return 0;
}
