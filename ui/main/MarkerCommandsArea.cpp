/*
 * Runs the marker commands of the main window. Each action is connected to a handler that takes
 * the selected marker or the active file, asks the user where needed, calls a library command with
 * this area as its callback object and shows the TCommandResult. The area reaches the pages and
 * the list only through the TMarkerPages and TMarkerRows pointers; when either is null, handlers
 * return early, skip those steps or fall back to the frame. The callbacks (MarkerAdded,
 * MarkerChanged, ReadStateChanged and the others) keep the list, the trees, the count and the read
 * button in step. MarkerChanged keeps a copy in Changed_, which handlers clear before a command
 * and read afterwards.
 */
#include "ui/main/MarkerCommandsArea.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include "library/CodeLibDataUnit.h"
#include "service/uPublicUnit.h"
#include "ui/dialogs/CodeInfoBookMarkListFrm.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/dialogs/LiuLanFrm.h"
#include "ui/widgets/PublicUi.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {

// What the user reads of a result; a row gone behind the window is told
// even when the command gave no words for it.
std::string MessageOf(const TCommandResult& result) {
    // Only an empty Vanished message gets this text; a Vanished result with its own words keeps
    // them.
    if (result.Status == TCommandStatus::Vanished && result.Message.empty())
        return "The marker is no longer in the library as the list shows it (another program changed the "
               "library). Nothing was changed; the list is loaded again.";
    return result.Message;
}

void InformationBox(QWidget* parent, const std::string& text, QMessageBox::Icon icon = QMessageBox::Information) {
    // Modal: exec blocks the handler until OK is pressed.
    QMessageBox box(icon, QStringLiteral("Information"), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

bool AskRemovalBox(QWidget* parent, bool& fromFile) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Make sure remove the marker from Pinlore. Continue?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // setCheckBox gives the box ownership of the check, so its state is read after exec but before
    // the box goes out of scope.
    auto* check = new QCheckBox(QStringLiteral("Remove from Source file"));
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    // fromFile is set even when the answer is No.
    fromFile = check->isChecked();
    return yes;
}

}  // namespace

// The read marker button and action of the frame.
void TMain::ShowReadState(bool read) {
    Action("actInsertReadHead")->setCheckable(true);
    Action("actInsertReadHead")->setChecked(read);
    const QString text = read ? QStringLiteral("Remove Read Marker") : QStringLiteral("Set Read Marker");
    Action("actInsertReadHead")->setText(text);
    Action("actInsertReadHead")->setToolTip(text);
    Action("actInsertReadHead")->setStatusTip(text);
}

TMarkerCommandsArea::TMarkerCommandsArea(TMain* frame, TMarkerPages* pages, TMarkerRows* rows)
    : QObject(frame), Frame_(frame), Pages_(pages), Rows_(rows) {
    AskRemoval = [this](bool& fromFile) { return AskRemovalBox(Frame_, fromFile); };
}

void TMarkerCommandsArea::ConnectActions() {
    // Each action paired with its handler; the loop below connects all eight of them the same way.
    const std::pair<QAction*, void (TMarkerCommandsArea::*)()> commands[] = {
        {Frame_->Action("actAddCodeInfoToFile"), &TMarkerCommandsArea::actAddCodeInfoToFileExecute},
        {Frame_->Action("actLvCodeInfoProperties"), &TMarkerCommandsArea::actLvCodeInfoPropertiesExecute},
        {Frame_->Action("actLvCodeInfoDelete"), &TMarkerCommandsArea::actLvCodeInfoDeleteExecute},
        {Frame_->Action("actAddToBookMarkList"), &TMarkerCommandsArea::actAddToBookMarkListExecute},
        {Frame_->Action("actInsertReadHead"), &TMarkerCommandsArea::actInsertReadHeadExecute},
        {Frame_->Action("ActClearAllCodeInfo"), &TMarkerCommandsArea::ActClearAllCodeInfoExecute},
        {Frame_->Action("actShowBookMarkList"), &TMarkerCommandsArea::actShowBookMarkListExecute},
        {Frame_->Action("actBrowseCodeOfFile"), &TMarkerCommandsArea::actBrowseCodeOfFileExecute},
    };
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this, [this, command = command] { (this->*command)(); });
}

bool TMarkerCommandsArea::Report(const TCommandResult& result) {
    const std::string message = MessageOf(result);
    if (!message.empty()) {
        // Refused and Clash get an information icon like success, and any other failure gets a
        // warning. Only Done returns true, so a Clash shows its message and gives false.
        const bool refused = result.Status == TCommandStatus::Refused || result.Status == TCommandStatus::Clash;
        InformationBox(Frame_, message, result.Ok() || refused ? QMessageBox::Information : QMessageBox::Warning);
    }
    if (result.Status == TCommandStatus::Vanished) ReloadRowsLater();
    return result.Status == TCommandStatus::Done;
}

void TMarkerCommandsArea::ReloadRowsLater() {
    // A zero timeout defers the reload until the event loop runs, after the current handler has
    // stopped using the row pointers; the this context drops it if the area is gone.
    QTimer::singleShot(0, this, [this] {
        if (Rows_) Rows_->ReloadRows();
        Frame_->ShowMarkerCount();
    });
}

// False when there are no pages or no page shows the active file.
bool TMarkerCommandsArea::ActiveRead() const {
    TWorkText text;
    return Pages_ && Pages_->PageText(Pages_->ActiveFile(), text) && text.IsRead;
}

void TMarkerCommandsArea::actAddCodeInfoToFileExecute() {
    const std::string file = Pages_ ? Pages_->ActiveFile() : std::string();
    if (file.empty()) return;
    TCodeInfoObj marker("", &LibraryFactory());
    marker.OwnerFile = file;
    marker.TypePath = OfferedTypePath(file);
    // Cancelling the editor ends the command. A Clash or a Refused result is shown and the editor
    // opens again, and the caret line is read anew on each try.
    for (;;) {
        if (!EditMarker(marker, Frame_)) return;
        TCommandResult result = NewMarker(marker, Pages_->CaretLine(), *this);
        // A clash or a refused text: the editor again, with the values entered.
        if (result.Status == TCommandStatus::Clash || result.Status == TCommandStatus::Refused) {
            Report(result);
            continue;
        }
        Report(result);
        return;
    }
}

bool TMarkerCommandsArea::lvPasFilesEdited(TCodeInfoObj& marker, const std::string& caption) {
    // Cleared so that only a change made by this rename is seen below.
    Changed_.reset();
    // The list's refresh replaces the renamed row: from here on only the
    // copy the change left is read.
    TCommandResult result = RenameMarker(marker, caption, *this);
    if (!result.Ok()) {
        // Failures are shown as critical here rather than through Report, but a vanished row still
        // schedules a reload.
        InformationBox(Frame_, MessageOf(result), QMessageBox::Critical);
        if (result.Status == TCommandStatus::Vanished) ReloadRowsLater();
        return false;
    }
    Report(result);
    // (Without a change the row was not refreshed and is still the one given.)
    if (result.Status == TCommandStatus::Done) Frame_->OpenMarker(Changed_ ? &*Changed_ : &marker);
    return true;
}

void TMarkerCommandsArea::actLvCodeInfoPropertiesExecute() {
    TCodeInfoObj* marker = Rows_ ? Rows_->SelectedMarker() : nullptr;
    if (!marker) return;
    // The editor works on a copy, so cancelling leaves the list's marker untouched, and the
    // command gets both the old and the edited values.
    TCodeInfoObj edited = *marker;
    for (;;) {
        if (!EditMarker(edited, Frame_)) return;
        Changed_.reset();
        TCommandResult result = ChangeMarkerProperties(*marker, edited, *this);
        if (result.Status == TCommandStatus::Clash || result.Status == TCommandStatus::Refused) {
            Report(result);
            continue;
        }
        // The editor opens the changed copy when there is one, because the list's refresh may have
        // replaced the row that marker pointed into.
        if (Report(result)) Frame_->OpenMarker(Changed_ ? &*Changed_ : marker);
        return;
    }
}

void TMarkerCommandsArea::actLvCodeInfoDeleteExecute() {
    TCodeInfoObj* marker = Rows_ ? Rows_->SelectedMarker() : nullptr;
    if (!marker) return;
    bool fromFile = false;
    if (!AskRemoval(fromFile)) return;
    // The command gets a copy rather than the row, which the list owns and may free.
    const TCodeInfoObj removed = *marker;
    // The row is removed only on Done, but the count is shown again in every case.
    if (Report(RemoveMarker(removed, fromFile, *this))) Rows_->RemoveSelectedRow();
    Frame_->ShowMarkerCount();
}

void TMarkerCommandsArea::actAddToBookMarkListExecute() {
    TCodeInfoObj* marker = Rows_ ? Rows_->SelectedMarker() : nullptr;
    // Already a favourite: nothing to do.
    if (!marker || marker->IsFavourite()) return;
    if (Report(SetFavourite(*marker, true, *this))) Rows_->UpdateSelectedRow();
}

void TMarkerCommandsArea::actInsertReadHeadExecute() {
    const std::string file = Pages_ ? Pages_->ActiveFile() : std::string();
    if (file.empty()) return;
    // The wanted state is the opposite of the page's current state; for example, an unread page
    // gets a read marker.
    Report(SetReadMarker(file, !ActiveRead(), *this));
    // The action toggled itself when triggered; it shows the page's state.
    Frame_->ShowReadState(ActiveRead());
}

void TMarkerCommandsArea::ActClearAllCodeInfoExecute() {
    const std::string file = Pages_ ? Pages_->ActiveFile() : std::string();
    if (file.empty()) return;
    if (!ConfirmBox(QStringLiteral("Remove every marker line of %1 from the file and its markers from the library?")
                        .arg(QString::fromStdString(file))))
        return;
    Report(RemoveAllMarkers(file, *this));
}

void TMarkerCommandsArea::actShowBookMarkListExecute() {
    TFrmCodeInfoBookMarkList window(this, Frame_);
    // A library change made in the window reloads the list once control returns to the event loop.
    window.LibraryChanged = [this] { ReloadRowsLater(); };
    if (window.exec() == QDialog::Accepted) Frame_->OpenMarker(window.SelectedMarker());
}

void TMarkerCommandsArea::actBrowseCodeOfFileExecute() {
    TPublicModule* module = PublicModule();
    if (!module) return;
    std::unique_ptr<TCodeInfoObj> chosen = ShowMarkersOfFile(module->LastFileName, Frame_);
    // The unique_ptr keeps the chosen marker alive through OpenMarker and frees it afterwards.
    if (chosen) Frame_->OpenMarker(chosen.get());
}

TWorkText TMarkerCommandsArea::TextOfFile(const std::string& fileName) {
    // A page of the file: the command works on its text, unsaved edits
    // included, and writes it as the page's save would, only over the file
    // the page read or last saved (a change another program saved meanwhile
    // is not lost).
    TWorkText text;
    // Without a page for the file, the text stays default: not FromPage and without a version.
    if (Pages_ && Pages_->PageText(fileName, text)) {
        text.Source = TWorkText::FromPage;
        text.Version = Pages_->PageVersion(fileName);
    }
    return text;
}

void TMarkerCommandsArea::PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                                          const TFileVersion& version) {
    // Without the pages interface, the frame reloads every page of the file from disk.
    if (Pages_)
        Pages_->PageTextWritten(fileName, pageText, version);
    else
        Frame_->ReloadPagesOfFile(fileName);
}

void TMarkerCommandsArea::FileWritten(const std::string& fileName) {
    if (Pages_)
        Pages_->PageWritten(fileName);
    else
        Frame_->ReloadPagesOfFile(fileName);
}

void TMarkerCommandsArea::MarkerAdded(const TCodeInfoObj& marker) {
    if (Rows_) {
        // The type path is added before the row, so its node exists in the tree and the combo when
        // the row shows up.
        Rows_->AddTypePath(marker.TypePath);
        Rows_->AddRow(std::make_unique<TCodeInfoObj>(marker));
    }
    Frame_->ShowMarkerCount();
}

void TMarkerCommandsArea::MarkerChanged(const TCodeInfoObj& marker) {
    // The copy outlives the list refresh that follows, which may replace the row the handler
    // holds.
    Changed_ = marker;
    if (Rows_) Rows_->AddTypePath(marker.TypePath);
    Frame_->RefreshMarkerListItems();
}

// Nothing to do here; the delete handler removes the row itself when the result is Done.
void TMarkerCommandsArea::MarkerRemoved(const TCodeInfoObj&) {}

void TMarkerCommandsArea::MarkersOfFileRemoved(const std::string& fileName) {
    Frame_->RemoveListRowsOfFile(fileName);
    Frame_->ShowMarkerCount();
}

void TMarkerCommandsArea::ReadStateChanged(const std::string& fileName, bool isRead) {
    if (Pages_) Pages_->SetPageReadState(fileName, isRead);
    Frame_->SetFileNodeReadState(fileName, isRead);
    // The read button follows only the active page, so a change to another file leaves it as it
    // is.
    if (Pages_ && Pages_->ActiveFile() == fileName) Frame_->ShowReadState(isRead);
}

}  // namespace pinlore
