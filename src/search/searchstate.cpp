/*
 * Converts the search window's state to lines of text and back, and stores them on disk. write()
 * serialises through toBytes(), read() parses through fromBytes(), and the parser passes each
 * query to remember(), so a loaded list obeys the same limits as one built in use.
 */
#include "search/searchstate.h"

#include "core/folders.h"
#include "core/fspath.h"
#include "core/safefile.h"

#include <QDir>

void SearchState::remember(const QString &query)
{
    if (query.isEmpty())
        return;
    // Removing before appending moves a repeated query to the end: a, b, c becomes b, c, a.
    queries.removeAll(query);
    queries.append(query);
    while (queries.size() > KeptQueries)
        queries.removeFirst();
}

QString SearchState::path()
{
    return Folders::statePath() + QStringLiteral("/search");
}

QByteArray SearchState::toBytes() const
{
    QByteArray out;
    out += "geometry=" + geometry.toBase64() + '\n';
    out += "scope=" + QByteArray::number(scope) + '\n';
    out += QByteArray("matchCase=") + (options.matchCase ? "1" : "0") + '\n';
    out += QByteArray("wholeWords=") + (options.wholeWords ? "1" : "0") + '\n';
    out += QByteArray("expression=") + (options.expression ? "1" : "0") + '\n';
    // Oldest first, since reading replays them in this order; encoding turns a newline into %0A,
    // which keeps each query on one line.
    for (const QString &query : queries)
        out += "query=" + query.toUtf8().toPercentEncoding() + '\n';
    return out;
}

SearchState SearchState::fromBytes(const QByteArray &bytes)
{
    SearchState state;
    for (const QByteArray &line : bytes.split('\n')) {
        // Only the first "=" splits, so base64 padding stays in the value.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "geometry")
            state.geometry = QByteArray::fromBase64(value);
        else if (key == "scope")
            state.scope = std::clamp(value.toInt(), 0, 2);
        else if (key == "matchCase")
            state.options.matchCase = value == "1";
        else if (key == "wholeWords")
            state.options.wholeWords = value == "1";
        else if (key == "expression")
            state.options.expression = value == "1";
        else if (key == "query")
            state.remember(QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return state;
}

SearchState SearchState::read(const QString &path)
{
    QByteArray bytes;
    if (!FsPath::readFile(path, bytes))
        return {};
    return fromBytes(bytes);
}

bool SearchState::write(const QString &path) const
{
    QDir().mkpath(FsPath::folderOf(path));
    return SafeFile::write(path, toBytes()) == SafeFile::Result::Ok;
}
