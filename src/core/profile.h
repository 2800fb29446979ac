#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// One INI file held in memory for a single restore or save: loaded once when created,
// answering reads and taking writes by section and key, written back once by save(). Lines
// the program does not write keep their bytes exactly, so hand-made comments, other sections
// and unknown keys survive every save.
class Profile
{
public:
    // The longest value a read returns, in characters.
    static constexpr qsizetype MaxValueLength = 2047;

    // A missing or unreadable file loads as empty; it is created by the first save. A path
    // that names something other than a regular file (a FIFO, a device, a folder) throws the
    // Failure "<path> is not a regular file" without reading from it.
    explicit Profile(const QString &path);
    // A profile of these bytes, as if they had been read from the file at path.
    Profile(const QString &path, const QByteArray &bytes);

    const QString &path() const { return m_path; }

    // The value with its blanks trimmed and one pair of enclosing quotes removed, or nothing
    // when the section or the key is missing. Section and key match without regard to case.
    std::optional<QString> value(QStringView section, QStringView key) const;
    QString readString(QStringView section, QStringView key, const QString &defaultValue) const;

    // Replaces the value of a present key in place, or adds the key at the end of its section,
    // creating the section at the end of the file when needed. The value is written as given,
    // except that line breaks become blanks: a value can never start a line of its own.
    void writeString(QStringView section, QStringView key, QStringView value);

    // Replaces the file on disk with the current content, atomically; throws a Failure
    // "Unable to write to <file name>" when that is not possible, leaving the old file intact.
    void save() const;

    QByteArray bytes() const;

private:
    struct Line
    {
        QByteArray text; // without its line break
        QByteArray lineBreak;
    };
    struct Section
    {
        std::optional<Line> header; // none for the lines before the first header
        std::vector<Line> lines;
        QHash<QString, qsizetype> keys; // folded key -> index of its first line
    };

    void load(const QByteArray &bytes);
    void indexKeys(Section &section);
    Section *findSection(QStringView name);
    const Section *findSection(QStringView name) const;

    QString m_path;
    bool m_byteOrderMark = false; // kept, so that a save gives the file back as it was
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> first section of that name
};
