/*
 * Draws each file-tree row from the model's data. initStyleOption picks the row's icon from the
 * UserRole value, and sizeHint widens folder rows by the room that ProgressWidth keeps for
 * progress. paint draws a folder row with the base delegate and then adds, at its right, the text
 * made by ProgressText and a small bar. File rows are left to the base delegate apart from their
 * icon. Nothing is added to a folder row until the model gives a valid FilesRole value for it.
 */
#include "ui/widgets/FileTreeDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>
#include <QPalette>

#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/PublicUi.h"
#include "ui/widgets/TreeUtils.h"

namespace pinlore {

namespace {
bool IsFolder(const QModelIndex& index) { return index.data(Qt::UserRole).toInt() == fndFolder; }
}  // namespace

TFileTreeDelegate::TFileTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QString TFileTreeDelegate::ProgressText(qint64 read, qint64 files) {
    return QStringLiteral("%1/%2").arg(read).arg(files);
}

void TFileTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A folder shows image 0; a file 3 when read, 4 when unread, 2 while
    // selected.
    const TImageList& images = UiParts().ImgListFileTree;
    const int data = index.data(Qt::UserRole).toInt();
    int image = 0;
    if (data != fndFolder) image = (option->state & QStyle::State_Selected) ? 2 : (data == fndReadFile ? 3 : 4);
    const QIcon icon = images.Icon(image);
    // When the image list has no picture for this number, the row keeps the decoration the base
    // class set, and its decoration size is left unchanged.
    if (icon.isNull()) return;
    option->icon = icon;
    option->decorationSize = QSize(images.Size(), images.Size());
    option->features |= QStyleOptionViewItem::HasDecoration;
}

int TFileTreeDelegate::ProgressWidth(const QStyleOptionViewItem& option) const {
    // Room for the text of a large library and a bar of four lines' height.
    const QFontMetrics& fm = option.fontMetrics;
    // With a font height h, this is the width of the widest expected text, plus 4h for the bar,
    // plus h for the two gaps of h/2 that paint leaves on either side of the bar.
    return fm.horizontalAdvance(QStringLiteral("000000/000000")) + fm.height() * 4 + fm.height();
}

QSize TFileTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only folder rows are widened, so the view's width takes in the progress strip; file rows
    // keep the base size.
    if (IsFolder(index)) size.rwidth() += ProgressWidth(option);
    return size;
}

void TFileTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!IsFolder(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The name keeps the row but for the progress strip at its right.
    const int strip = std::min(ProgressWidth(option), option.rect.width() / 2);
    QStyleOptionViewItem name(option);
    QStyledItemDelegate::paint(painter, name, index);
    const QVariant files = index.data(TFileTreeModel::FilesRole);
    const QVariant read = index.data(TFileTreeModel::ReadFilesRole);
    // An invalid FilesRole means the folder is not counted yet, so only the name is drawn.
    if (!files.isValid() || strip <= 0) return;
    const qint64 total = files.toLongLong(), done = read.toLongLong();

    const QFontMetrics& fm = option.fontMetrics;
    const int gap = fm.height() / 2;
    const int barWidth = fm.height() * 4;
    // At the right of the row, or of the view where the row runs past it,
    // but never over the name: a long name pushes it to the right.
    int right = option.rect.right();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        right = std::min(right, view->viewport()->width() - 1);
    const int nameRight = option.rect.left() + QStyledItemDelegate::sizeHint(option, index).width();
    // Example: a row from x=20 with right edge 399, a strip of 150 and a name 300 wide gives
    // 399-150+1 = 250 against 320, so the area starts at 320 and runs past the row to 469.
    const QRect area(std::max(nameRight, right - strip + 1), option.rect.top(), strip, option.rect.height());
    // The bar ends one gap before the area's right edge; its top sits a quarter line above the
    // row's centre, and it is at least 4 pixels high.
    const QRect bar(area.right() - gap - barWidth, area.center().y() - fm.height() / 4, barWidth,
                    std::max(4, fm.height() / 2));
    // The text takes what is left of the area left of the bar, less one gap, and is drawn
    // right-aligned up against the bar.
    const QRect text(area.left(), area.top(), bar.left() - gap - area.left(), area.height());

    // Saved and restored so that the pen and brush set here do not carry over to the next row
    // drawn with the same painter.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, ProgressText(done, total));
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRect(bar.adjusted(0, 0, -1, -1));
    // The total > 0 test keeps the division below from dividing by zero.
    if (total > 0 && done > 0) {
        // The fill covers the inside of the bar, without its 1-pixel border, in proportion to the
        // read files. For example, a 40-pixel bar with 3 of 12 files read gives 38*3/12 = 9
        // pixels. The product is computed in qint64, and the max below shows at least one pixel
        // once any file is read.
        const int filled = static_cast<int>((bar.width() - 2) * done / total);
        painter->fillRect(QRect(bar.left() + 1, bar.top() + 1, std::max(1, filled), bar.height() - 2),
                          QColor(0x3c, 0xa0, 0x4b));
    }
    painter->restore();
}

}  // namespace pinlore
