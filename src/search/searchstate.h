#pragma once

#include "core/textmatcher.h"

#include <QByteArray>
#include <QStringList>

// What the search window keeps across runs, in a file of its own under the program's state
// folder (never in the settings file, whose keys are fixed): its geometry, scope, options
// and the last queries. Lines of "key=value"; queries percent-encoded, oldest first.
struct SearchState
{
    static constexpr int KeptQueries = 50;

    QByteArray geometry; // QWidget::saveGeometry()
    int scope = 0;
    MatchOptions options;
    QStringList queries; // oldest first, no two alike

    // Puts a query last, dropping an older copy of it and the oldest beyond KeptQueries.
    void remember(const QString &query);

    static QString path(); // $XDG_STATE_HOME/quillane/search
    // A missing or unreadable file gives the defaults; unknown lines are skipped.
    static SearchState read(const QString &path = SearchState::path());
    // Written safely (SafeFile); false when it could not be.
    bool write(const QString &path = SearchState::path()) const;

    QByteArray toBytes() const;
    static SearchState fromBytes(const QByteArray &bytes);
};
