/*
 * Edits the four texts of one file type, and accepts only when they pass the file type checks and
 * the name is not already taken. The constructor places the label and edit rows, a rule line and
 * OK and Cancel with TFormUI at a 300-pixel width, then fits the window height to the buttons.
 * BtnOkClick builds a TFileTypeEntry from the edits, asks FileTypeEntryError, and then compares
 * the name with OtherNames, ignoring case. Any error is shown, and the dialog stays open.
 * NewFileTypeDialog and EditFileTypeDialog run the dialog modally and hand back Texts() only when
 * it is accepted.
 */
#include "ui/dialogs/SourceOperSetFrm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "service/FileTypeSettings.h"
#include "ui/widgets/FormUI.h"
#include "ui/dialogs/InputChecks.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

TFrmSourceOperSet::TFrmSourceOperSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSourceOperSet"));
    auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->resize(100, 21);
        return e;
    };
    lblSourceTitle = label("lblSourceTitle", "FileType:");
    edtSourceTitle = edit("edtSourceTitle");
    lblFileExt = label("lblFileExt", "FileExtList:");
    edtFileExt = edit("edtFileExt");
    lblHintLineStartStr = label("lblHintLineStartStr", "CommentStart:");
    edtHintLineStartStr = edit("edtHintLineStartStr");
    lblHintLineEndStr = label("lblHintLineEndStr", "CommentFinish:");
    edtHintLineEndStr = edit("edtHintLineEndStr");
    bvl = new QFrame(this);
    bvl->setObjectName(QStringLiteral("bvl"));
    bvl->setFrameShape(QFrame::HLine);
    bvl->setFrameShadow(QFrame::Plain);
    // Drawn by a style sheet: a frame's own line is not drawn by every style.
    bvl->setStyleSheet(QStringLiteral("QFrame { border: none; border-top: 1px solid palette(mid); }"));
    bvl->resize(100, 2);
    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnOk->resize(75, 25);
    BtnCancel->resize(75, 25);
    BtnOk->setDefault(true);

    SetFormFont(this);
    setWindowTitle(QStringLiteral("FileType"));
    resize(300, 200);
    // Read after resize, so w is 300; every later position is taken from it.
    const int w = width();
    const QList<QLabel*> labels = {lblSourceTitle, lblFileExt, lblHintLineStartStr, lblHintLineEndStr};
    const QList<QLineEdit*> edits = {edtSourceTitle, edtFileExt, edtHintLineStartStr, edtHintLineEndStr};
    // Each label as high as its edit, so the lines are even.
    for (QLabel* l : labels) l->resize(l->sizeHint().width(), edtSourceTitle->height());
    TFormUI ui;
    // The four labels and the rule are stacked 10 pixels apart from the top and aligned 10 pixels
    // from the left. Their heights were matched to the edits just before, so the rows come out
    // even.
    ui.AddControls({lblSourceTitle, lblFileExt, lblHintLineStartStr, lblHintLineEndStr, bvl});
    ui.LayoutVertical(10, 10);
    ui.AlignLeft(10);
    // The edits start 10 pixels right of the widest label, so no label
    // touches its edit whatever the font.
    int labelWidth = 0;
    for (QLabel* l : labels) labelWidth = std::max(labelWidth, l->width());
    const int editLeft = 10 + labelWidth + 10;
    // Only the name and extension edits are widened. For example, with a widest label of 90, they
    // are 300 − 90 − 30 = 180 wide, run from x 110 to 290, and leave a 10-pixel right margin. The
    // two comment edits keep their 100-pixel width.
    edtSourceTitle->resize(w - labelWidth - 30, edtSourceTitle->height());
    edtFileExt->resize(w - labelWidth - 30, edtFileExt->height());
    // Each label and its edit are centred on each other vertically; then the edit is moved to the
    // common left edge.
    for (int i = 0; i < 4; ++i) {
        ui.ClearControls();
        ui.AddControls({labels[i], edits[i]});
        ui.CenterVertical();
        edits[i]->move(editLeft, edits[i]->y());
    }
    bvl->resize(w - 20, bvl->height());
    ui.ClearControls();
    ui.AddControls({BtnOk, BtnCancel});
    // The start is the width minus the right margin, both buttons and the gap between them: 300 −
    // 10 − 75 − 10 − 75 = 130.
    ui.LayoutHorizontal(w - 10 - BtnCancel->width() - 10 - BtnOk->width(), 10);
    // The buttons are moved below the rule line, 10 pixels under its bottom edge.
    for (QPushButton* b : {BtnOk, BtnCancel}) b->move(b->x(), bvl->geometry().bottom() + 1 + 10);
    resize(w, BtnOk->geometry().bottom() + 1 + 10);
    SetDialogStyle(this);

    connect(BtnOk, &QPushButton::clicked, this, &TFrmSourceOperSet::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmSourceOperSet::BtnCancelClick);
}

QStringList TFrmSourceOperSet::Texts() const {
    return {edtSourceTitle->text(), edtFileExt->text(), edtHintLineStartStr->text(), edtHintLineEndStr->text()};
}

void TFrmSourceOperSet::SetTexts(const QStringList& texts) {
    const QList<QLineEdit*> edits = {edtSourceTitle, edtFileExt, edtHintLineStartStr, edtHintLineEndStr};
    // A missing text clears its edit, and texts beyond the fourth are ignored.
    for (int i = 0; i < 4; ++i) edits[i]->setText(i < texts.size() ? texts[i] : QString());
}

void TFrmSourceOperSet::BtnOkClick() {
    TFileTypeEntry entry;
    entry.Name = edtSourceTitle->text().toStdString();
    entry.ExtList = edtFileExt->text().toStdString();
    entry.CommentStart = edtHintLineStartStr->text().toStdString();
    entry.CommentFinish = edtHintLineEndStr->text().toStdString();
    std::string error = FileTypeEntryError(entry);
    if (error.empty()) {
        // The name check runs only when the entry itself passed, so one message shows at a time.
        // When several names match, the message names the last match.
        for (const QString& other : OtherNames)
            if (other.compare(edtSourceTitle->text(), Qt::CaseInsensitive) == 0)
                error = "There is a file type named \"" + other.toStdString() + "\" already.";
    }
    if (!error.empty()) {
        InfoBox(UiText(error), QStringLiteral("Information"), this);
        return;  // the texts stay as typed
    }
    accept();
}

void TFrmSourceOperSet::BtnCancelClick() { reject(); }

std::optional<QStringList> NewFileTypeDialog(QWidget* parent, const QStringList& otherNames) {
    TFrmSourceOperSet editor(parent);
    editor.OtherNames = otherNames;
    // Cancel, or any other way of closing the dialog without OK, gives no value.
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.Texts();
}

bool EditFileTypeDialog(QWidget* parent, QStringList& texts, const QStringList& otherNames) {
    TFrmSourceOperSet editor(parent);
    editor.OtherNames = otherNames;
    editor.SetTexts(texts);
    if (editor.exec() != QDialog::Accepted) return false;
    // Texts are only written on OK, so after Cancel the caller's list is unchanged.
    texts = editor.Texts();
    return true;
}

}  // namespace pinlore
