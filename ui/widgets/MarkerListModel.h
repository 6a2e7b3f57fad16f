#pragma once
// The marker list as a model over the marker records it owns, and the report
// view that shows it. One row per marker: column 0 the title (a favourite
// shows the favourite picture), column 1 the owning file, column 2 the line
// of the marker in its file as the library has it. Rows own their
// records: removing a row or clearing the list frees them.
//
// The model keeps the records in place (no widget item per row), so lists of
// hundreds of thousands of markers fill and clear at once.
#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"

namespace pinlore {

class TMarkerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMarkerListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit of a title is not stored here: it is handed on as Edited.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // By title, file or line; stable, so rows alike keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Column captions; SetupMarkerListColumns appends "Markers", "Path" and
    // "Line".
    void SetHeaders(const QStringList& headers);
    const QStringList& Headers() const { return Headers_; }
    void SetFavouriteImage(const QIcon& icon) { Favourite_ = icon; }

    int Count() const { return static_cast<int>(Rows_.size()); }
    TCodeInfoObj* Marker(int row) const;
    int RowOf(const TCodeInfoObj* marker) const;  // -1 when not shown

    void Clear();
    // Appends the markers in order (other records are dropped); the rows own
    // them from now on.
    void Append(std::vector<std::unique_ptr<TDataObj>> records);
    int AddMarker(std::unique_ptr<TCodeInfoObj> marker);
    void RemoveRow(int row);
    // Removes every row whose marker the predicate picks, in one change.
    template <class Pred>
    int RemoveIf(Pred pred) {
        std::vector<std::unique_ptr<TCodeInfoObj>> kept;
        kept.reserve(Rows_.size());
        int removed = 0;
        for (auto& m : Rows_) {
            if (pred(*m))
                ++removed;
            else
                kept.push_back(std::move(m));
        }
        if (removed == 0) {
            Rows_.swap(kept);  // same order, nothing lost
            return 0;
        }
        beginResetModel();
        Rows_.swap(kept);
        endResetModel();
        return removed;
    }
    // The row takes a new record in place of its old one (freed).
    void ReplaceMarker(int row, std::unique_ptr<TCodeInfoObj> marker);
    // The row shows its record's fields again.
    void RowChanged(int row);

signals:
    void Edited(int row, const QString& text);

private:
    std::vector<std::unique_ptr<TCodeInfoObj>> Rows_;
    QStringList Headers_;
    QIcon Favourite_;
};

// The report view of a marker list: whole-row selection, one row at most,
// the selection kept while the view has no focus, sorting by a click on a
// column's caption, and columns
// that grow to show every title and path they scroll past whole.
class TMarkerListView : public QTreeView {
    Q_OBJECT
public:
    explicit TMarkerListView(QWidget* parent = nullptr);

    TMarkerListModel* Model() const { return Model_; }
    int RowCount() const { return Model_->Count(); }
    int SelectedRow() const;  // -1 when none
    TCodeInfoObj* SelectedMarker() const;
    void SelectRow(int row);
    // Starts the in-place edit of a row's title.
    void EditTitle(int row);
    // Widens the columns to the widest text of the rows in view.
    void FitColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TMarkerListModel* Model_;
};

}  // namespace pinlore
