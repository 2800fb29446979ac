#pragma once

#include <QPlainTextEdit>

// A tooltip for a text too long for QToolTip, which lays out the whole of its text at once
// (a 20 MB tag took minutes). This one holds the whole text but lays out only what it shows:
// the text goes in as pieces of a few thousand characters, each a block of its own, and the
// plain-text layout works on the blocks in view. It shows the start of the text, at most
// half the screen, and goes away like a tooltip when the mouse leaves the item or anything
// is pressed.
class LongToolTip : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Characters per block: short enough that wrapping one without spaces is quick.
    static constexpr qsizetype PieceLength = 4096;

    // Shows text near globalPos for as long as the mouse stays in `area` of `owner`
    // (owner coordinates).
    static void showText(const QPoint &globalPos, const QString &text, QWidget *owner,
                         const QRect &area);
    static void hideText();
    static bool isShowing();
    // The text shown, whole; empty when hidden.
    static QString shownText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LongToolTip(QWidget *window);
    void setText(const QString &text);
    void place(const QPoint &globalPos);

    QString m_text;
    QWidget *m_owner = nullptr;
    QRect m_area;
};
