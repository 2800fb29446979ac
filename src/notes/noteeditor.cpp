#include "notes/noteeditor.h"

#include "core/bytetext.h"
#include "core/notecodec.h"
#include "notes/linepieces.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QThread>

#include <atomic>

namespace {

bool breaksParagraph(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar(u'\xFDD0') || c == QChar(u'\xFDD1');
}

} // namespace

// Frees documents the editor no longer shows on a thread of its own: tearing down a document
// takes time in proportion to its text (some 10 ms for 20 MB), which opening a small note or
// emptying the editor should not have to wait for.
class DocumentDisposer
{
public:
    DocumentDisposer()
    {
        m_thread.setObjectName(QStringLiteral("document disposer"));
        m_thread.start(QThread::LowPriority);
        m_context.moveToThread(&m_thread);
    }

    ~DocumentDisposer()
    {
        // Queued behind every document still waiting, so all of them are freed before the
        // thread ends.
        QMetaObject::invokeMethod(&m_context, [this] { m_thread.quit(); });
        m_thread.wait();
    }

    // document has no parent and nothing refers to it any more.
    void dispose(QTextDocument *document)
    {
        m_pending.fetch_add(1);
        document->moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, document] {
            delete document;
            if (m_pending.fetch_sub(1) == 1)
                m_pending.notify_all();
        });
    }

    // Returns once every document handed over so far is gone.
    void waitUntilIdle()
    {
        for (int pending = m_pending.load(); pending != 0; pending = m_pending.load())
            m_pending.wait(pending);
    }

private:
    QThread m_thread;
    QObject m_context; // lives in m_thread; the queued deletions run there
    std::atomic<int> m_pending = 0;
};

namespace {

// What a large text shows at first (a few screens), and how much goes in per turn of the
// event loop after it (some 50 ms of Qt's work, little enough for a window to feel at once).
constexpr qsizetype FirstSlice = 64 * 1024;
constexpr qsizetype NextSlices = 512 * 1024;

} // namespace

NoteEditor::NoteEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    m_loader.setSingleShot(true);
    m_loader.setInterval(0);
    connect(&m_loader, &QTimer::timeout, this, [this] {
        loadSlice(NextSlices);
        if (isLoading())
            m_loader.start();
    });
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    watchDocument();
}

NoteEditor::~NoteEditor() = default;

void NoteEditor::watchDocument()
{
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_textValid = false; });
}

// A fresh, empty document with the settings of the one shown, which goes to the disposer.
void NoteEditor::replaceDocument()
{
    QTextDocument *old = document();
    auto *fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setUseDesignMetrics(old->useDesignMetrics());
    old->disconnect(this);
    // Not the editor's to delete once it is replaced: a document parented to the editor's
    // text control would be deleted right here by setDocument.
    old->setParent(nullptr);
    stopLoading();
    setDocument(fresh);
    watchDocument();
    m_pieced = false;
    if (!m_disposer)
        m_disposer = std::make_unique<DocumentDisposer>();
    m_disposer->dispose(old);
}

void NoteEditor::remember(const QString &text)
{
    m_text = text;
    m_textValid = true;
}

QString NoteEditor::text() const
{
    if (!m_textValid) {
        // toPlainText() would turn a no-break space into a space and U+2028 into '\n'.
        m_text = m_pieced ? LinePieces::textBetween(document(), 0, document()->characterCount() - 1)
                          : NoteCodec::editorText(document()->toRawText());
        m_textValid = true;
    }
    return m_text;
}

QString NoteEditor::displayForm(const QString &text)
{
    const auto found = std::find_if(text.cbegin(), text.cend(), breaksParagraph);
    if (found == text.cend())
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    shown.append(QStringView(text.cbegin(), found));
    for (auto c = found; c != text.cend(); ++c) {
        if (!breaksParagraph(*c)) {
            shown.append(*c);
            continue;
        }
        // Each byte of the character's UTF-8 form as the lone surrogate that stands for a
        // byte of its own (see ByteText).
        for (const char byte : QString(*c).toUtf8())
            shown.append(QChar(char16_t(0xDC00 + static_cast<unsigned char>(byte))));
    }
    return shown;
}

void NoteEditor::insertExactly(const QString &text)
{
    finishLoading();
    // QTextCursor::insertText turns U+2029, U+FDD0 and U+FDD1 (and CR) into block breaks;
    // insertPlainText would too.
    const QString shown = displayForm(text);
    QTextCursor cursor = textCursor();
    if (insertsAsIs(cursor, shown)) {
        cursor.insertText(shown);
    } else {
        cursor.beginEditBlock();
        insertLines(cursor, shown);
        cursor.endEditBlock();
        setTextCursor(cursor);
    }
    ensureCursorVisible();
}

// The base class copies through QTextDocumentFragment::toPlainText(), which turns a no-break
// space into a space and U+2028 into a line break, and the clipboard's UTF-8 drops lone
// surrogates: a cut and paste would change the note.
QMimeData *NoteEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // Without the breaks between the pieces of a long line.
    const QString selected = m_pieced ? LinePieces::textBetween(document(), cursor.selectionStart(),
                                                                cursor.selectionEnd())
                                      : NoteCodec::editorText(cursor.selectedText());
    auto *data = new QMimeData;
    data->setData(QLatin1String(ExactTextFormat),
                  QByteArray(reinterpret_cast<const char *>(selected.utf16()),
                             selected.size() * qsizetype(sizeof(char16_t))));
    // Other programs get the characters: a paragraph-breaking character shown as its bytes
    // is itself again, and a byte that is no character becomes U+FFFD.
    data->setText(ByteText::displayable(ByteText::decode(ByteText::encode(selected))));
    return data;
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(QLatin1String(ExactTextFormat)) || source->hasText();
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    finishLoading();
    if (isReadOnly())
        return;
    if (source->hasFormat(QLatin1String(ExactTextFormat))) {
        const QByteArray raw = source->data(QLatin1String(ExactTextFormat));
        insertExactly(QString(reinterpret_cast<const QChar *>(raw.constData()),
                              raw.size() / qsizetype(sizeof(char16_t))));
    } else if (source->hasText()) {
        insertExactly(source->text());
    }
}

bool NoteEditor::loadText(const QString &text)
{
    const QString shown = displayForm(text);
    if (NoteCodec::sameText(shown, this->text()))
        return false;
    {
        const QSignalBlocker quiet(this);
        replaceDocument();
        if (LinePieces::hasLongLine(shown))
            showPieced(shown);
        else if (shown.size() > LoadedAtOnce)
            startLoading(shown);
        else
            setPlainText(shown);
    }
    remember(shown);
    emit textChanged();
    return true;
}

void NoteEditor::clearSilently()
{
    {
        const QSignalBlocker quiet(this);
        replaceDocument();
    }
    remember(QString());
    m_origin = {};
}

void NoteEditor::startLoading(const QString &shown)
{
    m_loading = shown;
    m_loadedTo = 0;
    loadSlice(FirstSlice);
    if (!isLoading())
        return;
    // No edit may reach a document that holds only part of the note: text() would then be
    // made from that part, and a save would cut the note short.
    setReadOnly(true);
    document()->setUndoRedoEnabled(false);
    m_loader.start();
}

void NoteEditor::loadSlice(qsizetype length)
{
    qsizetype end = std::min(m_loading.size(), m_loadedTo + length);
    if (end < m_loading.size()) {
        // After a line break: a slice never ends inside CR LF or a surrogate pair.
        if (const qsizetype lf = m_loading.lastIndexOf(u'\n', end - 1); lf >= m_loadedTo)
            end = lf + 1;
    }
    {
        // Not an edit: nothing that watches the document for changes hears of it, and the
        // editor's text stays the whole text it remembers.
        QTextDocument *document = this->document();
        const QSignalBlocker quietDocument(document);
        const QSignalBlocker quiet(this);
        if (m_loadedTo == 0) {
            setPlainText(m_loading.left(end));
        } else {
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringView(m_loading).mid(m_loadedTo, end - m_loadedTo).toString());
        }
    }
    m_loadedTo = end;
    if (m_loadedTo == m_loading.size())
        stopLoading();
}

void NoteEditor::stopLoading()
{
    if (!isLoading())
        return;
    m_loader.stop();
    m_loading = QString();
    m_loadedTo = 0;
    setReadOnly(false);
    document()->setUndoRedoEnabled(true);
}

void NoteEditor::finishLoading()
{
    if (isLoading())
        loadSlice(m_loading.size());
}

namespace {

// The events that may edit the text, or move to a part of it still to come (Ctrl+End).
bool needsWholeText(QEvent::Type type)
{
    switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

bool NoteEditor::event(QEvent *event)
{
    if (isLoading() && needsWholeText(event->type()))
        finishLoading();
    return QPlainTextEdit::event(event);
}

bool NoteEditor::viewportEvent(QEvent *event)
{
    if (isLoading() && needsWholeText(event->type()))
        finishLoading();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        // The text control keeps the word or line last selected by a double or triple click,
        // and the drop position, as cursors into the document they were made in, and lets
        // them go on the next mouse or drag event. A cursor let go while its document is
        // being freed on the disposer's thread would race with that teardown.
        if (m_disposer)
            m_disposer->waitUntilIdle();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void NoteEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Another window taking over (an application switch, a message box, the window closing),
    // the editor's own context menu and the menu bar are not a move to another control.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    // Disabling the editor moves the focus away too; the program does that when it takes the
    // note away (after emptying the editor, before forgetting the note), and a save then
    // would write the emptied editor over the note.
    if (!isEnabled())
        return;
    const QWidget *next = QApplication::focusWidget();
    if (next && next->window() != window())
        return;
    emit focusLeft();
}
