/*
 * Builds the removal confirmation: a centred label, a "Remove from Source file" box that starts
 * unchecked, and Yes and No buttons placed by hand in a 330-pixel client width. Yes is the default
 * button and has the focus. AskRemoveMarkers runs the dialog modally and reports the box only when
 * Yes was chosen.
 */
#include "ui/dialogs/DeleteDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ui/widgets/FormUI.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

// Without a parent, the dialog takes the active window as its parent.
TFrmDeleteDialog::TFrmDeleteDialog(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("FrmDeleteDialog"));
    lblDelete = new QLabel(this);
    lblDelete->setObjectName(QStringLiteral("lblDelete"));
    chkDeleteFromFile = new QCheckBox(this);
    chkDeleteFromFile->setObjectName(QStringLiteral("chkDeleteFromFile"));
    btnYes = new QPushButton(this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(btnYes, btnNo);
    setTabOrder(btnNo, chkDeleteFromFile);
    btnYes->setDefault(true);

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Confirm"));
    lblDelete->setText(QStringLiteral("Make sure remove the marker from Pinlore. Continue?"));
    chkDeleteFromFile->setText(QStringLiteral("Remove from Source file"));
    btnYes->setText(QStringLiteral("Yes"));
    btnNo->setText(QStringLiteral("No"));
    chkDeleteFromFile->setChecked(false);

    // Label, check box and the pair of buttons stacked with 10 pixels
    // between them; the check box and the buttons centred.
    constexpr int clientWidth = 330;
    lblDelete->setAlignment(Qt::AlignCenter);
    // The label spans the width minus 10-pixel margins on both sides.
    lblDelete->setGeometry(10, 10, clientWidth - 20, lblDelete->sizeHint().height());
    chkDeleteFromFile->adjustSize();
    chkDeleteFromFile->move(lblDelete->x() + (lblDelete->width() - chkDeleteFromFile->width()) / 2,
                            lblDelete->y() + lblDelete->height() + 10);
    // Buttons are at least 25 pixels high, or taller if the style's hint asks.
    const QSize button(75, std::max(25, btnYes->sizeHint().height()));
    btnYes->resize(button);
    btnNo->resize(button);
    // (330 - 150 - 10) / 2 = 85, so Yes starts at x 85 and No at x 170.
    const int left = (clientWidth - 2 * button.width() - 10) / 2;
    const int top = chkDeleteFromFile->y() + chkDeleteFromFile->height() + 10;
    btnYes->move(left, top);
    btnNo->move(left + button.width() + 10, top + (btnYes->height() - btnNo->height()) / 2);
    // The dialog ends 10 pixels below the buttons.
    resize(clientWidth, btnYes->y() + btnYes->height() + 10);
    SetDialogStyle(this);
    btnYes->setFocus();
}

bool AskRemoveMarkers(bool& removeFromFile, QWidget* parent) {
    TFrmDeleteDialog frm(parent);
    const bool yes = frm.exec() == QDialog::Accepted;
    // A ticked box counts only with Yes; No or the close box leaves removeFromFile false.
    removeFromFile = yes && frm.chkDeleteFromFile->isChecked();
    return yes;
}

}  // namespace pinlore
