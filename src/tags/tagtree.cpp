#include "tags/tagtree.h"

#include "core/failure.h"
#include "core/fspath.h"
#include "core/tagoutline.h"
#include "tags/longtooltip.h"
#include "tags/tagoutlinemodel.h"
#include "widgets/focusmarkstyle.h"

#include <QCommonStyle>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolTip>

namespace {

// Draws the tree's branches as dotted connecting lines with plus and minus boxes, whatever
// the application style draws there (Fusion draws bare arrows); the focus mark as everywhere
// else in the window, and everything else is left to the application style.
class BranchLineStyle : public FocusMarkStyle
{
public:
    BranchLineStyle() { m_lines.setParent(this); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_IndicatorBranch) {
            // The lines and boxes are drawn in the palette's "dark" colour, which a dark
            // palette makes nearly the background's; the text colour stands out on every
            // background the tree can be given, and the dotted lines still look lighter.
            QStyleOption lines = *option;
            const QColor text = option->palette.color(QPalette::Text);
            lines.palette.setColor(QPalette::Dark, text);
            painter->save();
            painter->setPen(text);
            m_lines.drawPrimitive(element, &lines, painter, widget);
            painter->restore();
        } else
            FocusMarkStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    QCommonStyle m_lines;
};

} // namespace

TagTree::TagTree(QWidget *parent) : QTreeView(parent), m_model(new TagOutlineModel(this))
{
    setModel(m_model);
    auto *style = new BranchLineStyle;
    style->setParent(this);
    setStyle(style);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(19);
    setSortingEnabled(false);
    // Tags are single lines: a fixed row height spares measuring every row of a large file.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setEnabled(false);
}

void TagTree::loadFile(const QString &path)
{
    // Read before touching the tree, so a file that cannot be opened leaves it as it was. The
    // stamp is taken first: a change made while we read shows as a change afterwards.
    const FileStamp stamp = FileStamp::of(path);
    TagOutline outline = TagFile::parse(TagFile::read(path));
    m_path = path;
    m_stamp = stamp;
    const QString error = outline.error;
    {
        setUpdatesEnabled(false);
        const auto resume = qScopeGuard([this] { setUpdatesEnabled(true); });
        m_model->setOutline(std::move(outline));
    }
    if (!error.isEmpty())
        throw Failure(error);
}

QStringList TagTree::pathOf(const QModelIndex &index) const
{
    QStringList path;
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        path.prepend(i.data(TagOutlineModel::TagTextRole).toString());
    return path;
}

QModelIndex TagTree::indexOf(const QStringList &path) const
{
    QModelIndex parent;
    for (const QString &text : path) {
        QModelIndex found;
        for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (child.data(TagOutlineModel::TagTextRole).toString() == text) {
                found = child;
                break;
            }
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return parent;
}

void TagTree::followFile()
{
    if (m_path.isEmpty() || !changedSince(m_path, m_stamp))
        return;
    if (!FsPath::isFile(m_path)) {
        m_model->setOutline({});
        m_path.clear();
        m_stamp = {};
        setEnabled(false);
        return;
    }
    QList<QStringList> expanded;
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (isExpanded(child)) {
                expanded.append(pathOf(child));
                pending.append(child);
            }
        }
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QStringList selectedPath = selected.isEmpty() ? QStringList() : pathOf(selected.first());
    const QStringList currentPath =
        currentIndex().isValid() ? pathOf(currentIndex()) : QStringList();
    const int scrolled = verticalScrollBar()->value();
    // A level error still leaves the tags before it to restore into.
    const auto restore = qScopeGuard([&] {
        for (const QStringList &path : std::as_const(expanded)) {
            if (const QModelIndex index = indexOf(path); index.isValid())
                expand(index);
        }
        if (const QModelIndex index = indexOf(currentPath); index.isValid())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        if (const QModelIndex index = indexOf(selectedPath); index.isValid())
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        verticalScrollBar()->setValue(scrolled);
    });
    loadFile(m_path);
}

bool TagTree::hasSelection() const
{
    return selectionModel()->hasSelection();
}

QString TagTree::selectedTagText() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    return selected.first().data(TagOutlineModel::TagTextRole).toString();
}

void TagTree::mousePressEvent(QMouseEvent *event)
{
    // A right click opens the context menu for the tag already selected; it must not pick
    // the tag under the pointer instead. The context menu event comes separately.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // A click on the empty area below the tags keeps the selected tag: a double click there,
    // Insert Tag and Ctrl+I insert it.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TagTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TagTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    emit treeDoubleClicked();
}

void TagTree::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TagTree::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TagTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const
{
    if (hasFocus())
        return QTreeView::drawRow(painter, option, index);
    // Without the focus the selected tag looks like any other. Painting it with the base
    // colours, rather than changing the widget's palette, keeps whatever colours the
    // window gives the tree.
    QStyleOptionViewItem unhighlighted = option;
    QPalette &palette = unhighlighted.palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Highlight, palette.brush(group, QPalette::Base));
        palette.setBrush(group, QPalette::HighlightedText, palette.brush(group, QPalette::Text));
    }
    QTreeView::drawRow(painter, unhighlighted, index);
}

bool TagTree::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        return showCutOffToolTip(event);
    return QTreeView::viewportEvent(event);
}

bool TagTree::showCutOffToolTip(QEvent *event)
{
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
        const int room = viewport()->rect().right() - option.rect.left() + 1;
        if (needed > room) {
            const QString text = index.data(Qt::ToolTipRole).toString();
            if (text.size() > TagOutlineModel::ToolTipLength) {
                LongToolTip::showText(help->globalPos(), text, viewport(), option.rect);
                return true;
            }
            // As text whatever it looks like: "<b>Bold</b>" shows as typed, and its blanks
            // and TABs as they are.
            LongToolTip::hideText();
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>") +
                                   text.toHtmlEscaped() + QStringLiteral("</p>"),
                               viewport(), option.rect);
            return true;
        }
    }
    LongToolTip::hideText();
    QToolTip::hideText();
    event->ignore();
    return true;
}
