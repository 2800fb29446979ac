#pragma once

#include "core/bytetext.h"
#include "widgets/services.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

// Stands in for the desktop in tests: records every box that would have been shown and
// answers questions from a queue (No once the queue is empty). The choosers answer from
// queues too: a value confirms it, nullopt (or an empty queue) cancels. The trash is a real move
// into a folder of the test's choosing, so a test can check what went where.
class FakeServices : public SystemServices
{
public:
    FakeServices() { SystemServices::install(this); }
    ~FakeServices() override { SystemServices::install(nullptr); }

    QStringList errors;   // error box texts, as formatted for the user
    QStringList messages; // "caption|text" of warnings, other error boxes and questions
    QList<bool> answers;  // answers to the next questions, in order
    QStringList trashed;  // paths moved to the trash
    QStringList opened;   // paths handed to the desktop to open
    QString trashFolder;  // where trashed files go; empty: they are just removed
    QStringList openedIn; // the working folder each of them was opened in
    bool openSucceeds = true;
    bool openFindsNoProgram = false; // the opener starts, then finds no program for the file
    int beeps = 0;
    QList<std::optional<TColor>> colourAnswers;
    QList<std::optional<TFont>> fontAnswers;
    QList<TColor> coloursOffered; // the colour each colour chooser opened at
    QList<TFont> fontsOffered;    // the font each font chooser opened at

    void errorBox(QWidget *, const QString &text) override { errors.append(text); }
    bool question(QWidget *, const QString &caption, const QString &text) override
    {
        messages.append(caption + QLatin1Char('|') + text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void warning(QWidget *, const QString &caption, const QString &text) override
    {
        messages.append(caption + QLatin1Char('|') + text);
    }
    void errorMessage(QWidget *, const QString &caption, const QString &text) override
    {
        messages.append(caption + QLatin1Char('|') + text);
    }
    // By the path's own bytes, as the desktop's trash must: QFile would reach another file
    // for a name that is not valid UTF-8.
    bool moveToTrash(const QString &path, QString *error) override
    {
        trashed.append(path);
        const QByteArray from = ByteText::encode(path);
        const bool ok = trashFolder.isEmpty()
                            ? ::unlink(from.constData()) == 0
                            : ::rename(from.constData(),
                                       ByteText::encode(QString(trashFolder + QLatin1Char('/') +
                                                                path.section(QLatin1Char('/'), -1)))
                                           .constData()) == 0;
        if (!ok && error)
            *error = QStringLiteral("cannot move");
        return ok;
    }
    bool openExternally(const QString &path, const QString &workingFolder,
                        std::function<void()> failed) override
    {
        opened.append(path);
        openedIn.append(workingFolder);
        if (openSucceeds && !openFindsNoProgram)
            return true;
        if (openSucceeds && failed)
            failed();
        return openSucceeds;
    }
    void beep() override { ++beeps; }
    bool chooseColour(QWidget *, TColor &colour) override
    {
        coloursOffered.append(colour);
        const std::optional<TColor> answer =
            colourAnswers.isEmpty() ? std::nullopt : colourAnswers.takeFirst();
        if (answer)
            colour = *answer;
        return answer.has_value();
    }
    bool chooseFont(QWidget *, TFont &font) override
    {
        fontsOffered.append(font);
        const std::optional<TFont> answer =
            fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
        if (answer)
            font = *answer;
        return answer.has_value();
    }
};
