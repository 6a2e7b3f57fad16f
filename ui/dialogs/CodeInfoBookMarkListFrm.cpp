/*
 * Builds the favourites dialog: a tree filled by FillFavouritesTree and expanded, with Remove at
 * the bottom left and Ok and Close at the bottom right. Each selection change recomputes
 * MarkerSelected, which gates both buttons, Enter, double-click and SelectedMarker. Remove clears
 * the favourite through SetFavourite. On success the leaf and any type nodes left empty are
 * deleted in place; when the marker has vanished, the tree is rebuilt from the library and
 * LibraryChanged is called.
 */
#include "ui/dialogs/CodeInfoBookMarkListFrm.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "service/MarkerCommands.h"
#include "ui/widgets/FormUI.h"
#include "ui/widgets/RecordItem.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

TFrmCodeInfoBookMarkList::TFrmCodeInfoBookMarkList(TMarkerViews* views, QWidget* parent)
    : QDialog(parent), Views_(views) {
    setObjectName(QStringLiteral("FrmCodeInfoBookMarkList"));
    tv = new QTreeWidget(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    // Enter goes through OkStep, so it accepts only while a marker leaf is selected.
    OnEnterKey(tv, [this] { OkStep(); });
    btnRemove = new QPushButton(this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnRemove, btnOk, btnClose}) {
        // With auto-default off, Enter in the tree does not press a button.
        b->setAutoDefault(false);
        b->resize(75, 25);
    }
    btnOk->setEnabled(false);
    btnRemove->setEnabled(false);
    setTabOrder(tv, btnRemove);
    setTabOrder(btnRemove, btnOk);
    setTabOrder(btnOk, btnClose);

    FillFavouritesTree(tv);
    tv->expandAll();

    setWindowTitle(QStringLiteral("Favorites"));
    btnRemove->setText(QStringLiteral("Remove"));
    btnOk->setText(QStringLiteral("&Ok"));
    btnClose->setText(QStringLiteral("&Close"));
    SetFormFont(this);

    resize(400, 450);
    const int w = width(), h = height();
    // At 400 by 450 with 25-pixel buttons, the tree is 390 by 405 at (5,5), and the button row
    // starts at y 420.
    tv->setGeometry(5, 5, w - 10, h - btnRemove->height() - 20);
    btnRemove->move(5, tv->y() + tv->height() + 10);
    // Ok sits at x 400 - 150 - 15 = 235 and Close at 320, so their right edge is at 395.
    btnOk->move(w - 2 * btnOk->width() - 15, btnRemove->y() + (btnRemove->height() - btnOk->height()) / 2);
    btnClose->move(btnOk->x() + btnOk->width() + 10, btnOk->y());
    SetDialogStyle(this);

    connect(tv, &QTreeWidget::itemSelectionChanged, this, &TFrmCodeInfoBookMarkList::SelectionChanged);
    connect(tv, &QTreeWidget::itemDoubleClicked, this, [this] { OkStep(); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmCodeInfoBookMarkList::OkStep);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRemove, &QPushButton::clicked, this, &TFrmCodeInfoBookMarkList::btnRemoveClick);
}

TCodeInfoObj* TFrmCodeInfoBookMarkList::SelectedMarker() const {
    if (!MarkerSelected) return nullptr;
    return ItemRecordAs<TCodeInfoObj>(tv->currentItem());
}

void TFrmCodeInfoBookMarkList::SelectionChanged() {
    QTreeWidgetItem* node = tv->currentItem();
    // Type nodes fail the test because they have children or no TCodeInfoObj record.
    MarkerSelected = node && node->isSelected() && node->childCount() == 0 && ItemRecordAs<TCodeInfoObj>(node);
    btnOk->setEnabled(MarkerSelected);
    btnRemove->setEnabled(MarkerSelected);
}

void TFrmCodeInfoBookMarkList::OkStep() {
    if (MarkerSelected) accept();
}

void TFrmCodeInfoBookMarkList::btnRemoveClick() {
    TCodeInfoObj* marker = SelectedMarker();
    if (!marker) return;
    TMarkerViews none;
    // Without views, an empty TMarkerViews is passed.
    TCommandResult result = SetFavourite(*marker, false, Views_ ? *Views_ : none);
    if (!result.Ok()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Information"), QString::fromStdString(result.Message),
                        QMessageBox::Ok, this);
        box.exec();
        // Rebuilding is needed because the tree no longer matches the library.
        if (result.Status == TCommandStatus::Vanished) {
            // The favourites as the library holds them now.
            tv->clear();
            FillFavouritesTree(tv);
            tv->expandAll();
            SelectionChanged();
            if (LibraryChanged) LibraryChanged();
        }
        return;
    }
    // The leaf goes, and every type node above it left without children.
    QTreeWidgetItem* node = tv->currentItem();
    while (node->parent() && node->parent()->childCount() == 1) node = node->parent();
    delete node;
    // The deletion moves the current item, so the buttons are recomputed.
    SelectionChanged();
}

}  // namespace pinlore
