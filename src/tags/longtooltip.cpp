#include "tags/longtooltip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr Qt::WindowFlags TipFlags = Qt::ToolTip | Qt::BypassGraphicsProxyWidget;

QPointer<LongToolTip> &instance()
{
    static QPointer<LongToolTip> tip;
    return tip;
}

} // namespace

// Owned by the window it shows over: a window of its own on screen, but gone with that
// window, and its transient child, which Wayland needs to place a tooltip at all.
LongToolTip::LongToolTip(QWidget *window) : QPlainTextEdit(window)
{
    setObjectName(QStringLiteral("LongToolTip"));
    setWindowFlags(TipFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tooltip's colours: a text view paints its area in Base and its text in Text.
    QPalette colours = QToolTip::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Base, colours.brush(group, QPalette::ToolTipBase));
        colours.setBrush(group, QPalette::Text, colours.brush(group, QPalette::ToolTipText));
    }
    setPalette(colours);
    setFont(QToolTip::font());
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

void LongToolTip::setText(const QString &text)
{
    m_text = text;
    QString pieces;
    pieces.reserve(text.size() + text.size() / PieceLength + 1);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min(PieceLength, text.size() - at);
        // Never between the halves of a surrogate pair.
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length;
        if (at > 0)
            pieces.append(QChar::ParagraphSeparator);
        pieces.append(QStringView(text).mid(at, length));
        at += length;
    }
    setPlainText(pieces);
}

void LongToolTip::place(const QPoint &globalPos)
{
    const QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry();
    const QFontMetrics metrics(font());
    const int frame = 2 * (frameWidth() + int(document()->documentMargin()));
    const int width = std::min(room.width() / 2, 80 * metrics.averageCharWidth() + frame +
                                                     verticalScrollBar()->sizeHint().width());
    resize(width, 100);
    // The height the text needs at that width, as far as the first screenful goes.
    const int lineHeight = metrics.lineSpacing();
    const int charsPerLine = std::max(1, (width - frame) / std::max(1, metrics.averageCharWidth()));
    const qsizetype firstBlock = std::min<qsizetype>(m_text.size(), PieceLength);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < firstBlock && lines * lineHeight < room.height(); ++i) {
        qsizetype lineEnd = m_text.indexOf(u'\n', i);
        if (lineEnd < 0 || lineEnd > firstBlock)
            lineEnd = firstBlock;
        lines += 1 + (lineEnd - i) / charsPerLine;
        i = lineEnd;
    }
    const int height = std::min(room.height() / 2, int(lines + 1) * lineHeight + frame);
    resize(width, std::max(height, lineHeight + frame));
    // Below and right of the mouse, as a tooltip, kept on the screen.
    QPoint at = globalPos + QPoint(2, 16);
    at.setX(std::min(at.x(), room.right() - this->width() + 1));
    if (at.y() + this->height() > room.bottom() + 1)
        at.setY(globalPos.y() - this->height() - 4);
    move(std::max(at.x(), room.left()), std::max(at.y(), room.top()));
}

void LongToolTip::showText(const QPoint &globalPos, const QString &text, QWidget *owner,
                           const QRect &area)
{
    QToolTip::hideText();
    QPointer<LongToolTip> &tip = instance();
    if (!tip)
        tip = new LongToolTip(owner->window());
    else if (tip->parentWidget() != owner->window())
        tip->setParent(owner->window(), TipFlags);
    if (tip->m_owner)
        tip->m_owner->removeEventFilter(tip);
    tip->m_owner = owner;
    tip->m_area = area;
    if (tip->m_text != text)
        tip->setText(text);
    tip->verticalScrollBar()->setValue(0);
    tip->place(globalPos);
    owner->installEventFilter(tip);
    qApp->installEventFilter(tip);
    tip->show();
}

void LongToolTip::hideText()
{
    LongToolTip *tip = instance();
    if (!tip || !tip->isVisible())
        return;
    qApp->removeEventFilter(tip);
    if (tip->m_owner)
        tip->m_owner->removeEventFilter(tip);
    tip->m_owner = nullptr;
    tip->hide();
    // A hidden tooltip need not keep a long text.
    tip->m_text.clear();
    tip->clear();
}

bool LongToolTip::isShowing()
{
    return instance() && instance()->isVisible();
}

QString LongToolTip::shownText()
{
    return isShowing() ? instance()->m_text : QString();
}

bool LongToolTip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove: // an item view's viewport hovers rather than tracks the mouse
        // The mouse moving off the item, over the owner or over the tooltip itself.
        if (m_owner && (watched == m_owner || watched == this || watched == viewport())) {
            const auto *pointer = static_cast<QSinglePointEvent *>(event);
            const QPoint global =
                event->type() == QEvent::MouseMove
                    ? pointer->globalPosition().toPoint()
                    : static_cast<QWidget *>(watched)->mapToGlobal(pointer->position().toPoint());
            if (!m_area.contains(m_owner->mapFromGlobal(global)))
                hideText();
        }
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::Hide:
        if (watched == m_owner)
            hideText();
        break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        hideText();
        break;
    default:
        break;
    }
    return false;
}
