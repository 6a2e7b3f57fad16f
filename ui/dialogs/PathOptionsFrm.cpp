/*
 * Builds the search path window and keeps its list, path field and buttons in step. Each row owns
 * a TSearchPathObj record loaded from the library. Add, Remove and Replace call NewSearchPath,
 * RemoveSearchPath and ReplaceSearchPath and then update the row. UpdateButtons enables Add and
 * Replace only when SearchPathAddError or SearchPathReplaceError returns an empty message for the
 * edited text checked against the listed paths. Reload and Reload All hide the window, reload the
 * chosen paths, call RebuildTrees if it is set, report the totals or the error, and close the
 * window.
 */
#include "ui/dialogs/PathOptionsFrm.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/LibraryQueries.h"
#include "service/SearchPaths.h"
#include "ui/widgets/FormUI.h"
#include "ui/dialogs/InputChecks.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/RecordItem.h"
#include "ui/dialogs/SelectDirectoryButton.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {
// Creates a named push button with a starting size of 75 by 25 before the layouts place it.
QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->resize(75, 25);
    return b;
}

// Returns the row's record as a search path object; btnDeleteClick and btnReplaceClick test the
// result for null before use.
TSearchPathObj* RowRecord(QTreeWidgetItem* item) { return ItemRecordAs<TSearchPathObj>(item); }
}  // namespace

Tfrmtem::Tfrmtem(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmtem"));
    FormCreate();
}

// Rows carry their records, so the list and the records are cleared together when the window is
// destroyed.
Tfrmtem::~Tfrmtem() { ClearListAndRecords(lvPath); }

void Tfrmtem::FormCreate() {
    bvl1 = new QFrame(this);
    bvl1->setObjectName(QStringLiteral("bvl1"));
    bvl1->setFrameShape(QFrame::Box);
    bvl1->setFrameShadow(QFrame::Plain);
    lvPath = new QTreeWidget(this);
    lvPath->setObjectName(QStringLiteral("lvPath"));
    lvPath->setRootIsDecorated(false);
    lvPath->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPath->header()->setSectionsClickable(false);
    lvPath->resize(100, 150);
    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->resize(100, 21);
    dirbtn = new TSelectDirectoryButton(this);
    dirbtn->setObjectName(QStringLiteral("dirbtn"));
    dirbtn->resize(75, 25);
    btnReplace = Button(this, "btnReplace");
    btnAdd = Button(this, "btnAdd");
    btnDelete = Button(this, "btnDelete");
    btnReLoad = Button(this, "btnReLoad");
    btnReloadAll = Button(this, "btnReloadAll");
    btnOk = Button(this, "btnOk");
    // Only Reload All and Close start enabled; the other buttons wait for UpdateButtons, which
    // needs a selected row or an acceptable path.
    for (QPushButton* b : {btnReplace, btnAdd, btnDelete, btnReLoad}) b->setEnabled(false);

    SetFormFont(this);
    // The rows, in the order the library returns them.
    auto list = LoadList(TSearchPathObj::ClassRef);
    // Each record is moved out of the front of the loaded list into a new row until the list is
    // empty, so the rows keep the library's order and take over the records.
    while (list->Count() > 0) {
        auto* row = ListAddSilently(lvPath);
        std::unique_ptr<TDataObj> record = std::move(list->Items.front());
        list->Items.erase(list->Items.begin());
        // The list was loaded for TSearchPathObj::ClassRef, which this cast relies on.
        row->setText(0, QString::fromStdString(static_cast<TSearchPathObj&>(*record).FullPath));
        row->Record = std::move(record);
    }
    setWindowTitle(QStringLiteral("Path Options"));
    lvPath->setHeaderLabels({QStringLiteral("Path")});
    lbl1->setText(QStringLiteral("Path:"));
    dirbtn->setText(QStringLiteral("&Browse..."));
    btnAdd->setText(QStringLiteral("&Add"));
    btnDelete->setText(QStringLiteral("&Remove"));
    btnReplace->setText(QStringLiteral("&Replace"));
    btnReLoad->setText(QStringLiteral("Reload"));
    btnReloadAll->setText(QStringLiteral("Reload All"));
    btnOk->setText(QStringLiteral("&Close"));
    dirbtn->SetOwnerControl(edtPath);

    // Arrangement: laid out, resizable; the list and the path grow with the
    // window, the list's one column to its edge.
    // The box drawn by a style sheet (a frame's own line is not drawn by
    // every style), for it alone, not the list inside it.
    bvl1->setStyleSheet(QStringLiteral("#bvl1 { border: 1px solid palette(mid); }"));
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(edtPath, 1);
    editRow->addWidget(dirbtn);
    auto* rowButtons = new QHBoxLayout;
    for (QPushButton* b : {btnReplace, btnAdd, btnDelete}) rowButtons->addWidget(b);
    rowButtons->addStretch(1);
    auto* inner = new QVBoxLayout(bvl1);
    inner->setContentsMargins(5, 5, 5, 5);
    inner->addWidget(lvPath, 1);
    inner->addWidget(lbl1);
    inner->addLayout(editRow);
    inner->addLayout(rowButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnReLoad);
    bottom->addWidget(btnReloadAll);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(5, 5, 5, 10);
    form->addWidget(bvl1, 1);
    form->addLayout(bottom);
    lvPath->header()->setStretchLastSection(true);
    resize(460, 320);
    SetResizableDialogStyle(this);

    // Making a row current copies its path into edtPath, and UpdateButtons then reruns through
    // both lvPathChange and textChanged.
    connect(lvPath, &QTreeWidget::currentItemChanged, this, &Tfrmtem::lvPathChange);
    connect(lvPath, &QTreeWidget::itemSelectionChanged, this, &Tfrmtem::UpdateButtons);
    connect(edtPath, &QLineEdit::textChanged, this, &Tfrmtem::UpdateButtons);
    connect(btnAdd, &QPushButton::clicked, this, &Tfrmtem::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &Tfrmtem::btnDeleteClick);
    connect(btnReplace, &QPushButton::clicked, this, &Tfrmtem::btnReplaceClick);
    connect(btnReLoad, &QPushButton::clicked, this, &Tfrmtem::btnReLoadClick);
    connect(btnReloadAll, &QPushButton::clicked, this, &Tfrmtem::btnReloadAllClick);
    connect(btnOk, &QPushButton::clicked, this, &Tfrmtem::btnOkClick);
}

std::vector<std::string> Tfrmtem::Listed() const {
    std::vector<std::string> out;
    // Returns the paths as shown in column 0, in row order; the add and replace checks compare
    // against these.
    for (int i = 0; i < lvPath->topLevelItemCount(); ++i) out.push_back(lvPath->topLevelItem(i)->text(0).toStdString());
    return out;
}

void Tfrmtem::UpdateButtons() {
    QTreeWidgetItem* selected = lvPath->currentItem();
    // A current item can remain after the selection is cleared, so a current row that is not
    // selected counts as no selection.
    if (selected && !selected->isSelected()) selected = nullptr;
    const std::string text = edtPath->text().toStdString();
    const std::vector<std::string> listed = Listed();
    // Replace needs a selected row and an empty message from SearchPathReplaceError for the row's
    // old path, the edited text and all listed paths. Add needs only an empty message from
    // SearchPathAddError.
    btnReplace->setEnabled(selected && SearchPathReplaceError(selected->text(0).toStdString(), text, listed).empty());
    btnAdd->setEnabled(SearchPathAddError(text, listed).empty());
    btnDelete->setEnabled(selected != nullptr);
    btnReLoad->setEnabled(selected != nullptr);
}

void Tfrmtem::lvPathChange() {
    if (QTreeWidgetItem* row = lvPath->currentItem()) edtPath->setText(row->text(0));
    UpdateButtons();
}

void Tfrmtem::btnAddClick() {
    const std::string path = edtPath->text().toStdString();
    // The click repeats the check that UpdateButtons makes; any non-empty message means nothing is
    // added.
    if (!SearchPathAddError(path, Listed()).empty()) return;
    auto* row = ListAddSilently(lvPath);
    // The new row takes the record from NewSearchPath. Making the row current goes through
    // lvPathChange, which writes the same path into edtPath.
    row->Record = NewSearchPath(path);
    row->setText(0, QString::fromStdString(path));
    lvPath->setCurrentItem(row);
    UpdateButtons();
}

void Tfrmtem::btnDeleteClick() {
    QTreeWidgetItem* row = lvPath->currentItem();
    if (!row) return;
    // The library entry is removed only if the row has a record, but the row is deleted either
    // way.
    if (TSearchPathObj* record = RowRecord(row)) RemoveSearchPath(*record);
    DeleteItemAndRecord(row);
    UpdateButtons();
}

void Tfrmtem::btnReplaceClick() {
    QTreeWidgetItem* row = lvPath->currentItem();
    TSearchPathObj* record = RowRecord(row);
    // Replace needs a current row that carries a record; otherwise the click does nothing.
    if (!row || !record) return;
    const std::string path = edtPath->text().toStdString();
    if (!SearchPathReplaceError(row->text(0).toStdString(), path, Listed()).empty()) return;
    // After ReplaceSearchPath the row text is updated too, so Listed and later checks see the new
    // path.
    ReplaceSearchPath(*record, path);
    row->setText(0, QString::fromStdString(path));
    UpdateButtons();
}

void Tfrmtem::ReloadAndClose(const std::vector<std::string>& paths) {
    // The window is hidden while the reload runs; the message boxes are owned by the parent window
    // instead.
    hide();
    TReloadTotals totals;
    QString error;
    try {
        // ReloadSearchPaths is called with true as its second argument. If it throws, totals keep
        // their default and the exception text is shown instead of the summary.
        totals = ReloadSearchPaths(paths, true);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    // The trees are rebuilt whether the reload succeeded or threw, provided a rebuild function was
    // set.
    if (RebuildTrees) RebuildTrees();
    QWidget* owner = parentWidget();
    if (!error.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pinlore"), error, QMessageBox::Ok, owner);
        box.exec();
    } else {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pinlore"), UiText(ReloadSummaryText(totals)),
                        QMessageBox::Ok, owner);
        box.exec();
    }
    // The window closes as accepted in both cases, after the message has been dismissed.
    accept();
}

void Tfrmtem::btnReLoadClick() {
    QTreeWidgetItem* row = lvPath->currentItem();
    if (!row) return;  // the button is disabled then
    ReloadAndClose({row->text(0).toStdString()});
}

// Reloads every listed path, in row order, not only the selected one.
void Tfrmtem::btnReloadAllClick() { ReloadAndClose(Listed()); }

void Tfrmtem::btnOkClick() { accept(); }

}  // namespace pinlore
