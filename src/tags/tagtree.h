#pragma once

#include "core/filestamp.h"

#include <QTreeView>

class TagOutlineModel;

// The tag tree: shows the outline of the last tag file loaded and hands out the selected
// tag's text for insertion into a note. In-place edits change the tree only, never a file.
class TagTree : public QTreeView
{
    Q_OBJECT

public:
    explicit TagTree(QWidget *parent = nullptr);

    // Replaces the tree's content with the file's outline, all collapsed, nothing selected.
    // Throws Failure when the file cannot be opened (the tree is then untouched) and when a
    // line is indented too deep (the tree then holds the tags before that line). Leaves the
    // enabled state and the keyboard focus alone.
    void loadFile(const QString &path);
    // The file the outline came from; empty when none is loaded.
    QString loadedFile() const { return m_path; }
    // Follows the loaded file after another program changed or removed it: a changed file is
    // loaded again with the tags that were expanded or selected kept so by their path of
    // texts, where it still exists; a removed one takes its outline with it (the tree is
    // emptied and disabled). Does nothing while the file is as it was loaded. Throws as
    // loadFile.
    void followFile();

    bool hasSelection() const;
    // The selected tag's text as the tree holds it now, in-place edits included, in the form
    // that gives the tag file's own bytes back; empty when nothing is selected.
    QString selectedTagText() const;

signals:
    // A left double click anywhere in the tree, on a tag or on the empty area below the tags:
    // either way it asks for the selected tag to be inserted.
    void treeDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    bool showCutOffToolTip(QEvent *event);
    QStringList pathOf(const QModelIndex &index) const;
    QModelIndex indexOf(const QStringList &path) const;

    TagOutlineModel *m_model;
    QString m_path;
    FileStamp m_stamp;
};
