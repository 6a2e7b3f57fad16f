/*
 * Builds the Find tab: a key field, a Find button, a "Find in List" check box and a type path
 * combo. A click on Find, or Return in the key field, emits searchRequested with the key, the
 * combo's text and the check box's state. The controls are placed by hand on each resize, with the
 * shared form layout helper arranging them in groups.
 */
#include "ui/main/FindPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ui/widgets/FormUI.h"
#include "ui/widgets/PublicUi.h"
#include "ui/widgets/TreeComboBox.h"

namespace pinlore {

TFindPage::TFindPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    lblKey = new QLabel(QStringLiteral("Key:"), this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    edtSearchKey = new QLineEdit(this);
    edtSearchKey->setObjectName(QStringLiteral("edtSearchKey"));
    btnSearch = new QPushButton(QStringLiteral("Find"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    chkSearchInList = new QCheckBox(QStringLiteral("Find in List"), this);
    chkSearchInList->setObjectName(QStringLiteral("chkSearchInList"));
    lblCodeType = new QLabel(QStringLiteral("Type:"), this);
    lblCodeType->setObjectName(QStringLiteral("lblCodeType"));
    CbbCodeTypePath = new TTreeComboBox(this);
    CbbCodeTypePath->setObjectName(QStringLiteral("CbbCodeTypePath"));
    CbbCodeTypePath->setMaxVisibleItems(8);

    connect(btnSearch, &QPushButton::clicked, this, [this] {
        emit searchRequested(edtSearchKey->text(), CbbCodeTypePath->Text(), chkSearchInList->isChecked());
    });
    // Return clicks the button, so both ways emit the same signal.
    connect(edtSearchKey, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
}

void TFindPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The controls are placed again after each resize, fitted to the new width.
    LayoutControls();
}

void TFindPage::LayoutControls() {
    lblKey->adjustSize();
    // The Find button keeps a fixed width of 61 pixels.
    btnSearch->resize(61, btnSearch->sizeHint().height());
    lblCodeType->adjustSize();
    chkSearchInList->adjustSize();
    // The key field takes the width left after the label, the button and 40 pixels of margins, at
    // least 20: a width of 300 with a label of 30 gives 300 - 30 - 61 - 40 = 169.
    edtSearchKey->resize(std::max(width() - lblKey->width() - btnSearch->width() - 40, 20),
                         edtSearchKey->sizeHint().height());
    CbbCodeTypePath->resize(CbbCodeTypePath->width(), CbbCodeTypePath->sizeHint().height());
    // The helper is shared, so it is emptied before and after each group; otherwise one step would
    // move the controls of the step before.
    TFormUI& ui = SharedFormLayout();
    ui.ClearControls();
    ui.AddControls({lblKey, edtSearchKey, btnSearch});
    // The label sits so that the tallest control of the row starts 10 pixels
    // from the top.
    const int rowHeight = std::max(edtSearchKey->height(), btnSearch->height());
    lblKey->move(lblKey->x(), 10 + rowHeight / 2 - lblKey->height() / 2);
    ui.CenterVertical();
    // The first row starts at x = 10 with 10-pixel gaps.
    ui.LayoutHorizontal(10, 10);
    ui.ClearControls();
    ui.AddControls({chkSearchInList, CbbCodeTypePath});
    // The check box and the combo stack 10 pixels below the key field.
    ui.LayoutVertical(edtSearchKey->y() + edtSearchKey->height() + 10, 10);
    ui.ClearControls();
    ui.AddControls({CbbCodeTypePath, lblCodeType});
    ui.CenterVertical();
    ui.ClearControls();
    ui.AddControls({lblCodeType, CbbCodeTypePath});
    // The type row starts at the key label's x.
    ui.LayoutHorizontal(lblKey->x(), 10);
    ui.ClearControls();
    // The combo reaches the right edge of the Find button.
    CbbCodeTypePath->resize(std::max(btnSearch->x() + btnSearch->width() - CbbCodeTypePath->x(), 60),
                            CbbCodeTypePath->height());
    // The check box lines up with the combo's left edge.
    chkSearchInList->move(CbbCodeTypePath->x(), chkSearchInList->y());
}

}  // namespace pinlore
