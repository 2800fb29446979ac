#include "tags/tagoutlinemodel.h"

#include "core/bytetext.h"

#include <algorithm>

namespace {

QString shown(const QString &text)
{
    return ByteText::hasEscapedBytes(text) ? ByteText::displayable(text) : text;
}

// The start of text, at most length characters and an ellipsis, for display only.
QString shortened(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return shown(text);
    qsizetype cut = length;
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
        --cut;
    return shown(text.left(cut)) + QChar(0x2026);
}

} // namespace

TagOutlineModel::TagOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

void TagOutlineModel::setOutline(TagOutline outline)
{
    beginResetModel();
    m_nodes.clear();
    m_topLevel.clear();
    m_nodes.reserve(outline.tags.size());
    // The reader guarantees each depth is at most one more than the one before, so the path
    // from the top to the previous tag always holds the new tag's parent; a deeper jump from
    // elsewhere is clamped rather than hung under a wrong tag.
    QList<qsizetype> path;
    for (OutlineTag &tag : outline.tags) {
        const qsizetype id = m_nodes.size();
        path.resize(std::clamp<qsizetype>(tag.depth, 0, path.size()));
        const qsizetype parentId = path.isEmpty() ? -1 : path.last();
        QList<qsizetype> &siblings = parentId < 0 ? m_topLevel : m_nodes[parentId].children;
        m_nodes.append(Node{std::move(tag.text), parentId, int(siblings.size()), {}});
        siblings.append(id);
        path.append(id);
    }
    endResetModel();
}

const QList<qsizetype> &TagOutlineModel::childrenOf(const QModelIndex &parent) const
{
    return parent.isValid() ? m_nodes[qsizetype(parent.internalId())].children : m_topLevel;
}

QModelIndex TagOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    const QList<qsizetype> &children = childrenOf(parent);
    if (column != 0 || row < 0 || row >= children.size())
        return {};
    return createIndex(row, 0, quintptr(children[row]));
}

QModelIndex TagOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const qsizetype parentId = m_nodes[qsizetype(child.internalId())].parent;
    if (parentId < 0)
        return {};
    return createIndex(m_nodes[parentId].row, 0, quintptr(parentId));
}

int TagOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(parent).size());
}

int TagOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TagOutlineModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TagOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QString &text = m_nodes[qsizetype(index.internalId())].text;
    switch (role) {
    case Qt::DisplayRole:
        return shortened(text, ShownLength);
    case Qt::ToolTipRole:
        return shown(text);
    case Qt::EditRole:
        return shown(text);
    case TagTextRole:
        return text;
    default:
        return {};
    }
}

bool TagOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString &text = m_nodes[qsizetype(index.internalId())].text;
    const QString edited = value.toString();
    // The editor only ever saw the displayed form; handing it back unchanged must not turn
    // the tag's own bytes into replacement characters.
    if (edited == shown(text))
        return true;
    text = edited;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, TagTextRole});
    return true;
}

Qt::ItemFlags TagOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (m_nodes[qsizetype(index.internalId())].children.isEmpty())
        result |= Qt::ItemNeverHasChildren;
    return result;
}
