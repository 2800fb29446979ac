#include "core/profile.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/fileio.h"
#include "core/safefile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The file's bytes; empty when it is missing or cannot be read. Anything but a regular file is
// refused before a byte is read (a FIFO would hang, a device could be endless), and said: the
// save would replace it with a file of its own.
QByteArray profileBytes(const QString &path)
{
    FileIo::FileContent file = FileIo::readRegularFile(QFile::encodeName(path));
    if (file.outcome == FileIo::Outcome::NotRegular)
        throw Failure(QStringLiteral("%1 is not a regular file").arg(path));
    return std::move(file.bytes);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlanks(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

QString fold(QStringView name)
{
    return name.toString().toCaseFolded();
}

// The section name of a header line "[name]", or nothing for any other line. A header whose
// closing bracket is missing still opens a section, named by the rest of its line.
std::optional<QByteArrayView> headerName(QByteArrayView line)
{
    const QByteArrayView trimmed = trimBlanks(line);
    if (trimmed.isEmpty() || trimmed[0] != '[')
        return std::nullopt;
    QByteArrayView name = trimmed.sliced(1);
    const qsizetype close = name.indexOf(']');
    if (close >= 0)
        name = name.first(close);
    return trimBlanks(name);
}

// The key of a "key=value" line, or an empty view for comments and lines without "=".
QByteArrayView keyOf(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return {};
    const QByteArrayView key = trimBlanks(line.first(equals));
    if (!key.isEmpty() && key[0] == ';')
        return {};
    return key;
}

QString valueOf(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    QByteArrayView value = trimBlanks(line.sliced(equals + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1, value.size() - 2);
    // Cut before decoding so that a value of megabytes costs no more than a short one; four
    // bytes per character is the most UTF-8 needs.
    QString text =
        ByteText::decode(value.first(std::min(value.size(), 4 * Profile::MaxValueLength)));
    if (text.size() > Profile::MaxValueLength) {
        qsizetype length = Profile::MaxValueLength;
        if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
            --length;
        text.truncate(length);
    }
    return text;
}

bool isBlankLine(QByteArrayView line)
{
    for (const char c : line) {
        if (!isBlank(c) && c != '\r')
            return false;
    }
    return true;
}

} // namespace

Profile::Profile(const QString &path) : m_path(path)
{
    load(profileBytes(path));
}

Profile::Profile(const QString &path, const QByteArray &bytes) : m_path(path)
{
    load(bytes);
}

void Profile::load(const QByteArray &bytes)
{
    m_sections.emplace_back(); // the lines before the first header
    // An editor may have saved the file with a byte-order mark; it belongs to the file, not
    // to its first line, which would otherwise hide the section header behind it.
    m_byteOrderMark = bytes.startsWith(Utf8Bom);
    qsizetype start = m_byteOrderMark ? Utf8Bom.size() : 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.text = bytes.sliced(start);
            start = bytes.size();
        } else {
            const bool crLf = end > start && bytes[end - 1] == '\r';
            line.text = bytes.sliced(start, end - start - (crLf ? 1 : 0));
            line.lineBreak = crLf ? CrLf : QByteArrayLiteral("\n");
            start = end + 1;
        }
        if (const auto name = headerName(line.text)) {
            const QString folded = fold(ByteText::decode(*name));
            if (!m_sectionIndex.contains(folded))
                m_sectionIndex.insert(folded, qsizetype(m_sections.size()));
            Section section;
            section.header = std::move(line);
            m_sections.push_back(std::move(section));
        } else {
            m_sections.back().lines.push_back(std::move(line));
        }
    }
    for (Section &section : m_sections)
        indexKeys(section);
}

void Profile::indexKeys(Section &section)
{
    section.keys.clear();
    for (qsizetype i = 0; i < qsizetype(section.lines.size()); ++i) {
        const QByteArrayView key = keyOf(section.lines[i].text);
        if (key.isEmpty())
            continue;
        const QString folded = fold(ByteText::decode(key));
        if (!section.keys.contains(folded))
            section.keys.insert(folded, i);
    }
}

Profile::Section *Profile::findSection(QStringView name)
{
    const auto it = m_sectionIndex.constFind(fold(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

const Profile::Section *Profile::findSection(QStringView name) const
{
    const auto it = m_sectionIndex.constFind(fold(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

std::optional<QString> Profile::value(QStringView section, QStringView key) const
{
    const Section *found = findSection(section);
    if (!found)
        return std::nullopt;
    const auto it = found->keys.constFind(fold(key));
    if (it == found->keys.constEnd())
        return std::nullopt;
    return valueOf(found->lines[*it].text);
}

QString Profile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

void Profile::writeString(QStringView section, QStringView key, QStringView value)
{
    QByteArray text = ByteText::encode(key);
    text.append('=');
    QByteArray bytes = ByteText::encode(value);
    bytes.replace('\r', ' ').replace('\n', ' ');
    text.append(bytes);

    // Whatever line ends up before a new one must end in a line break of its own.
    auto breakLast = [this] {
        for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
            Line *last = !it->lines.empty() ? &it->lines.back()
                         : it->header       ? &*it->header
                                            : nullptr;
            if (last) {
                if (last->lineBreak.isEmpty())
                    last->lineBreak = CrLf;
                return;
            }
        }
    };

    Section *target = findSection(section);
    if (!target) {
        breakLast();
        Section created;
        created.header = Line{'[' + ByteText::encode(section) + ']', CrLf};
        m_sectionIndex.insert(fold(section), qsizetype(m_sections.size()));
        m_sections.push_back(std::move(created));
        target = &m_sections.back();
    }

    const QString folded = fold(key);
    if (const auto it = target->keys.constFind(folded); it != target->keys.constEnd()) {
        target->lines[*it] = Line{text, CrLf};
        return;
    }

    // A new key goes after the section's last non-blank line, so blank lines that separate it
    // from the next section stay where they are.
    qsizetype at = qsizetype(target->lines.size());
    while (at > 0 && isBlankLine(target->lines[at - 1].text))
        --at;
    Line *before = at > 0 ? &target->lines[at - 1] : &*target->header;
    if (before->lineBreak.isEmpty())
        before->lineBreak = CrLf;
    target->lines.insert(target->lines.begin() + at, Line{text, CrLf});
    for (auto &index : target->keys) {
        if (index >= at)
            ++index;
    }
    target->keys.insert(folded, at);
}

QByteArray Profile::bytes() const
{
    QByteArray out;
    if (m_byteOrderMark)
        out.append(Utf8Bom);
    for (const Section &section : m_sections) {
        if (section.header)
            out.append(section.header->text).append(section.header->lineBreak);
        for (const Line &line : section.lines)
            out.append(line.text).append(line.lineBreak);
    }
    return out;
}

void Profile::save() const
{
    if (SafeFile::write(m_path, bytes()) != SafeFile::Result::Ok)
        throw Failure(QStringLiteral("Unable to write to %1").arg(QFileInfo(m_path).fileName()));
}
