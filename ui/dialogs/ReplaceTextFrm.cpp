/*
 * Shows a small fixed dialog asking for a text to replace and its replacement. AskReplaceTexts
 * fills both fields from the caller's strings, runs the dialog modally and writes the fields back
 * only when it is accepted. OK refuses an empty from-text with a message and keeps the dialog
 * open, while Cancel rejects it.
 */
#include "ui/dialogs/ReplaceTextFrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "ui/widgets/PublicUi.h"

namespace pinlore {

// Without a given parent, the active window becomes the owner, so the dialog is modal over it.
TFrmReplaceText::TFrmReplaceText(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("FrmReplaceText"));
    auto label = [this](const char* name, const char* text, int top) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->move(23, top);
        return l;
    };
    // The edits start at x 83, three pixels above their labels (5 and 30 against 8 and 33), so the
    // text lines up.
    auto edit = [this](const char* name, int top) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(83, top, 162, 21);
        return e;
    };
    lblAText = label("lblAText", "FromText:", 8);
    lblReplaceText = label("lblReplaceText", "ToText:", 33);
    edtATExt = edit("edtATExt", 5);
    edtReplace = edit("edtReplace", 30);
    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(118, 63, 62, 20);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(186, 63, 61, 20);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmReplaceText::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Top to bottom: From, To, then the buttons.
    setTabOrder(edtATExt, edtReplace);
    setTabOrder(edtReplace, BtnOk);
    setTabOrder(BtnOk, BtnCancel);
    SetFormFont(this);
    // The labels are sized to their text after the form font is set, so their widths match the
    // final font.
    for (QLabel* l : {lblAText, lblReplaceText}) l->adjustSize();
    // A fixed window without border icons, at its designed place.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(272, 88);
    // The dialog opens at a fixed screen position rather than centred on its owner.
    move(358, 388);
    edtATExt->setFocus();
}

void TFrmReplaceText::BtnOkClick() {
    // Only the from-text must be non-empty; an empty to-text is accepted.
    if (edtATExt->text().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("The text to replace can not be empty."), QMessageBox::Ok);
        return;
    }
    accept();
}

bool AskReplaceTexts(const QString& caption, QString& from, QString& to) {
    TFrmReplaceText frm;
    frm.setWindowTitle(caption);
    frm.edtATExt->setText(from);
    frm.edtReplace->setText(to);
    // On cancel or close, from and to keep the caller's values.
    if (frm.exec() != QDialog::Accepted) return false;
    from = frm.edtATExt->text();
    to = frm.edtReplace->text();
    return true;
}

}  // namespace pinlore
