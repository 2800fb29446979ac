// Feeds arbitrary text to the settings value parsers and to the restore of one font entry, and
// checks that every written form reads back as what was written.
//
// From the repository root:
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     $(pkg-config --cflags Qt6Core) -Isrc -fPIC fuzz/settings/fuzz_values.cpp \
//     src/core/{profile,bytetext,safefile,valuecodec,tfont,settingslayout,settingsfile}.cpp \
//     -lQt6Core -o /tmp/fuzz_values
//   /tmp/fuzz_values -max_total_time=150 <copy of fuzz/settings/corpus_values>
#include "core/bytetext.h"
#include "core/profile.h"
#include "core/settingslayout.h"
#include "core/valuecodec.h"

#include <cstdint>
#include <cstdlib>

using namespace ValueCodec;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = ByteText::decode(bytes);

    if (const auto value = tryParseInteger(text))
        check(tryParseInteger(encodeInteger(*value)) == value);
    check(parseInteger(text) == tryParseInteger(text).value_or(0));

    if (const auto flag = parseBoolean(text))
        check(parseBoolean(encodeBoolean(*flag)) == flag);
    if (const auto pitch = parsePitch(text))
        check(parsePitch(encodePitch(*pitch)) == pitch);

    const TFont::Style style = parseStyle(text);
    check(parseStyle(encodeStyle(style)) == style);

    if (const auto name = parseFontName(text))
        check(!name->isEmpty() && name->size() <= TFont::MaxNameLength);

    const std::array<qint32, 4> quad = parseQuad(text, {1, 2, 3, 4});
    check(parseQuad(encodeQuad(quad), {}) == quad);

    // A text goes through the file and comes back trimmed, its own quotes kept. Line breaks
    // inside it become blanks on the way.
    const QString trimmed = trimText(text);
    Profile profile(QStringLiteral("/nonexistent/Quillane.ini"), QByteArray());
    profile.writeString(u"Settings", u"TitleText_Text", encodeText(text));
    const Profile reread(QStringLiteral("/nonexistent/Quillane.ini"), profile.bytes());
    if (!trimmed.contains(u'\r') && !trimmed.contains(u'\n') &&
        trimmed.size() <= Profile::MaxValueLength - 2)
        check(parseText(*reread.value(u"Settings", u"TitleText_Text")) == trimmed);

    // The same text as every key of a font entry: never a crash, and the name stays short.
    QByteArray file = "[Settings]\r\n";
    for (const QString &name : SettingsLayout::fontKeyNames())
        file += "FontText_" + name.toLatin1() + '=' + bytes + "\r\n";
    SettingsLayout::PropertyValue font = TFont::mainWindowFont();
    SettingsLayout::restoreProperty(Profile(QStringLiteral("/nonexistent/Quillane.ini"), file),
                                    SettingsLayout::storedProps().back(), font);
    check(std::get<TFont>(font).name().size() <= TFont::MaxNameLength);
    return 0;
}
