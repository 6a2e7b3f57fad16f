#pragma once
// The main window's marker commands: New Marker, Rename, Properties, Remove,
// Add to Favorites, the read marker, Remove All Markers, the favourites
// window and the list of the current file's markers. Each command asks the
// user, runs the core routine and shows what it did; the routine tells the
// views what changed (TMarkerViews), and this area hands that on to the
// frame and to the pages and list areas.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/StringOps.h"
#include "service/MarkerCommands.h"

namespace pinlore {

class TCodeInfoObj;
class TMain;

// What the commands need from the editor pages.
class TMarkerPages {
public:
    virtual ~TMarkerPages() = default;
    // The active page's file; empty without an active page.
    virtual std::string ActiveFile() const = 0;
    // The caret line of the active page, 0-based.
    virtual int CaretLine() const = 0;
    // The page of the file: its text (without the read marker line; Text, or
    // TextInPlace where the page holds it as it is) and its read state
    // (IsRead); false when no page holds the file.
    virtual bool PageText(const std::string& fileName, TWorkText& text) const = 0;
    // The version of the file the page read or last wrote; none without a
    // page of the file.
    virtual std::optional<TFileVersion> PageVersion(const std::string& fileName) const = 0;
    // The read state of the file's pages (a reload keeps a page's read state
    // when the file has no read marker).
    virtual void SetPageReadState(const std::string& fileName, bool isRead) = 0;
    // The file was written from its page's text: the page holds no unsaved
    // edits any more, and the pages of the file show the file as written.
    virtual void PageWritten(const std::string& fileName) = 0;
    // The same, for a command that wrote the page's text: the page takes
    // pageText (see TMarkerViews::PageTextWritten) instead of reading the
    // file again.
    virtual void PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                                 const TFileVersion& version) {
        (void)pageText;
        (void)version;
        PageWritten(fileName);
    }
};

// What the commands need from the marker list.
class TMarkerRows {
public:
    virtual ~TMarkerRows() = default;
    // The selected row's marker (owned by the row); null when none.
    virtual TCodeInfoObj* SelectedMarker() const = 0;
    // A new row for the marker, added whatever the list shows, without the
    // list's change notification.
    virtual void AddRow(std::unique_ptr<TCodeInfoObj> marker) = 0;
    // The selected row shows its marker's values again.
    virtual void UpdateSelectedRow() = 0;
    virtual void RemoveSelectedRow() = 0;
    // The type tree and the type combo get the type path's nodes.
    virtual void AddTypePath(const std::string& typePath) = 0;
    // The library changed behind the window (its rows were renumbered or
    // deleted): the list runs the query that filled it again, so that its
    // rows are the library's as they are now.
    virtual void ReloadRows() = 0;
};

class TMarkerCommandsArea : public QObject, public TMarkerViews {
    Q_OBJECT
public:
    // pages and rows may be connected later; without them the commands that
    // need them do nothing.
    TMarkerCommandsArea(TMain* frame, TMarkerPages* pages = nullptr, TMarkerRows* rows = nullptr);

    // The frame's marker command actions run this area's commands.
    void ConnectActions();
    void SetPages(TMarkerPages* pages) { Pages_ = pages; }
    void SetRows(TMarkerRows* rows) { Rows_ = rows; }
    // Asks before a removal: false for No; fromFile receives the "Remove from
    // Source file" choice. The default is a message box with that check box.
    std::function<bool(bool& fromFile)> AskRemoval;

    // The commands.
    void actAddCodeInfoToFileExecute();
    // The list's in-place edit finished: false when refused (the row keeps
    // its caption).
    bool lvPasFilesEdited(TCodeInfoObj& marker, const std::string& caption);
    void actLvCodeInfoPropertiesExecute();
    void actLvCodeInfoDeleteExecute();
    void actAddToBookMarkListExecute();
    void actInsertReadHeadExecute();
    void ActClearAllCodeInfoExecute();
    void actShowBookMarkListExecute();
    void actBrowseCodeOfFileExecute();

    // TMarkerViews
    TWorkText TextOfFile(const std::string& fileName) override;
    void FileWritten(const std::string& fileName) override;
    void PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                         const TFileVersion& version) override;
    void MarkerAdded(const TCodeInfoObj& marker) override;
    void MarkerChanged(const TCodeInfoObj& marker) override;
    void MarkerRemoved(const TCodeInfoObj& marker) override;
    void MarkersOfFileRemoved(const std::string& fileName) override;
    void ReadStateChanged(const std::string& fileName, bool isRead) override;

private:
    // The marker as the last command left it, copied before the list's rows
    // are refreshed (which replaces the row the command was given).
    std::optional<TCodeInfoObj> Changed_;
    // Tells the user why a command did not run, or what it noticed; true when
    // the command ran. A marker whose row another program changed has the
    // list loaded again.
    bool Report(const TCommandResult& result);
    // After the command that found its marker's row gone: the list loads its
    // rows again once the command has returned (the marker it worked on may
    // belong to a row of the list).
    void ReloadRowsLater();
    bool ActiveRead() const;

    TMain* Frame_;
    TMarkerPages* Pages_;
    TMarkerRows* Rows_;
};

}  // namespace pinlore
