// libFuzzer target for the tag file reader. Build and run from the repository root:
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc \
//     $(pkg-config --cflags Qt6Core) fuzz/tags/tagoutline_fuzz.cpp src/core/tagoutline.cpp \
//     src/core/bytetext.cpp -lQt6Core -o tagoutline_fuzz
//   ./tagoutline_fuzz -max_total_time=300 fuzz/tags/corpus
// Besides not crashing, every outline must match what a deliberately naive reading of the
// same bytes gives: same tags, same depths, same bytes back, same stop at the same line.

#include "core/bytetext.h"
#include "core/tagoutline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct NaiveTag
{
    size_t depth;
    std::string text;
};

struct NaiveOutline
{
    std::vector<NaiveTag> tags;
    bool failed = false;
    size_t badLevel = 0;
    std::string badText;
};

// Straight from the rules, one at a time and without any care for speed.
NaiveOutline naiveRead(std::string content)
{
    content = content.substr(0, content.find('\0'));
    std::string unified;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            continue; // the LF of this CR LF ends the line
        unified += content[i] == '\r' ? '\n' : content[i];
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = unified.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(unified.substr(start, lf - start));
    lines.push_back(unified.substr(start));
    if (lines.back().empty())
        lines.pop_back();

    NaiveOutline outline;
    for (const std::string &line : lines) {
        size_t level = line.find_first_not_of(" \t");
        if (level == std::string::npos)
            level = line.size();
        const std::string text = line.substr(level);
        size_t depth = 0;
        if (!outline.tags.empty()) {
            if (level > outline.tags.back().depth + 1) {
                outline.failed = true;
                outline.badLevel = level;
                outline.badText = text;
                break;
            }
            depth = level;
        }
        outline.tags.push_back({depth, text});
    }
    return outline;
}

[[noreturn]] void mismatch(const char *what, size_t index)
{
    std::fprintf(stderr, "reader and naive reading differ: %s at tag %zu\n", what, index);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TagOutline outline = TagFile::parse(bytes);
    const NaiveOutline expected = naiveRead(std::string(bytes.data(), size));

    if (size_t(outline.tags.size()) != expected.tags.size())
        mismatch("tag count", 0);
    for (size_t i = 0; i < expected.tags.size(); ++i) {
        const OutlineTag &tag = outline.tags[qsizetype(i)];
        if (size_t(tag.depth) != expected.tags[i].depth)
            mismatch("depth", i);
        if (ByteText::encode(tag.text).toStdString() != expected.tags[i].text)
            mismatch("text bytes", i);
    }
    if (outline.hasError() != expected.failed)
        mismatch("level error", expected.tags.size());
    if (expected.failed) {
        const QString head = QStringLiteral("Invalid level (%1) for item \"")
                                 .arg(QString::number(qulonglong(expected.badLevel)));
        if (!outline.error.startsWith(head) || !outline.error.endsWith(u'"'))
            mismatch("error message", expected.tags.size());
        // The message shows the text with invalid bytes as U+FFFD. (ByteText::decode drops a
        // byte-order mark, which the reader keeps; such texts are left out of this check.)
        const QString shown = outline.error.mid(head.size()).chopped(1);
        const QByteArray text = QByteArray::fromStdString(expected.badText);
        if (!text.contains("\xEF\xBB\xBF") &&
            shown != ByteText::displayable(ByteText::decode(text)))
            mismatch("text in the error message", expected.tags.size());
    }
    return 0;
}
