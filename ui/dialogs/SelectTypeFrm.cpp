/*
 * Shows the type tree in a fixed-size dialog and hands back the chosen leaf's path in
 * SelectedPath. When the dialog shows, the node at the incoming SelectedPath is selected. OK stays
 * disabled until the selection first changes. OkStep is reached from OK, Enter in the tree, a
 * double click on a node and a double click on the dialog itself. It accepts only when the current
 * node is selected and has no children, and stores that node's path joined with backslashes.
 */
#include "ui/dialogs/SelectTypeFrm.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/widgets/FormUI.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {
constexpr int kClientWidth = 350;
constexpr int kTreeHeight = 288;
}  // namespace

TFrmSelectType::TFrmSelectType(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSelectType"));
    tvType = new QTreeWidget(this);
    tvType->setObjectName(QStringLiteral("tvType"));
    tvType->setHeaderHidden(true);
    PrepareTypeTree(tvType);
    // The selection stays visible when the tree has no focus.
    QPalette pal = tvType->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    tvType->setPalette(pal);
    OnEnterKey(tvType, [this] { OkStep(); });
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setAutoDefault(false);
        b->resize(75, 25);
    }

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Select Type"));
    btnOk->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("&Cancel"));

    tvType->setGeometry(10, 10, kClientWidth - 20, kTreeHeight);
    // With 75-pixel buttons, OK's left edge is 350 − 150 − 30 = 170, and Cancel starts at 255 and
    // ends at 330. The tree's bottom() is 10 + 288 − 1 = 297, so the buttons sit at y 308 and the
    // window is 308 + 25 + 10 = 343 high.
    btnOk->move(kClientWidth - 2 * btnOk->width() - 30, tvType->geometry().bottom() + 1 + 10);
    btnCancel->move(btnOk->x() + btnOk->width() + 10, btnOk->y() + (btnOk->height() - btnCancel->height()) / 2);
    resize(kClientWidth, btnOk->y() + btnOk->height() + 10);
    SetDialogStyle(this);

    // OK is never disabled again here; OkStep rechecks the node each time, so a selected branch
    // still does nothing.
    connect(tvType, &QTreeWidget::itemSelectionChanged, this, [this] { btnOk->setEnabled(true); });
    connect(tvType, &QTreeWidget::itemDoubleClicked, this, [this] { OkStep(); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmSelectType::OkStep);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSelectType::OkStep() {
    QTreeWidgetItem* node = tvType->currentItem();
    if (!node || !node->isSelected() || node->childCount() > 0) return;
    SelectedPath = NodePath(node, QLatin1Char('\\'));
    accept();
}

void TFrmSelectType::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The selection is made after the base show, so the incoming path is shown selected every time
    // the dialog opens.
    SelectNodeByPath(tvType, SelectedPath, false);
}

void TFrmSelectType::keyPressEvent(QKeyEvent* event) {
    // Escape does nothing here; only Cancel closes without a choice.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// A double click on the dialog outside the tree takes the same OK step.
void TFrmSelectType::mouseDoubleClickEvent(QMouseEvent*) { OkStep(); }

}  // namespace pinlore
