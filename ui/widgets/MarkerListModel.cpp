/*
 * Owns the marker records behind the main window's list and shows them through a QTreeView. Each
 * row holds a unique_ptr to one TCodeInfoObj. The raw pointers handed out by Marker and
 * SelectedMarker point into those rows, so they last only while their row does. Every change goes
 * through Qt's begin/end notifications, which keeps the view and its persistent indexes in step. A
 * title edit leaves the model as the Edited signal instead of changing the record. The view
 * re-fits its column widths after each reset, insertion or data change, on scrolling and on
 * resize.
 */
#include "ui/widgets/MarkerListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace pinlore {

namespace {
QString Column(const TCodeInfoObj& m, int column) {
    // A LineHint of zero or less shows as an empty cell. Column 0 gives the title; every other
    // column gives the owning file.
    if (column == 2) return m.LineHint > 0 ? QString::number(m.LineHint) : QString();
    return QString::fromStdString(column == 0 ? m.Title : m.OwnerFile);
}
// Every row as tall as a row with the favourite picture, whichever row comes
// first: the view takes one height for all rows from its first.
class TMarkerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem withPicture(option);
        initStyleOption(&withPicture, index);
        withPicture.features |= QStyleOptionViewItem::HasDecoration;
        const QWidget* view = option.widget;
        const QStyle* style = view ? view->style() : QApplication::style();
        const int tall = style->sizeFromContents(QStyle::CT_ItemViewItem, &withPicture, QSize(), view).height();
        // The +2 gives a small margin over the bare picture height for styles whose item size
        // comes out smaller.
        size.setHeight(std::max({size.height(), tall, withPicture.decorationSize.height() + 2}));
        return size;
    }
};

}  // namespace

TMarkerListModel::TMarkerListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TMarkerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TMarkerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Headers_.size());
}

QVariant TMarkerListModel::data(const QModelIndex& index, int role) const {
    // Marker returns null for a row out of range, so a bad index yields an empty QVariant for
    // every role.
    const TCodeInfoObj* m = Marker(index.row());
    if (!m || index.column() > 2) return {};
    switch (role) {
        case Qt::TextAlignmentRole:
            return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            return Column(*m, index.column());
        case Qt::DecorationRole:
            // A nonempty TitlePrefix is what marks a favourite here. Nothing is drawn until
            // SetFavouriteImage has given a picture.
            if (index.column() == 0 && !m->TitlePrefix.empty() && !Favourite_.isNull()) return Favourite_;
            return {};
        default:
            return {};
    }
}

QVariant TMarkerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Captions come only from Headers_, which also sets columnCount. Columns past the third have a
    // caption but no data.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Headers_.size())
        return Headers_[section];
    return {};
}

Qt::ItemFlags TMarkerListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only titles are editable. The view turns off every edit trigger, so an edit starts only
    // through EditTitle.
    if (index.column() == 0) f |= Qt::ItemIsEditable;
    return f;
}

bool TMarkerListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The method returns false, so the view treats the value as not stored. A receiver of Edited
    // has to change the record itself and then call RowChanged or ReplaceMarker to show the
    // change.
    if (role == Qt::EditRole && index.column() == 0 && Marker(index.row())) emit Edited(index.row(), value.toString());
    return false;
}

void TMarkerListModel::sort(int column, Qt::SortOrder order) {
    // A column out of range is ignored, which includes the -1 the view passes when no sort
    // indicator is set. Fewer than two rows need no sorting.
    if (column < 0 || column > 2 || Rows_.size() < 2) return;
    // Titles and paths by their text (letter case aside), lines by number;
    // rows that compare the same keep their order, then by file and line.
    auto key = [column](const TCodeInfoObj& a, const TCodeInfoObj& b) {
        // The key returns -1, 0 or 1. Example: sorting by path with two rows in the same file
        // gives files == 0, so the lines decide the order.
        if (column == 0)
            return QString::compare(QString::fromStdString(a.Title), QString::fromStdString(b.Title),
                                    Qt::CaseInsensitive);
        const int files = QString::compare(QString::fromStdString(a.OwnerFile), QString::fromStdString(b.OwnerFile));
        if (column == 1 && files != 0) return files;
        if (column == 2 && a.LineHint != b.LineHint) return a.LineHint < b.LineHint ? -1 : 1;
        if (files != 0) return files;
        return a.LineHint < b.LineHint ? -1 : a.LineHint > b.LineHint ? 1 : 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes such as the current row and the selection are mapped through the record
    // they pointed at. They therefore follow their marker to its new row after the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<const TCodeInfoObj*> was;
    for (const QModelIndex& i : before) was.push_back(Marker(i.row()));
    std::stable_sort(Rows_.begin(), Rows_.end(), [&](const auto& a, const auto& b) {
        const int c = key(*a, *b);
        // Descending order tests c > 0 instead of reversing the result, so equal rows still keep
        // their order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    QModelIndexList after;
    for (std::size_t i = 0; i < was.size(); ++i)
        after << (was[i] ? index(RowOf(was[i]), before[static_cast<int>(i)].column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMarkerListModel::SetHeaders(const QStringList& headers) {
    // A change in the captions changes the column count, so the whole model is reset instead of
    // inserting columns.
    beginResetModel();
    Headers_ = headers;
    endResetModel();
}

TCodeInfoObj* TMarkerListModel::Marker(int row) const {
    return row >= 0 && row < Count() ? Rows_[static_cast<std::size_t>(row)].get() : nullptr;
}

int TMarkerListModel::RowOf(const TCodeInfoObj* marker) const {
    // The search compares addresses and is linear in the row count.
    for (int i = 0; i < Count(); ++i)
        if (Rows_[static_cast<std::size_t>(i)].get() == marker) return i;
    return -1;
}

void TMarkerListModel::Clear() {
    // An empty list sends no reset, so the view does not re-fit its columns for nothing.
    if (Rows_.empty()) return;
    beginResetModel();
    Rows_.clear();
    endResetModel();
}

void TMarkerListModel::Append(std::vector<std::unique_ptr<TDataObj>> records) {
    std::vector<std::unique_ptr<TCodeInfoObj>> markers;
    markers.reserve(records.size());
    // Each marker leaves its unique_ptr and is adopted here. Other records stay in records and are
    // freed when this call returns.
    for (auto& r : records)
        if (auto* m = dynamic_cast<TCodeInfoObj*>(r.get())) {
            r.release();
            markers.emplace_back(m);
        }
    if (markers.empty()) return;
    const int first = Count();
    // The new rows follow the old ones: with 5 rows and 3 markers, rows 5 to 7 are announced.
    beginInsertRows({}, first, first + static_cast<int>(markers.size()) - 1);
    Rows_.reserve(Rows_.size() + markers.size());
    for (auto& m : markers) Rows_.push_back(std::move(m));
    endInsertRows();
}

int TMarkerListModel::AddMarker(std::unique_ptr<TCodeInfoObj> marker) {
    const int row = Count();
    beginInsertRows({}, row, row);
    Rows_.push_back(std::move(marker));
    endInsertRows();
    return row;
}

void TMarkerListModel::RemoveRow(int row) {
    // A row out of range is ignored. Removal frees the record, so any pointer to it obtained
    // earlier is left dangling.
    if (!Marker(row)) return;
    beginRemoveRows({}, row, row);
    Rows_.erase(Rows_.begin() + row);
    endRemoveRows();
}

void TMarkerListModel::ReplaceMarker(int row, std::unique_ptr<TCodeInfoObj> marker) {
    if (!Marker(row) || !marker) return;
    // Assigning into the row frees the old record. The row keeps its place, so only a data change
    // is announced.
    Rows_[static_cast<std::size_t>(row)] = std::move(marker);
    RowChanged(row);
}

void TMarkerListModel::RowChanged(int row) {
    if (!Marker(row)) return;
    // The range covers every column; max keeps the end index at 0 when there are no captions.
    emit dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
}

// ---------------------------------------------------------------------------

TMarkerListView::TMarkerListView(QWidget* parent) : QTreeView(parent), Model_(new TMarkerListModel(this)) {
    // The model is a child of the view, so it lives and dies with the view.
    setModel(Model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new TMarkerRowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // A click on a column's caption sorts by it; the list comes as filled.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Texts are never shortened with an ellipsis. FitColumns widens the columns instead.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // Long names are never cut: the columns grow to what comes into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitColumns(); });
    // After a model change the fit waits a turn of the event loop, so that it measures rows the
    // view has already taken in.
    auto later = [this] { QTimer::singleShot(0, this, [this] { FitColumns(); }); };
    connect(Model_, &QAbstractItemModel::modelReset, this, later);
    connect(Model_, &QAbstractItemModel::rowsInserted, this, later);
    connect(Model_, &QAbstractItemModel::dataChanged, this, later);
}

int TMarkerListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection means at most one row is selected, so the first selected row is the only
    // one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

TCodeInfoObj* TMarkerListView::SelectedMarker() const { return Model_->Marker(SelectedRow()); }

void TMarkerListView::SelectRow(int row) {
    // A row out of range clears the selection instead of keeping a stale one.
    if (!Model_->Marker(row)) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = Model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TMarkerListView::EditTitle(int row) {
    if (!Model_->Marker(row)) return;
    const QModelIndex index = Model_->index(row, 0);
    setCurrentIndex(index);
    // edit() on an index opens the editor even though the view's edit triggers are off.
    edit(index);
}

void TMarkerListView::FitColumns() {
    const int rows = Model_->Count();
    if (rows == 0 || Model_->columnCount() == 0) return;
    // indexAt gives -1 over an empty viewport; the row then counts from 0.
    const int first = std::max(indexAt(QPoint(1, 1)).row(), 0);
    const int rowHeight = std::max(sizeHintForRow(first), 1);
    // One row is added for a row cut off at the bottom. Example: a viewport 200 px high with 20 px
    // rows and row 40 at the top measures rows 40 to 51.
    const int last = std::min(rows - 1, first + viewport()->height() / rowHeight + 1);
    const QFontMetrics fm(font());
    const int margin = 3 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int column = 0; column < Model_->columnCount(); ++column) {
        int widest = 0;
        for (int row = first; row <= last; ++row) {
            const TCodeInfoObj* m = Model_->Marker(row);
            int w = fm.horizontalAdvance(Column(*m, column));
            // Column 0 leaves room for the favourite picture in every row, whether or not that row
            // shows it.
            if (column == 0) w += iconSize().width() + 4;
            widest = std::max(widest, w + margin);
        }
        // Widths only grow, so a column stays as wide as the widest text it has scrolled past.
        if (widest > columnWidth(column)) setColumnWidth(column, widest);
    }
}

void TMarkerListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // A taller view shows more rows, and those rows have to be measured.
    FitColumns();
}

}  // namespace pinlore
