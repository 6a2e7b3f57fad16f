#pragma once
// How the file tree draws its rows: the picture of a folder, of a read and of
// an unread file (and of the selected file), and at the right of a folder's
// row its reading progress, "read/files" and a small bar, once counted.
#include <QStyledItemDelegate>

namespace pinlore {

class TFileTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TFileTreeDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The progress text of a folder: "read/files".
    static QString ProgressText(qint64 read, qint64 files);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The width kept at the right of a folder's row for its progress.
    int ProgressWidth(const QStyleOptionViewItem& option) const;
};

}  // namespace pinlore
