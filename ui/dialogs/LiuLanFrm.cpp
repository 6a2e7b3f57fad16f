/*
 * A fixed-size "Browse" dialog. It holds a sunken panel with a marker list and a status line, and
 * a Close button below. ShowMarkersOfFile sets up the columns and fills the rows with the
 * library's markers for one file. Double-click or Enter on a selected row accepts the dialog. The
 * caller then gets a copy of that row's marker, because the rows own their markers and are
 * destroyed with the window.
 */
#include "ui/dialogs/LiuLanFrm.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "ui/widgets/FormUI.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {
// Client width and list panel height in pixels; all geometry below is placed by hand from these.
constexpr int kClientWidth = 400;
constexpr int kPanelHeight = 271;
}  // namespace

TFrmLiuLan::TFrmLiuLan(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmLiuLan"));
    pnlLv = new QFrame(this);
    pnlLv->setObjectName(QStringLiteral("pnlLv"));
    pnlLv->setFrameShape(QFrame::Panel);
    pnlLv->setFrameShadow(QFrame::Sunken);
    lvCodeInfo = new QTreeWidget(pnlLv);
    lvCodeInfo->setObjectName(QStringLiteral("lvCodeInfo"));
    // Starts with no columns because SetupMarkerListColumns defines them from the caller's side.
    lvCodeInfo->setColumnCount(0);
    // Lets eventFilter see Enter on the list before the list handles it.
    lvCodeInfo->installEventFilter(this);
    statBar = new QStatusBar(pnlLv);
    statBar->setObjectName(QStringLiteral("statBar"));
    statBar->setSizeGripEnabled(false);
    statPanel0 = new QLabel(statBar);
    statBar->addWidget(statPanel0, 1);
    auto* layout = new QVBoxLayout(pnlLv);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(lvCodeInfo);
    layout->addWidget(statBar);
    btnCannel = new QPushButton(this);
    btnCannel->setObjectName(QStringLiteral("btnCannel"));
    btnCannel->setAutoDefault(false);
    btnCannel->resize(75, 25);

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Browse"));
    btnCannel->setText(QStringLiteral("&Close"));

    // Panel at (10,10), 380 by 271. The Close button is right-aligned 10 below it, at (315,291),
    // and the window becomes 400 by 291+25+10 = 326.
    pnlLv->setGeometry(10, 10, kClientWidth - 20, kPanelHeight);
    btnCannel->move(pnlLv->x() + pnlLv->width() - btnCannel->width(), pnlLv->y() + pnlLv->height() + 10);
    resize(kClientWidth, btnCannel->y() + btnCannel->height() + 10);
    // The list has its size before the caller sizes its columns by it.
    layout->activate();
    // The caller's column sizing relies on the list size that the activate() call above has
    // already laid out.
    SetDialogStyle(this);

    connect(lvCodeInfo, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseStep(); });
    connect(btnCannel, &QPushButton::clicked, this, &QDialog::reject);
}

// The current item must also be selected; a current but unselected row, for example after
// Ctrl+click, counts as no choice.
TCodeInfoObj* TFrmLiuLan::SelectedMarker() const {
    QTreeWidgetItem* row = lvCodeInfo->currentItem();
    return row && row->isSelected() ? ItemRecordAs<TCodeInfoObj>(row) : nullptr;
}

// Does nothing when no row is selected, so the window stays open.
void TFrmLiuLan::ChooseStep() {
    if (SelectedMarker()) accept();
}

void TFrmLiuLan::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Counted on show, because the caller fills the rows after construction; the text does not
    // follow later changes.
    statPanel0->setText(QString::asprintf("%d Markers found", lvCodeInfo->topLevelItemCount()));
}

bool TFrmLiuLan::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvCodeInfo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ChooseStep();
            // The key is consumed even when nothing is selected, so Enter never reaches the list
            // or the dialog's default handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<TCodeInfoObj> ShowMarkersOfFile(const std::string& fileName, QWidget* parent) {
    // An empty name returns before any library query or window.
    if (fileName.empty()) return nullptr;
    TFrmLiuLan window(parent);
    SetupMarkerListColumns(window.lvCodeInfo);
    FillMarkerList(LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, fileName)), window.lvCodeInfo);
    if (window.exec() != QDialog::Accepted) return nullptr;
    TCodeInfoObj* chosen = window.SelectedMarker();
    // Copied because the chosen pointer belongs to a row that is destroyed with window when this
    // function returns.
    return chosen ? std::make_unique<TCodeInfoObj>(*chosen) : nullptr;
}

}  // namespace pinlore
