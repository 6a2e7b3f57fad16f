/*
 * Builds the marker editor: a title, a type path whose trailing action opens the type picker, and
 * a multi-line hint, laid out by AlignUI in 340 pixels. An event filter on the fields and buttons
 * maps Ctrl+Enter to the OK checks, Enter to a new hint line or the next field, and Escape to
 * reject. btnOKClick validates one field at a time through CheckMarkerTexts before accepting.
 * EditMarker loads a marker, converts the hint's line ends and writes the fields back only on
 * Accept.
 */
#include "ui/dialogs/EditCodeInfoFrm.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "library/CodeLibDataUnit.h"
#include "service/MarkerCommands.h"
#include "ui/widgets/FormUI.h"
#include "ui/dialogs/SelectTypeFrm.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {
constexpr int kClientWidth = 340;
constexpr int kHintHeight = 89;

bool IsEnterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }
}  // namespace

TfrmEditCodeInfo::TfrmEditCodeInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEditCodeInfo"));
    // The helper returns QWidget*, so each result is cast back to its own type.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    LblTitle = static_cast<QLabel*>(named(new QLabel(this), "LblTitle"));
    LblType = static_cast<QLabel*>(named(new QLabel(this), "LblType"));
    LblHint = static_cast<QLabel*>(named(new QLabel(this), "LblHint"));
    edtCaption = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtCaption"));
    edtTypePath = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtTypePath"));
    edtTypePathButton = edtTypePath->addAction(AppIcon(QStringLiteral("type_group")), QLineEdit::TrailingPosition);
    edtTypePathButton->setToolTip(QStringLiteral("Select Type"));
    mmoHint = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "mmoHint"));
    // Tab leaves the hint instead of inserting a tab character.
    mmoHint->setTabChangesFocus(true);
    LblHintKeys = static_cast<QLabel*>(named(new QLabel(this), "LblHintKeys"));
    btnOK = static_cast<QPushButton*>(named(new QPushButton(this), "btnOK"));
    btnCancel = static_cast<QPushButton*>(named(new QPushButton(this), "btnCancel"));
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setAutoDefault(false);
        b->resize(75, 25);
    }
    setTabOrder(edtCaption, edtTypePath);
    setTabOrder(edtTypePath, mmoHint);
    setTabOrder(mmoHint, btnOK);
    setTabOrder(btnOK, btnCancel);
    // The filter is installed on each control so that eventFilter sees its key presses.
    for (QWidget* w : std::initializer_list<QWidget*>{edtCaption, edtTypePath, mmoHint, btnOK, btnCancel})
        w->installEventFilter(this);

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Marker Editor"));
    LblTitle->setText(QStringLiteral("Title:"));
    LblType->setText(QStringLiteral("Type:"));
    LblHint->setText(QStringLiteral("Hint:"));
    LblHintKeys->setText(QStringLiteral("Enter starts a new line; Ctrl+Enter saves."));
    btnOK->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("&Cancel"));
    // Layout runs after the texts and font are set, so the size hints reflect them.
    AlignUI();
    SetDialogStyle(this);

    connect(btnOK, &QPushButton::clicked, this, &TfrmEditCodeInfo::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtTypePathButton, &QAction::triggered, this, &TfrmEditCodeInfo::edtTypePathButtonClick);
}

void TfrmEditCodeInfo::AlignUI() {
    // Each label is as tall as the edit beside it, so that the rows stacked
    // 10 apart leave 10 between the edits too.
    const int rowHeight = edtCaption->sizeHint().height();
    for (QLabel* label : {LblTitle, LblType, LblHint}) {
        label->adjustSize();
        label->resize(label->width(), rowHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    LblHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TFormUI& ui = SharedFormLayout();
    // The shared helper is cleared before and after use, so its list holds only these labels while
    // they are laid out.
    ui.ClearControls();
    ui.AddControls({LblTitle, LblType, LblHint});
    ui.AlignLeft(10);
    ui.LayoutVertical(10, 10);
    ui.ClearControls();

    // The edits begin 10 pixels right of the title label and end 10 pixels from the right edge.
    const int left = LblTitle->x() + LblTitle->width() + 10;
    const int width = kClientWidth - left - 10;
    edtCaption->setGeometry(left, 0, width, rowHeight);
    edtTypePath->setGeometry(left, 0, width, rowHeight);
    mmoHint->setGeometry(left, LblHint->y(), width, kHintHeight);
    // The note in the labels' font, greyed, right under the hint.
    QPalette quiet = LblHintKeys->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::Disabled, QPalette::WindowText));
    LblHintKeys->setPalette(quiet);
    LblHintKeys->setGeometry(left, mmoHint->y() + mmoHint->height() + 3, width, LblHintKeys->sizeHint().height());
    // Labels and edits are equally tall, so the centring offset is zero unless an edit is resized.
    edtCaption->move(left, LblTitle->y() + (LblTitle->height() - edtCaption->height()) / 2);
    edtTypePath->move(left, LblType->y() + (LblType->height() - edtTypePath->height()) / 2);

    // Ok and Cancel are right-aligned with 10-pixel gaps, 10 pixels below the key note.
    btnOK->move(kClientWidth - btnOK->width() - btnCancel->width() - 20, LblHintKeys->y() + LblHintKeys->height() + 10);
    btnCancel->move(btnOK->x() + btnOK->width() + 10, btnOK->y() + (btnOK->height() - btnCancel->height()) / 2);
    resize(kClientWidth, btnCancel->y() + btnCancel->height() + 10);
}

void TfrmEditCodeInfo::Refuse(const QString& text, QWidget* focus) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, this);
    box.exec();
    focus->setFocus();
}

void TfrmEditCodeInfo::btnOKClick() {
    // Field by field, so that the focus goes to the one to correct.
    const std::string any = "x";
    const std::string title = edtCaption->text().toStdString();
    const std::string type = edtTypePath->text().toStdString();
    const std::string hint = mmoHint->toPlainText().toStdString();
    const std::pair<TCommandResult, QWidget*> checks[] = {
        {CheckMarkerTexts(title, any, {}, FileName), edtCaption},
        {CheckMarkerTexts(any, type, {}, FileName, KeptTypePath ? &*KeptTypePath : nullptr), edtTypePath},
        {CheckMarkerTexts(any, any, hint, FileName), mmoHint},
    };
    for (const auto& [check, field] : checks) {
        if (!check.Ok()) {
            Refuse(QString::fromStdString(check.Message), field);
            return;
        }
    }
    accept();
}

void TfrmEditCodeInfo::edtTypePathButtonClick() {
    TFrmSelectType picker(this);
    FillTypeTree(picker.tvType);
    picker.SelectedPath = edtTypePath->text();
    // The path changes only if the picker is accepted.
    if (picker.exec() == QDialog::Accepted) edtTypePath->setText(picker.SelectedPath);
}

bool TfrmEditCodeInfo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Enter is tested first, so it saves even from within the hint.
    if (IsEnterKey(key) && (key->modifiers() & Qt::ControlModifier)) {
        btnOKClick();
        return true;
    }
    if (IsEnterKey(key)) {
        // The hint is text of several lines: Enter (or Shift+Enter) starts a
        // new one there. Elsewhere Enter moves on to the next field.
        if (watched == mmoHint) {
            mmoHint->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Enter in an empty type field opens the picker instead of moving on.
        if (watched == edtTypePath && edtTypePath->text().isEmpty()) {
            edtTypePath->setFocus();
            edtTypePathButtonClick();
            return true;
        }
        // The next field follows the tab order set in the constructor.
        focusNextChild();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool EditMarker(TCodeInfoObj& marker, QWidget* parent) {
    TfrmEditCodeInfo editor(parent);
    editor.FileName = marker.OwnerFile;
    // Only a marker with an Id keeps its current type path for the check.
    if (!marker.Id.empty()) editor.KeptTypePath = marker.TypePath;
    editor.edtCaption->setText(QString::fromStdString(marker.Title));
    editor.edtTypePath->setText(QString::fromStdString(marker.TypePath));
    // CRLF line ends become LF for editing and are restored when the hint is saved.
    editor.mmoHint->setPlainText(
        QString::fromStdString(marker.Hint).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    if (editor.exec() != QDialog::Accepted) return false;
    marker.Title = editor.edtCaption->text().toStdString();
    // The stored type path always ends with a backslash.
    marker.TypePath = WithTrailingBackslash(editor.edtTypePath->text().toStdString());
    marker.Hint = editor.mmoHint->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n")).toStdString();
    return true;
}

}  // namespace pinlore
