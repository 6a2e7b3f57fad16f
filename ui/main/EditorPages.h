#pragma once
// The editor pages of the main window (pgcDoc): one page per open file, each
// holding one TSynEditor. Opening, saving, reloading and closing pages, the
// save questions, the highlighter shared by all pages, bookmarks, the edit
// actions, find and replace, and the two popup menus.
//
// No edit is lost without the user's word: a page with unsaved edits is asked
// about before it is closed or reloaded, a page whose file cannot be written
// stays modified with its text, and a file changed on disk by another program
// is reloaded only when its page holds no edits (otherwise the user is asked).
// Nor is another program's change lost without it: a page is saved only over
// the version of the file it read or last wrote.
#include <QObject>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "ui/main/SynEditor.h"

class QMenu;
class QTabWidget;
class QWidget;

namespace pinlore {

class TCodeInfoObj;
class TMain;

class TEditorPages : public QObject {
    Q_OBJECT
public:
    // Builds the pages' tab widget (pgcDoc) into its place and connects the
    // editor actions.
    TEditorPages(TMain& main, QWidget* place);

    QTabWidget* Tabs() const { return Pages_; }

    // --- pages ---
    // True when the file is shown in the active page afterwards. A page that
    // is open already is activated and not read again; a missing file or a
    // folder gives false silently; an unreadable file shows the reason.
    bool OpenFileInPage(const std::string& fileName);
    // Loads the file into the editor with its read marker line cut out; the
    // read state becomes 1 on a true read marker. A file the editor could
    // not hold byte for byte is shown read-only. False (with a message)
    // when the file cannot be read; the editor is then unchanged.
    bool LoadFileIntoEditor(TSynEditor* editor, const std::string& fileName);
    // Caret to the marker's line in the active page, which becomes the top line.
    bool GoToMarkerLine(const TCodeInfoObj& marker);
    bool OpenMarker(const TCodeInfoObj* marker);
    // Index of the page of that file (letter case ignored); -1 when none.
    int FindPageOfFile(const std::string& fileName) const;
    void ActivatePage(int index);
    int PageCount() const;
    int ActivePageIndex() const;
    TSynEditor* ActiveEditor() const;
    TSynEditor* EditorOfPage(int index) const;

    void UpdatePageState();
    void EnableFileActions(bool on);
    void EnableSaveActions(bool on);

    // Writes the page when it is modified. False when the page's text did not
    // reach the file: the file could not be written (the error names the file
    // and the reason; the page keeps its text and stays modified), or another
    // program saved the file since the page read it and the user, asked,
    // chose to reload the page from the file (its edits are dropped) or to
    // cancel (nothing is written, the page stays modified). The third answer
    // overwrites the file with the page.
    bool SavePage(int index);
    bool SaveAllPages();  // last to first; false when one could not be saved
    bool AnyPageModified() const;
    // The five-answer question for each modified page, last to first; false
    // on Cancel (or a page that could not be saved), which keeps that page and
    // the ones not yet handled.
    bool ClosePages(bool includeActive);
    // Yes/No/Cancel for a modified page; false when the page stays.
    bool AskClosePage(int index);
    void FreePage(int index);

    // Replaces the page's text with its file's. A page with unsaved edits is
    // asked about first (save and reload, reload without saving, or keep the
    // page as it is). False when the page kept its text.
    bool ReloadPage(int index);
    void ReloadAllPages();
    void ReloadPagesOfFile(const std::string& fileName);
    // A command wrote the file from its page's text: each page of the file
    // that holds no edits of its own takes the file's text where it differs
    // (the lines the command changed), keeping its undo history, caret and
    // top line, and stands on the version of the file it read, so no change
    // by another program is reported. A page with edits of its own is
    // reloaded as ReloadPagesOfFile does.
    // written: the page whose text the command wrote, which takes its text
    // as written (writtenText, the file's version writtenVersion) instead of
    // reading the file again.
    void TakeWrittenFile(const std::string& fileName, TSynEditor* written = nullptr,
                         const std::vector<std::string_view>* writtenText = nullptr,
                         const TFileVersion* writtenVersion = nullptr);
    // A page whose file another program changed: reloaded when unmodified,
    // asked about when modified (kept, the page stands on the file as it is
    // now, so a save overwrites that change). A vanished file keeps its page.
    void CheckDiskChange(int index);

    // --- highlighter (slot of the highlighter table, or Automatic) ---
    void SetHighlighter(int choice);
    int Highlighter() const { return Highlighter_; }

    // --- [Setup Editor] ---
    void LoadEditorSettings();
    void SaveEditorSettings() const;
    TEditorSettings EditorSettings;

    // --- for the marker commands ---
    // The active page's file ("" without a page), its caret line (0-based,
    // -1 without a page) and its whole text as bytes.
    std::string ActiveFileName() const;
    int ActiveCaretLine() const;
    std::string ActiveText() const;
    // Inserts the line (without break) above the caret line of the active
    // page and saves the page at once. False without a page or when the save
    // failed (the page then keeps the new line and stays modified).
    bool InsertLineAboveCaret(const std::string& line);
    // Call before a command rewrites the file on disk: when a page of the file
    // holds unsaved edits the user chooses to save them (Yes), to drop them
    // (No: the page is read again from the file) or to give up the command
    // (Cancel: false). After true the file on disk is what the page shows, so
    // the rewrite starts from it; reload the page afterwards with
    // ReloadPagesOfFile.
    bool SettlePageOfFile(const std::string& fileName);

    // --- find and replace: the texts carried from one command to the next ---
    QString FindText, ReplaceFindText, ReplaceWithText;

    QMenu* pmFileCtrl;
    QMenu* pmPageControl;

    // Notice shown in the status bar for a page held read-only; empty when
    // the page is writable.
    QString ReadOnlyNotice(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectActions();
    void BuildMenus();
    // Save and Save All enabled as the pages' modified marks say.
    void ShowSaveState();
    bool SaveEditor(TSynEditor* editor);
    enum class TChangedAnswer { Reload, Overwrite, Cancel };
    // A save refused because another program changed the file: what to do.
    TChangedAnswer AskChangedOnDisk(TSynEditor* editor);
    bool ReloadEditor(TSynEditor* editor);
    bool TakeFileIntoEditor(TSynEditor* editor);
    // Takes a text written from the page (as TakeFileIntoEditor takes the
    // file's); false when the page does not end up holding it.
    bool TakeWrittenText(TSynEditor* editor, const std::vector<std::string_view>& text, const TFileVersion& version);
    // The page holds the file of that version, with nothing unsaved.
    void StandOnVersion(TSynEditor* editor, const TFileVersion& version);
    // The numbers of the page's lines after its text was written as text.
    static void ShowWrittenHead(TSynEditor* editor, const std::vector<std::string_view>& text);
    // Read-only with a notice when the editor could not hold its file as it is.
    static void ShowFaithful(TSynEditor* editor, bool faithful);
    bool IsPageOfFile(const TSynEditor* editor, const std::string& fileName, const std::string& canonical) const;
    bool ReloadPageAsking(int index, unsigned char& answer);
    QWidget* PageOf(TSynEditor* editor) const;

    TMain& Main_;
    QTabWidget* Pages_;
    int Highlighter_ = 0;
    bool Checking_ = false;
    bool Closing_ = false;
};

}  // namespace pinlore
