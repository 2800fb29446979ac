#pragma once

#include <QObject>
#include <QTimer>

class NoteEditor;
class SearchWindow;
class TextMatcher;

// Find in the open note, between the editor and the search window: while the window is
// open every match of its query in the note is marked in the editor, and F3 / Shift+F3 in the
// editor go to the next / previous match, round the note's end with a word that they did.
class NoteFinder : public QObject
{
    Q_OBJECT
public:
    NoteFinder(NoteEditor *editor, SearchWindow *window, QObject *parent = nullptr);

    // Selects the next (or previous) match from the caret; false when there is none. While a
    // large note goes in, the step waits its turn behind the input held for it, with the query
    // as it is now, and true is returned.
    bool step(bool forward);
    int markCount() const { return m_marks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mark();
    bool stepWith(bool forward, const TextMatcher &matcher, const QString &query);
    void say(const QString &text);

    NoteEditor *m_editor;
    SearchWindow *m_window;
    QTimer m_later; // marks again once typing pauses
    int m_marks = 0;
};
