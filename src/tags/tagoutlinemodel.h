#pragma once

#include "core/tagoutline.h"

#include <QAbstractItemModel>

// The tag outline behind the tag tree. A whole outline goes in with one model reset, so the
// view lays out nothing per tag; each tag keeps its text in the lossless form for insertion
// and shows it with escaped bytes as U+FFFD. A tag far longer than any tree is wide is shown
// shortened, and its tooltip text is bounded: a pasted log or blob in a tag file would
// otherwise be measured and laid out whole on every paint.
class TagOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The tag's text as it goes into a note: escaped bytes turn back into the file's bytes.
    static constexpr int TagTextRole = Qt::UserRole + 1;
    // The most characters a row shows (a longer text is cut and ends in "…"), and the most
    // a plain tooltip is given; a longer text goes whole into a LongToolTip.
    static constexpr qsizetype ShownLength = 1024;
    static constexpr qsizetype ToolTipLength = 8192;

    explicit TagOutlineModel(QObject *parent = nullptr);

    // Replaces everything: no tag is kept, selected or expanded afterwards.
    void setOutline(TagOutline outline);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node
    {
        QString text;
        qsizetype parent = -1; // -1: top-level
        int row = 0;
        QList<qsizetype> children;
    };

    const QList<qsizetype> &childrenOf(const QModelIndex &parent) const;

    QList<Node> m_nodes;
    QList<qsizetype> m_topLevel;
};
