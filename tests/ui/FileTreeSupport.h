#pragma once
// The file tree's nodes as the tests look at them: every folder's entries read.
#include <QAbstractItemModel>
#include <QStringList>
#include <QTreeView>
#include <functional>

#include "ui/widgets/FileTreeModel.h"

namespace pinlore::test {

// Every node by path, folders' entries read as needed, in the tree's order;
// with marks, a file's read state after it (":read", ":unread").
inline QStringList FileTreeNodes(QAbstractItemModel* model, bool marks = false) {
    QStringList out;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        if (model->canFetchMore(parent)) model->fetchMore(parent);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            QString text = node.data(Qt::ToolTipRole).toString();
            const int data = node.data(Qt::UserRole).toInt();
            if (marks && data != 0) text += data == 3 ? QStringLiteral(":read") : QStringLiteral(":unread");
            out << text;
            walk(node);
        }
    };
    walk({});
    return out;
}
inline QStringList FileTreeNodes(QTreeView* tree, bool marks = false) { return FileTreeNodes(tree->model(), marks); }

}  // namespace pinlore::test
