// Feeds arbitrary bytes to the INI profile as a settings file, reads and writes the program's
// keys, and checks what must hold whatever the file holds.
//
// From the repository root:
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     $(pkg-config --cflags Qt6Core) -Isrc -fPIC fuzz/settings/fuzz_profile.cpp \
//     src/core/{profile,bytetext,safefile,valuecodec,tfont,settingslayout,settingsfile}.cpp \
//     -lQt6Core -o /tmp/fuzz_profile
//   /tmp/fuzz_profile -max_total_time=150 <copy of fuzz/settings/corpus_profile>
#include "core/profile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const char16_t *const Keys[] = {u"FormVersion",    u"NormPos(1024x768)", u"SidePanel_Width",
                                u"TitleText_Text", u"FontText_FontName", u"A",
                                u"Quil01_Enabled", u"settings"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Profile profile(QStringLiteral("/nonexistent/Quillane.ini"), bytes);

    // Nothing written: the file comes back byte for byte.
    check(profile.bytes() == bytes);

    for (const char16_t *key : Keys) {
        const auto value = profile.value(u"Settings", QStringView(key));
        check(!value || value->size() <= Profile::MaxValueLength);
    }

    // Written values read back, whatever was around them; a line break in a value never
    // turns into a key of its own (a "y" already in the file keeps its value).
    const auto yBefore = profile.value(u"Settings", u"y");
    profile.writeString(u"Settings", u"SidePanel_Width", u"177");
    profile.writeString(u"settings", u"TitleText_Text", u"x\r\ny=1");
    profile.writeString(u"Other", u"A", u"B");
    const Profile reread(QStringLiteral("/nonexistent/Quillane.ini"), profile.bytes());
    check(reread.value(u"Settings", u"SidePanel_Width") == QStringLiteral("177"));
    check(reread.value(u"SETTINGS", u"TitleText_Text") == QStringLiteral("x  y=1"));
    check(reread.value(u"Other", u"a") == QStringLiteral("B"));
    check(reread.value(u"Settings", u"y") == yBefore);
    return 0;
}
