/*
 * Holds the options dialog: a file type table with check boxes, a memo of custom types and the
 * exclusion page. Their values are read from the settings when the dialog is built and written
 * only by OK. Load fills the controls with Loading_ raised, so the change handlers do not mark
 * anything. After that, check box changes, adds, edits and removals set TypesChanged_, and memo
 * edits set CustomTypesChanged_. BtnOkClick checks the exclusion page, then the whole table, and
 * writes each part only when its flag, or the page's own Changed, is set. New and edited types go
 * through the file type editor with the names of the other rows.
 */
#include "ui/dialogs/SystemSetupFrm.h"

#include "ui/dialogs/ExcludeOptionsPage.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "base/FileIO.h"
#include "service/CustomTypes.h"
#include "service/FileTypeSettings.h"
#include "base/IniFile.h"
#include "ui/widgets/FormUI.h"
#include "ui/dialogs/InputChecks.h"
#include "ui/dialogs/SourceOperSetFrm.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
}  // namespace

TFrmSystemSetup::TFrmSystemSetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSystemSetup"));
    // The controls and their connections must exist before Load fills them; Load also relies on
    // Loading_ to mute the handlers that FormCreate connected.
    FormCreate();
    Load();
}

void TFrmSystemSetup::FormCreate() {
    pgcSetup = new QTabWidget(this);
    pgcSetup->setObjectName(QStringLiteral("pgcSetup"));
    // The tab pages are made without a parent; addTab gives them the tab widget as parent.
    tsLanguage = new QWidget;
    tsLanguage->setObjectName(QStringLiteral("tsLanguage"));
    tsCustomPath = new QWidget;
    tsCustomPath->setObjectName(QStringLiteral("tsCustomPath"));
    pgcSetup->addTab(tsLanguage, QStringLiteral("Scan Config"));
    pgcSetup->addTab(tsCustomPath, QStringLiteral("Marker Type Config"));
    tsFolders = new TExcludeOptionsPage;
    tsFolders->setObjectName(QStringLiteral("tsFolders"));
    pgcSetup->addTab(tsFolders, TExcludeOptionsPage::Caption());
    LvSourceOper = new QTreeWidget(tsLanguage);
    LvSourceOper->setObjectName(QStringLiteral("LvSourceOper"));
    // No root decoration: the rows form a flat list with a check box in the first column.
    LvSourceOper->setRootIsDecorated(false);
    LvSourceOper->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvSourceOper->header()->setSectionsClickable(false);
    LvSourceOper->setHeaderLabels({QStringLiteral("FileType"), QStringLiteral("FileExtList"),
                                   QStringLiteral("CommentStart"), QStringLiteral("CommentFinish")});
    BtnAdd = Button(tsLanguage, "BtnAdd", "&New");
    BtnEdit = Button(tsLanguage, "BtnEdit", "&Edit");
    BtnDelete = Button(tsLanguage, "BtnDelete", "&Remove");
    mmoCustomPath = new QPlainTextEdit(tsCustomPath);
    mmoCustomPath->setObjectName(QStringLiteral("mmoCustomPath"));
    mmoCustomPath->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoCustomPath->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoCustomPath->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BtnOk = Button(this, "BtnOk", "&Ok");
    BtnCancel = Button(this, "BtnCancel", "&Cancel");
    BtnOk->setDefault(true);

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Options"));
    // Laid out, not placed: every page gets the room its controls need, and
    // the window may be made larger (the list and the memo grow with it).
    auto* types = new QVBoxLayout(tsLanguage);
    types->setContentsMargins(10, 10, 10, 10);
    types->setSpacing(10);
    // Stretch factor 1 makes the list take the height the dialog gains when enlarged; the button
    // row keeps its height.
    types->addWidget(LvSourceOper, 1);
    auto* typeButtons = new QHBoxLayout;
    for (QPushButton* b : {BtnAdd, BtnEdit, BtnDelete}) typeButtons->addWidget(b);
    typeButtons->addStretch(1);
    types->addLayout(typeButtons);
    auto* custom = new QVBoxLayout(tsCustomPath);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(mmoCustomPath);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(10);
    form->addWidget(pgcSetup, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    form->addLayout(buttons);
    for (QPushButton* b : {BtnAdd, BtnEdit, BtnDelete, BtnOk, BtnCancel}) b->setMinimumSize(75, 25);
    // Four equal columns across the list, never narrower than their captions.
    QHeaderView* header = LvSourceOper->header();
    header->setSectionResizeMode(QHeaderView::Stretch);
    int widest = 0;
    // The minimum width is four times the widest caption, plus both frame sides and a scroll bar.
    // For example, a widest caption of 80 gives 320 plus the frame and bar.
    for (int i = 0; i < 4; ++i) widest = std::max(widest, header->sectionSizeHint(i));
    LvSourceOper->setMinimumWidth(4 * widest + 2 * LvSourceOper->frameWidth() +
                                  LvSourceOper->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    resize(400, 300);
    SetResizableDialogStyle(this);

    // Edit and Remove wait for a selected row; LvSourceOperChange switches them with the
    // selection.
    BtnEdit->setEnabled(false);
    BtnDelete->setEnabled(false);
    connect(BtnAdd, &QPushButton::clicked, this, &TFrmSystemSetup::BtnAddClick);
    connect(BtnEdit, &QPushButton::clicked, this, &TFrmSystemSetup::BtnEditClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TFrmSystemSetup::BtnDeleteClick);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmSystemSetup::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmSystemSetup::BtnCancelClick);
    connect(LvSourceOper, &QTreeWidget::itemSelectionChanged, this, &TFrmSystemSetup::LvSourceOperChange);
    connect(LvSourceOper, &QTreeWidget::itemDoubleClicked, this, &TFrmSystemSetup::LvSourceOperDblClick);
    // itemChanged also fires when a text is set. Column 0 covers both the check box and the name,
    // which is why NewRow and BtnEditClick raise Loading_ around their own changes.
    connect(LvSourceOper, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == 0) LvSourceOperCheckStateChange();
    });
    connect(mmoCustomPath, &QPlainTextEdit::textChanged, this, &TFrmSystemSetup::mmoCustomPathChange);
}

void TFrmSystemSetup::Load() {
    // Raised for the whole load, so setting the check boxes and the memo text does not count as a
    // user change.
    Loading_ = true;
    tsFolders->Load(Settings());
    std::vector<std::string> badFlags;
    for (const auto& e : ReadFileTypeEntries(Settings(), &badFlags))
        NewRow({QString::fromStdString(e.Name), QString::fromStdString(e.ExtList),
                QString::fromStdString(e.CommentStart), QString::fromStdString(e.CommentFinish)},
               e.Enabled);
    QStringList custom;
    for (const auto& line : LoadCustomTypes()) custom << QString::fromStdString(line);
    mmoCustomPath->setPlainText(custom.join(QLatin1Char('\n')));
    // Both flags start cleared after each load, whatever the handlers did while it ran.
    TypesChanged_ = false;
    CustomTypesChanged_ = false;
    Loading_ = false;
}

QTreeWidgetItem* TFrmSystemSetup::NewRow(const QStringList& texts, bool enabled) {
    // The previous value is restored rather than cleared, so a call made during Load leaves Load's
    // raised flag in place. setCheckState emits itemChanged for column 0.
    const bool was = Loading_;
    Loading_ = true;
    auto* row = new QTreeWidgetItem(LvSourceOper);
    // value(i) gives an empty text for a missing entry, so a shorter list fills the rest of the
    // row with blanks.
    for (int i = 0; i < 4; ++i) row->setText(i, texts.value(i));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    Loading_ = was;
    return row;
}

QStringList TFrmSystemSetup::RowTexts(const QTreeWidgetItem* row) {
    return {row->text(0), row->text(1), row->text(2), row->text(3)};
}

QStringList TFrmSystemSetup::OtherNames(const QTreeWidgetItem* except) const {
    QStringList names;
    // The row being edited is left out so its own name does not count as a duplicate; nullptr,
    // used for a new row, leaves nothing out.
    for (int i = 0; i < LvSourceOper->topLevelItemCount(); ++i)
        if (LvSourceOper->topLevelItem(i) != except) names << LvSourceOper->topLevelItem(i)->text(0);
    return names;
}

void TFrmSystemSetup::LvSourceOperChange() {
    const bool selected = !LvSourceOper->selectedItems().isEmpty();
    BtnEdit->setEnabled(selected);
    BtnDelete->setEnabled(selected);
}

void TFrmSystemSetup::LvSourceOperDblClick() {
    if (!LvSourceOper->selectedItems().isEmpty()) BtnEditClick();
}

void TFrmSystemSetup::LvSourceOperCheckStateChange() {
    if (!Loading_) TypesChanged_ = true;
}

void TFrmSystemSetup::mmoCustomPathChange() {
    if (!Loading_) CustomTypesChanged_ = true;
}

void TFrmSystemSetup::BtnAddClick() {
    const auto texts = NewFileTypeDialog(this, OtherNames(nullptr));
    if (!texts) return;
    // The flag is set before the row is added, so a new row counts as a change even while NewRow
    // mutes the handlers.
    TypesChanged_ = true;
    // A new file type is stored disabled unless the user checks it.
    LvSourceOper->setCurrentItem(NewRow(*texts, false));
}

void TFrmSystemSetup::BtnEditClick() {
    const QList<QTreeWidgetItem*> selected = LvSourceOper->selectedItems();
    if (selected.isEmpty()) return;
    // With several rows selected, only the first one is edited.
    QTreeWidgetItem* row = selected.front();
    QStringList texts = RowTexts(row);
    if (!EditFileTypeDialog(this, texts, OtherNames(row))) return;
    TypesChanged_ = true;
    // Setting column 0's text emits itemChanged. The flag is already set, so it is muted only to
    // keep the handler from running again.
    const bool was = Loading_;
    Loading_ = true;
    for (int i = 0; i < 4; ++i) row->setText(i, texts.value(i));
    Loading_ = was;
}

void TFrmSystemSetup::BtnDeleteClick() {
    const QList<QTreeWidgetItem*> selected = LvSourceOper->selectedItems();
    if (selected.isEmpty()) return;
    if (!ConfirmBox(QStringLiteral("Make sure delete the file type.\nContinue?"))) return;
    // Deleting the item also takes it out of the tree.
    delete selected.front();
    TypesChanged_ = true;
    // Called directly so that Edit and Remove follow what is still selected after the deletion.
    LvSourceOperChange();
}

void TFrmSystemSetup::BtnOkClick() {
    // The exclusion page is checked first. Because any problem returns early, no part is written
    // unless every check passes.
    if (const QString problem = tsFolders->Problem(); !problem.isEmpty()) {
        InfoBox(problem, QStringLiteral("Information"), this);
        return;  // nothing written; the window stays open
    }
    if (TypesChanged_) {
        std::vector<TFileTypeEntry> entries;
        for (int i = 0; i < LvSourceOper->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = LvSourceOper->topLevelItem(i);
            // The check box becomes the entry's enabled field: a checked row is stored as enabled.
            entries.push_back({row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString(),
                               row->text(3).toStdString(), row->checkState(0) == Qt::Checked});
        }
        // The whole table is checked at once, so problems that only show between rows are found as
        // well.
        const std::string error = FileTypeTableError(entries);
        if (!error.empty()) {
            InfoBox(UiText(error), QStringLiteral("Information"), this);
            return;  // nothing written; the window stays open
        }
        WriteFileTypeEntries(Settings(), entries);
    }
    if (CustomTypesChanged_) {
        std::vector<std::string> lines;
        // For example, "a\nb\n" splits into "a", "b" and "", and dropping the trailing empty text
        // leaves two entries. Blank lines in the middle stay as empty entries.
        const QStringList memo = mmoCustomPath->toPlainText().split(QLatin1Char('\n'));
        for (const QString& line : memo) lines.push_back(line.toStdString());
        // The memo's last line break does not make an empty entry.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        SaveCustomTypeList(lines);
    }
    // The exclusion page keeps its own change state; it is saved after the other parts, and only
    // when it changed.
    if (tsFolders->Changed()) tsFolders->Save(Settings());
    accept();
}

void TFrmSystemSetup::BtnCancelClick() { reject(); }

}  // namespace pinlore
