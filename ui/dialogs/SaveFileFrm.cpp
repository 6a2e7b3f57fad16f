/*
 * Builds the five-button save question and returns, through AskSaveModified, the answer code of
 * the button that ended it. Each button's click handler stores its code in Code and ends the
 * dialog. Cancel leaves Code at its initial kSaveCancel and rejects; every other button accepts.
 * Escape is swallowed, so only a button or the close box can end the dialog, and the close box
 * also leaves kSaveCancel.
 */
#include "ui/dialogs/SaveFileFrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/widgets/FormUI.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

// With no parent given, the active window becomes the parent; AskSaveModified passes none, so the
// question belongs to whichever window is active.
TFrmSaveFile::TFrmSaveFile(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("FrmSaveFile"));
    resize(386, 140);
    lblhint = new QLabel(this);
    lblhint->setObjectName(QStringLiteral("lblhint"));
    lblhint->setWordWrap(true);
    lblhint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblhint->setGeometry(7, 6, 298, 129);
    // Each button gets a fixed 61×20 box and a handler bound to its answer code. Auto-default is
    // off so that Enter goes only to the default button, Yes.
    auto button = [this](const char* name, int left, int top, unsigned char code) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, 61, 20);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, code] {
            if (code != kSaveCancel) Code = code;
            done(code == kSaveCancel ? QDialog::Rejected : QDialog::Accepted);
        });
        return b;
    };
    BtnYes = button("BtnYes", 318, 8, kSaveYes);
    BtnNo = button("BtnNo", 318, 32, kSaveNo);
    BtnAll = button("BtnAll", 318, 56, kSaveAll);
    BtnAllNot = button("BtnAllNot", 319, 80, kSaveAllNot);
    BtnCancel = button("BtnCancel", 318, 115, kSaveCancel);
    setTabOrder(BtnYes, BtnNo);
    setTabOrder(BtnNo, BtnCancel);
    setTabOrder(BtnCancel, BtnAll);
    setTabOrder(BtnAll, BtnAllNot);
    BtnYes->setDefault(true);
    BtnYes->setFocus();
    SetFormFont(this);
    SetDialogStyle(this);
}

void TFrmSaveFile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

unsigned char AskSaveModified(const QString& question, const QString& caption, const QString& yesText,
                              const QString& noText, const QString& allText, const QString& allNotText,
                              const QString& cancelText) {
    TFrmSaveFile frm;
    frm.setWindowTitle(caption);
    frm.lblhint->setText(question);
    frm.BtnYes->setText(yesText);
    frm.BtnNo->setText(noText);
    frm.BtnAll->setText(allText);
    frm.BtnAllNot->setText(allNotText);
    frm.BtnCancel->setText(cancelText);
    // The exec result is not read: Code alone tells which button ended the dialog.
    frm.exec();
    return frm.Code;
}

}  // namespace pinlore
