/*
 * Adapters that let the marker commands reach the editor pages and the marker list through the
 * TMarkerPages and TMarkerRows interfaces. TPagesForMarkers resolves a file name to the first page
 * that shows it and reads or updates that editor. TRowsForMarkers forwards row work to the list
 * area and adds new type paths to both the type tree and the Find page's type combo.
 * LinkMarkerCommands creates both adapters, hands them to the commands area, frees them when the
 * area is destroyed, routes the removal question and the list's in-place rename to the commands.
 */
#include "ui/main/MarkerCommandLinks.h"

#include <QStandardItemModel>
#include <QTreeWidget>
#include <type_traits>

#include "base/FileIO.h"
#include "ui/dialogs/DeleteDialog.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/EditorPages.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/SynEditor.h"
#include "ui/main/FindPage.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

std::string TPagesForMarkers::ActiveFile() const { return Pages_.ActiveFileName(); }

int TPagesForMarkers::CaretLine() const { return Pages_.ActiveCaretLine(); }

TSynEditor* TPagesForMarkers::EditorOfFile(const std::string& fileName) const {
    // Returns null when no page shows the file; each caller then does nothing, returns false or
    // returns nullopt.
    const int index = Pages_.FindPageOfFile(fileName);
    return index < 0 ? nullptr : Pages_.EditorOfPage(index);
}

bool TPagesForMarkers::PageText(const std::string& fileName, TWorkText& text) const {
    TSynEditor* editor = EditorOfFile(fileName);
    if (!editor) return false;
    // Only one of the two text fields is filled, chosen by the editor's PageTextIsText; the other
    // keeps its default.
    if (editor->PageTextIsText())
        text.TextInPlace = editor->Text();
    else
        text.Text = editor->PageText();
    // Tag 1 marks a page as read, the same encoding that SetPageReadState writes.
    text.IsRead = editor->Tag == 1;
    return true;
}

std::optional<TFileVersion> TPagesForMarkers::PageVersion(const std::string& fileName) const {
    TSynEditor* editor = EditorOfFile(fileName);
    if (!editor) return std::nullopt;
    return editor->Version;
}

void TPagesForMarkers::SetPageReadState(const std::string& fileName, bool isRead) {
    if (TSynEditor* editor = EditorOfFile(fileName)) editor->Tag = isRead ? 1 : 0;
}

void TPagesForMarkers::PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                                       const TFileVersion& version) {
    // The page whose text the command wrote (the one PageText gave).
    TSynEditor* editor = EditorOfFile(fileName);
    // The page now matches what was written, so it is no longer marked as modified;
    // TakeWrittenFile also runs when no page shows the file.
    if (editor) editor->SetModified(false);
    Pages_.TakeWrittenFile(fileName, editor, &pageText, &version);
}

void TPagesForMarkers::PageWritten(const std::string& fileName) {
    if (TSynEditor* editor = EditorOfFile(fileName)) editor->SetModified(false);
    Pages_.TakeWrittenFile(fileName);
}

TCodeInfoObj* TRowsForMarkers::SelectedMarker() const { return List_.SelectedMarker(); }

void TRowsForMarkers::AddRow(std::unique_ptr<TCodeInfoObj> marker) { List_.AddMarkerRow(std::move(marker)); }

void TRowsForMarkers::UpdateSelectedRow() {
    if (TCodeInfoObj* marker = List_.SelectedMarker()) List_.RefreshMarkerRow(marker);
}

void TRowsForMarkers::RemoveSelectedRow() {
    if (TCodeInfoObj* marker = List_.SelectedMarker()) List_.RemoveMarkerRow(marker);
}

void TRowsForMarkers::AddTypePath(const std::string& typePath) {
    const QString path = QString::fromStdString(typePath);
    AddNodePath(Main_.tvType(), path);
    QString comboPath = path;
    // Only the combo gets the path without its trailing backslash; for example, "A\B\" becomes
    // "A\B" there, while the tree gets "A\B\".
    if (comboPath.endsWith(QLatin1Char('\\'))) comboPath.chop(1);
    AddComboNodePath(Main_.FindPage->CbbCodeTypePath->Model(), comboPath);
}

void TRowsForMarkers::ReloadRows() { List_.ReloadList(); }

void LinkMarkerCommands(TMain& main) {
    TMarkerCommandsArea& commands = *main.MarkerCommands;
    // The links live as long as the window: they are owned by the area.
    static_assert(std::is_base_of_v<QObject, TMarkerCommandsArea>);
    auto* pages = new TPagesForMarkers(*main.EditorPages);
    auto* rows = new TRowsForMarkers(main, *main.MarkerList);
    // Neither adapter is a QObject, so they are deleted by hand when the area's destroyed signal
    // fires.
    QObject::connect(&commands, &QObject::destroyed, [pages, rows] {
        delete pages;
        delete rows;
    });
    commands.SetPages(pages);
    commands.SetRows(rows);
    // Replaces the constructor's default question box with the window's delete dialog.
    commands.AskRemoval = [&main](bool& fromFile) { return AskRemoveMarkers(fromFile, &main); };
    // With &commands as the context, the connection ends when the area is destroyed.
    QObject::connect(main.MarkerList, &TMarkerListArea::lvPasFilesEdited, &commands,
                     [&commands](TCodeInfoObj* marker, const QString& text) {
                         // A rename without a marker is ignored, and the command's boolean result
                         // is dropped.
                         if (marker) commands.lvPasFilesEdited(*marker, text.toStdString());
                     });
}

}  // namespace pinlore
