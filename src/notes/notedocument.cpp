#include "notes/notedocument.h"

#include "core/bytetext.h"
#include "core/notecodec.h"
#include "notes/linepieces.h"

#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

bool breaksParagraph(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar(u'\xFDD0') || c == QChar(u'\xFDD1');
}

// How many UTF-16 units of the shown form one character of the note takes at display[at]:
// a character displayForm shows as its three bytes takes three, any other one.
qsizetype shownUnits(QStringView display, qsizetype at)
{
    static const QString forms[] = {NoteDocument::displayForm(QString(QChar::ParagraphSeparator)),
                                    NoteDocument::displayForm(QString(QChar(u'\xFDD0'))),
                                    NoteDocument::displayForm(QString(QChar(u'\xFDD1')))};
    // Those bytes are valid UTF-8, so as a note's own bytes they would be the character
    // itself: in the shown form the three stand for one character only.
    if (display[at].isLowSurrogate()) {
        for (const QString &form : forms) {
            if (display.mid(at).startsWith(form))
                return form.size();
        }
    }
    return 1;
}

// What a large text shows at first (a few screens), and how much goes in per turn of the
// event loop after it (some 50 ms of Qt's work, little enough for a window to feel at once).
constexpr qsizetype FirstSlice = 64 * 1024;
constexpr qsizetype NextSlices = 512 * 1024;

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

NoteDocument::NoteDocument(QObject *parent) : QObject(parent)
{
    m_document = new QTextDocument(this);
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    watchDocument();
    m_loader.setSingleShot(true);
    m_loader.setInterval(0);
    connect(&m_loader, &QTimer::timeout, this, [this] {
        loadSlice(NextSlices);
        if (isLoading())
            m_loader.start();
        else
            applyHeld();
    });
}

NoteDocument::~NoteDocument() = default;

void NoteDocument::watchDocument()
{
    m_pieceBreaksValid = false;
    connect(m_document, &QTextDocument::contentsChange, this, [this] {
        m_textValid = false;
        m_pieceBreaksValid = false;
    });
}

// A fresh, empty document with the settings of the one shown, which goes to the disposer.
void NoteDocument::replaceDocument()
{
    // Held input was meant for the old note; whoever leaves a note applies it first.
    m_held.clear();
    m_heldEdits = false;
    QTextDocument *old = m_document;
    auto *fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    old->disconnect(this);
    stopLoading();
    m_document = fresh;
    takeSettingsOf(old);
    m_pieced = false;
    watchDocument();
    emit documentReplaced(fresh);
    // Whoever showed the old document has let it go by now, or it would be deleted under them.
    old->setParent(nullptr);
    if (!m_disposer)
        m_disposer = std::make_unique<DocumentDisposer>();
    m_disposer->dispose(old);
}

void NoteDocument::takeSettingsOf(const QTextDocument *shown)
{
    m_document->setDefaultFont(shown->defaultFont());
    m_document->setDefaultTextOption(shown->defaultTextOption());
    m_document->setDocumentMargin(shown->documentMargin());
    m_document->setUseDesignMetrics(shown->useDesignMetrics());
}

void NoteDocument::waitUntilFreed()
{
    if (m_disposer)
        m_disposer->waitUntilIdle();
}

void NoteDocument::remember(const QString &text)
{
    m_text = text;
    m_textValid = true;
    m_pieceBreaksValid = false;
}

QString NoteDocument::text() const
{
    if (!m_textValid) {
        // toPlainText() would turn a no-break space into a space and U+2028 into '\n'.
        m_text = m_pieced ? LinePieces::textBetween(m_document, 0, m_document->characterCount() - 1)
                          : NoteCodec::editorText(m_document->toRawText());
        m_textValid = true;
    }
    return m_text;
}

QString NoteDocument::textBetween(int from, int to) const
{
    if (m_pieced)
        return LinePieces::textBetween(m_document, from, to);
    QTextCursor cursor(m_document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return NoteCodec::editorText(cursor.selectedText());
}

QString NoteDocument::displayForm(const QString &text)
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
            shown.append(ByteText::escaped(static_cast<unsigned char>(byte)));
    }
    return shown;
}

// --- loading ----------------------------------------------------------------------------

bool NoteDocument::load(const QString &text)
{
    const QString shown = displayForm(text);
    if (NoteCodec::sameText(shown, this->text()))
        return false;
    replaceDocument();
    if (LinePieces::hasLongLine(shown))
        fillPieced(shown);
    else if (shown.size() > LoadedAtOnce)
        startLoading(shown);
    else
        m_document->setPlainText(shown);
    remember(shown);
    return true;
}

void NoteDocument::clear()
{
    replaceDocument();
    remember(QString());
    m_origin = {};
    m_base.clear();
}

void NoteDocument::fillPieced(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / LinePieces::PieceLength + 1);
    QList<int> continuations; // numbers of the blocks that continue the line before them
    int blockNumber = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(from, end - from);
        qsizetype pieceStart = 0;
        for (const qsizetype cut : LinePieces::cuts(line)) {
            shown.append(line.mid(pieceStart, cut - pieceStart));
            shown.append(QChar::ParagraphSeparator);
            continuations.append(++blockNumber);
            pieceStart = cut;
        }
        shown.append(line.mid(pieceStart));
        if (end < text.size())
            shown.append(u'\n');
        ++blockNumber;
        from = end + 1;
    }
    m_document->setPlainText(shown);
    // Marking is part of the load, not an edit the user could undo; one edit block lets the
    // layout hear of all the marks at once instead of laying out each marked piece.
    m_document->setUndoRedoEnabled(false);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    QTextBlock block;
    for (const int number : std::as_const(continuations)) {
        block = block.isValid() && block.blockNumber() + 1 == number
                    ? block.next()
                    : m_document->findBlockByNumber(number);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(LinePieces::marked(block.blockFormat(), true));
    }
    cursor.endEditBlock();
    m_document->setUndoRedoEnabled(true);
    m_pieced = true;
}

void NoteDocument::startLoading(const QString &shown)
{
    m_loading = shown;
    m_loadedTo = 0;
    loadSlice(FirstSlice);
    if (!isLoading())
        return;
    // No edit may reach a document that holds only part of the note: text() would then be
    // made from that part, and a save would cut the note short.
    m_document->setUndoRedoEnabled(false);
    emit loadingChanged(true);
    m_loader.start();
}

void NoteDocument::loadSlice(qsizetype length)
{
    qsizetype end = std::min(m_loading.size(), m_loadedTo + length);
    if (end < m_loading.size()) {
        // After a line break: a slice never ends inside CR LF or a surrogate pair.
        if (const qsizetype lf = m_loading.lastIndexOf(u'\n', end - 1); lf >= m_loadedTo)
            end = lf + 1;
    }
    {
        // Not an edit: nothing that watches the document for changes hears of it, and the
        // text stays the whole text remembered.
        const QSignalBlocker quiet(m_document);
        if (m_loadedTo == 0) {
            m_document->setPlainText(m_loading.left(end));
        } else {
            QTextCursor cursor(m_document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringView(m_loading).mid(m_loadedTo, end - m_loadedTo).toString());
        }
    }
    m_loadedTo = end;
    if (m_loadedTo == m_loading.size())
        stopLoading();
}

void NoteDocument::stopLoading()
{
    if (!isLoading())
        return;
    m_loader.stop();
    m_loading = QString();
    m_loadedTo = 0;
    m_document->setUndoRedoEnabled(true);
    emit loadingChanged(false);
}

bool NoteDocument::reload(const QString &text)
{
    std::vector<std::function<void()>> held = std::exchange(m_held, {});
    const bool edits = m_heldEdits;
    const bool changed = load(text);
    m_held = std::move(held);
    m_heldEdits = edits;
    return changed;
}

void NoteDocument::finishLoading()
{
    // A reload among the held input starts a load of its own, which is finished too.
    do {
        if (isLoading())
            loadSlice(m_loading.size());
        applyHeld();
    } while (isLoading() && !m_applyingHeld);
}

void NoteDocument::applyHeld()
{
    // An input applied may itself finish loading (a paste does): the rest waits its turn.
    if (m_applyingHeld)
        return;
    m_applyingHeld = true;
    const auto done = qScopeGuard([this] { m_applyingHeld = false; });
    // A reload among the input (see reload) starts a load of its own: the rest waits for it.
    while (!m_held.empty() && !isLoading()) {
        const std::function<void()> input = std::move(m_held.front());
        m_held.erase(m_held.begin());
        const QTextDocument *before = m_document;
        input();
        // The input took the note away (a context menu's nested loop can): whatever cursor it
        // holds must not be let go while its document is torn down.
        if (m_document != before)
            waitUntilFreed();
    }
    if (m_held.empty())
        m_heldEdits = false;
}

// --- places -----------------------------------------------------------------------------

// The first block of the note's line: blocks that continue a line are no line of their own.
QTextBlock NoteDocument::lineStart(int line) const
{
    if (line < 0)
        return {};
    if (!m_pieced)
        return m_document->findBlockByNumber(line);
    int lines = -1;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (!LinePieces::continuesPrevious(block) && ++lines == line)
            return block;
    }
    return {};
}

int NoteDocument::position(NotePlace place) const
{
    if (place.column < 0)
        return -1;
    QTextBlock block = lineStart(place.line);
    // Column by column of the note, each of which may take more than one unit on screen, over
    // as many pieces as the line has.
    int column = 0;
    while (block.isValid()) {
        const QString shown = block.text();
        qsizetype at = 0;
        while (column < place.column && at < shown.size()) {
            at += shownUnits(shown, at);
            ++column;
        }
        const QTextBlock next = block.next();
        const bool lineGoesOn = next.isValid() && LinePieces::continuesPrevious(next);
        // The character at a cut is the next piece's first.
        if (column == place.column && (at < shown.size() || !lineGoesOn))
            return block.position() + int(at);
        if (!lineGoesOn)
            return -1;
        block = next;
    }
    return -1;
}

NotePlace NoteDocument::place(int position) const
{
    QTextBlock block = m_document->findBlock(position);
    if (!block.isValid())
        return {};
    // Back to the line's first piece, counting the note's columns of the pieces before.
    int column = 0;
    const auto columnsOf = [](QStringView shown) {
        int columns = 0;
        for (qsizetype at = 0; at < shown.size(); at += shownUnits(shown, at))
            ++columns;
        return columns;
    };
    column += columnsOf(QStringView(block.text()).left(position - block.position()));
    while (LinePieces::continuesPrevious(block)) {
        block = block.previous();
        column += columnsOf(block.text());
    }
    int line = 0;
    if (!m_pieced) {
        line = block.blockNumber();
    } else {
        for (QTextBlock b = m_document->begin(); b.isValid() && b != block; b = b.next()) {
            if (!LinePieces::continuesPrevious(b.next()))
                ++line;
        }
    }
    return {line, column};
}

// --- offsets ------------------------------------------------------------------------------

const QList<int> &NoteDocument::pieceBreaks() const
{
    if (!m_pieceBreaksValid) {
        m_pieceBreaks.clear();
        if (m_pieced) {
            for (QTextBlock block = m_document->begin().next(); block.isValid();
                 block = block.next()) {
                if (LinePieces::continuesPrevious(block))
                    m_pieceBreaks.append(block.position() - 1);
            }
        }
        m_pieceBreaksValid = true;
    }
    return m_pieceBreaks;
}

int NoteDocument::offsetOf(int position) const
{
    const QList<int> &breaks = pieceBreaks();
    return position -
           int(std::lower_bound(breaks.begin(), breaks.end(), position) - breaks.begin());
}

int NoteDocument::positionOf(int offset) const
{
    // The i-th break (from 0) sits at offset breaks[i] - i; every break at or before offset
    // lies before the position.
    const QList<int> &breaks = pieceBreaks();
    qsizetype low = 0;
    qsizetype high = breaks.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (breaks[middle] - int(middle) <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return offset + int(low);
}

// --- edits ------------------------------------------------------------------------------

void NoteDocument::insertExactly(QTextCursor &cursor, const QString &text)
{
    finishLoading();
    // QTextCursor::insertText turns U+2029, U+FDD0 and U+FDD1 (and CR) into block breaks.
    const QString shown = displayForm(text);
    LinePieces::StartKeeper keeper(cursor);
    if (insertsAsIs(cursor, shown)) {
        cursor.insertText(shown);
        keeper.keep();
        return;
    }
    cursor.beginEditBlock();
    insertLines(cursor, shown);
    cursor.endEditBlock();
    keeper.keep();
}

bool NoteDocument::insertsAsIs(const QTextCursor &cursor, const QString &text) const
{
    // A break made inside a marked block would carry the mark on.
    if (m_pieced && LinePieces::hasBreak(text))
        return false;
    const qsizetype room = LinePieces::LongLine - (cursor.block().length() - 1);
    return text.size() <= room || LinePieces::longestLine(text) <= room;
}

// Replaces the cursor's selection by text, cutting the lines that come out long into pieces.
// The block the cursor is in is written afresh, so that a long line made of its own text and
// the inserted one is cut as a whole. The caller wraps this in one edit block.
void NoteDocument::insertLines(QTextCursor &cursor, const QString &text)
{
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    const QString own = block.text();
    const qsizetype at = cursor.position() - block.position();
    const QString combined = own.left(at) + text + own.mid(at);
    const qsizetype caretAt = at + text.size();
    // The first block keeps its format and so its mark: its start does not move.
    const QTextBlockFormat plain = LinePieces::marked(block.blockFormat(), false);
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + int(own.size()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    int caret = -1;
    bool firstBlock = true;
    for (qsizetype lineStart = 0;;) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < combined.size() && !LinePieces::breaksLine(combined[lineEnd]))
            ++lineEnd;
        const QStringView line = QStringView(combined).mid(lineStart, lineEnd - lineStart);
        QList<qsizetype> ends = LinePieces::cuts(line);
        if (!ends.isEmpty())
            m_pieced = true;
        ends.append(line.size());
        qsizetype pieceStart = 0;
        for (qsizetype piece = 0; piece < ends.size(); ++piece) {
            if (!firstBlock)
                cursor.insertBlock(LinePieces::marked(plain, piece > 0));
            firstBlock = false;
            if (caret < 0 && caretAt <= lineStart + ends[piece])
                caret = cursor.position() + int(caretAt - lineStart - pieceStart);
            cursor.insertText(line.mid(pieceStart, ends[piece] - pieceStart).toString());
            pieceStart = ends[piece];
        }
        if (lineEnd >= combined.size())
            break;
        // CR LF is one break, as QTextCursor::insertText takes it.
        if (combined[lineEnd] == u'\r' && lineEnd + 1 < combined.size() &&
            combined[lineEnd + 1] == u'\n')
            ++lineEnd;
        lineStart = lineEnd + 1;
    }
    if (caret >= 0)
        cursor.setPosition(caret);
}

void NoteDocument::breakLine(QTextCursor &cursor)
{
    // Qt would give the new block the format, and so the mark, of the one it splits. At a
    // break between pieces the break itself becomes the line break.
    if (!cursor.hasSelection() && cursor.atBlockEnd() &&
        LinePieces::continuesPrevious(cursor.block().next()))
        cursor.movePosition(QTextCursor::NextBlock);
    if (!cursor.hasSelection() && cursor.atBlockStart() &&
        LinePieces::continuesPrevious(cursor.block()))
        cursor.setBlockFormat(LinePieces::marked(cursor.blockFormat(), false));
    else
        cursor.insertBlock(LinePieces::marked(cursor.blockFormat(), false));
}

// A break between two pieces is no character of the note: moving or deleting one character
// across it must reach the character on its other side.
bool NoteDocument::stepOverPieceBreaks(QTextCursor &cursor, bool forward,
                                       QTextCursor::MoveMode mode) const
{
    bool moved = false;
    for (;;) {
        const QTextBlock block = cursor.block();
        if (forward && cursor.atBlockEnd() && LinePieces::continuesPrevious(block.next()))
            cursor.movePosition(QTextCursor::NextBlock, mode);
        else if (!forward && cursor.atBlockStart() && LinePieces::continuesPrevious(block))
            cursor.movePosition(QTextCursor::PreviousCharacter, mode);
        else
            break;
        moved = true;
    }
    return moved;
}

// Deleting the last character of a piece would leave an empty line on the screen that is no
// line of the note; the break before it goes too, with the same undo step.
bool NoteDocument::dropEmptyPiece(QTextCursor &cursor)
{
    if (cursor.block().length() != 1 || !LinePieces::continuesPrevious(cursor.block()))
        return false;
    cursor.joinPreviousEditBlock();
    cursor.deletePreviousChar();
    cursor.endEditBlock();
    return true;
}

// --- the clipboard ----------------------------------------------------------------------

// A plain copy goes through QTextDocumentFragment::toPlainText(), which turns a no-break
// space into a space and U+2028 into a line break, and the clipboard's UTF-8 drops lone
// surrogates: a cut and paste would change the note.
QMimeData *NoteDocument::mimeData(int from, int to) const
{
    const QString selected = textBetween(from, to);
    auto *data = new QMimeData;
    data->setData(QLatin1String(ExactTextFormat),
                  QByteArray(reinterpret_cast<const char *>(selected.utf16()),
                             selected.size() * qsizetype(sizeof(char16_t))));
    // Other programs get the characters: a paragraph-breaking character shown as its bytes
    // is itself again, and a byte that is no character becomes U+FFFD.
    data->setText(ByteText::displayable(ByteText::decode(ByteText::encode(selected))));
    return data;
}

bool NoteDocument::hasText(const QMimeData *source)
{
    return source->hasFormat(QLatin1String(ExactTextFormat)) || source->hasText();
}

QString NoteDocument::textOf(const QMimeData *source)
{
    if (source->hasFormat(QLatin1String(ExactTextFormat))) {
        const QByteArray raw = source->data(QLatin1String(ExactTextFormat));
        return QString(reinterpret_cast<const QChar *>(raw.constData()),
                       raw.size() / qsizetype(sizeof(char16_t)));
    }
    return source->text();
}
