#pragma once

#include <QByteArray>
#include <QString>

// The single-pass conversions behind NoteCodec, between a note's bytes (CR LF breaks, UTF-8
// with stray bytes) and the editor's text ('\n' breaks, stray bytes as ByteText escapes).
// They give exactly what ByteText plus a separate line-break pass would give, but touch
// every byte once and take plain ASCII sixteen bytes at a time, which makes them several
// times faster on a large note. The fuzz target holds them to the two-pass result.
namespace NoteBytes {

// bytes must hold no NUL. CR LF, lone CR and lone LF each become '\n'.
QString decode(QByteArrayView bytes);

// Every '\n' becomes CR LF; then tail is appended as it is.
QByteArray encode(QStringView text, QByteArrayView tail);

// The same bytes as encode(), a buffer's worth at a time: a large note is written without
// its whole byte form in memory, whose fresh pages cost more than the encoding itself.
class Encoder
{
public:
    static constexpr qsizetype MinimumCapacity = 4;

    // text and tail must outlive the encoder.
    Encoder(QStringView text, QByteArrayView tail);

    // The next bytes: the text's, encoded into buffer (which must hold at least
    // MinimumCapacity bytes), and then the tail itself. Empty once everything was given.
    QByteArrayView next(char *buffer, qsizetype capacity);

private:
    QStringView m_text;
    QByteArrayView m_tail;
    qsizetype m_position = 0;
};

} // namespace NoteBytes
