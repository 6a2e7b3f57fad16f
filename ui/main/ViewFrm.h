#pragma once
// The main window: the frame around the type tree, the file tree, the marker
// list and the editor pages, its texts, actions, menus and tool bars, its
// start-up and the window state kept in the settings file.
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/PublicUi.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPixmap;
class QPushButton;
class QSplitter;
class QSplitterHandle;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace pinlore {

class TCodeInfoObj;
class TEditorPages;
class TFindPage;
class TMarkerCommandsArea;
class TTreeComboBox;
class TMarkerListView;
class TMarkerListArea;
class TFileTreeArea;
class TTypeTreeArea;

// Where the Add Files dialog opens before the user chose a folder: the
// user's home folder (a drive root means nothing here).
std::string DefaultOpenFilePath();

// The window state as it passes between the settings file ([MainForm]) and
// the window.
struct TLastSetup {
    bool FullScreen = false;
    int LastPageIndex = 0;
    std::string LastFileName;  // the active page's file
    // The editor pages that were open, in their order, each with its caret
    // line (0-based), and the index of the active one.
    std::vector<std::string> PageFiles;
    std::vector<int> PageLines;
    int ActivePage = -1;
    std::string LastCppCodeTypeText;
    std::string LastTypePath;
    std::string LastSearchKey;
    std::string OpenFilePath = DefaultOpenFilePath();
    int LastHighterIndex = 0;
    int LastListPageIndex = 0;
    std::string LastListStrTitle;
    // The frame as the user left it: its geometry (size, place, maximised;
    // empty: never saved, the window opens maximised) and the sizes of the
    // panes either side of splV and splH (empty: the start-up layout).
    std::string Geometry;
    std::vector<int> SplitV, SplitH;
};

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up sequence; the data module must exist.
    explicit TMain(QWidget* parent = nullptr);
    // Writes the window state unless the window's close (or Exit) did.
    ~TMain() override;

    static TLastSetup ReadWindowState();
    void ApplyWindowState(const TLastSetup& setup);
    void SaveWindowState();
    TLastSetup CurrentWindowState() const;
    // Shows the window with the size and place it had when it was closed
    // last, maximised when it was then or when none was saved.
    void ShowAsLeft();

    void ApplyFullScreen(bool on);
    void ShowFullScreenState();
    void ShowMarkerCount();

    // Highlighter table (HighlighterTable): slot 0 "Null" ... slot 14
    // "VBScript", 15 Automatic.
    void CheckHighlighter(int index);
    int CheckedHighlighterIndex() const;

    // The editor pages (pgcDoc). Each call hands on to the pages' area.
    bool OpenFileInPage(const std::string& fileName);
    bool OpenMarker(const TCodeInfoObj* marker);
    bool ClosePages(bool includeActive = true);
    void SaveAllPages();
    void ReloadAllPages();
    void ReloadPagesOfFile(const std::string& fileName);
    void UpdatePageState();
    bool AnyPageModified() const;
    // Saves, or asks about, the pages of these files that hold unsaved
    // changes; false when the user chose Cancel (nothing may change then).
    bool SettlePagesOfFiles(const std::vector<std::string>& files);
    // The area owning pgcDoc's pages (ui/main/EditorPages.h).
    TEditorPages* EditorPages = nullptr;

    // The marker list and the trees. Each call hands on to its area.
    void RestoreMarkerList(int pageIndex, const std::string& title);
    void RebuildTrees();
    void RefreshMarkerListItems();
    void RemoveListRowsOfFile(const std::string& fileName);
    void SetFileNodeReadState(const std::string& fileName, bool read);
    // A type renamed: the Find page's types and its type filter, and a list
    // found by the type, take the new name.
    void TypeRenamed(const std::string& oldTypePath, const std::string& newTypePath);

    // The marker commands' read marker button and action.
    void ShowReadState(bool read);
    // --- marker commands area (ui/main/MarkerCommandsArea.h) ---
    TMarkerCommandsArea* MarkerCommands = nullptr;
    // --- end marker commands area ---

    QString StatusPanelText(int panel) const;

    bool FullScreen = false;
    unsigned char FileTreeFilter = 0;
    QPoint LastMousePoint;
    std::string OpenFilePath;
    std::array<QAction*, 16> HighlighterTable{};  // the fifteen highlighters, Automatic

    TFindPage* FindPage = nullptr;  // the third page beside the trees

    // A menu of the window by object name (MMFile, MMView, MMHight...); an
    // unknown name stops the program as Action's does.
    QMenu* Menu(std::string_view name) const;
    // The page beside the trees: 0 Type, 1 Dir, 2 Find.
    void ShowTreePage(int index);
    // The second status panel: the current page's file (also its tool tip).
    void ShowFilePanel(const QString& text);
    // The glyph beside an editor page's current line.
    QPixmap ActiveLineGlyph() const;

    // The areas' widgets, as the areas built them into the frame.
    QTreeWidget* tvType() const;
    QTreeView* tvDirTree() const;
    TMarkerListView* lvPasFiles() const;
    QTabWidget* pgcDoc() const;

    // The splitters' handles as the window shows them.
    QWidget* splV() const;
    QWidget* splH() const;
    QWidget* pnlToolBar() const;
    QToolButton* ToolButton(const char* name) const;

    // The window's actions by object name, as the action table names them;
    // an unknown name is a programming error and stops the program.
    QAction* Action(std::string_view name) const;
    std::array<QAction*, 10> SynSBM{};
    std::array<QAction*, 10> SynGBM{};
    QActionGroup* HighlighterGroup;
    TImageList ImgListBar;

    // --- browsing areas: the marker list with the Find page, the file tree,
    // the type tree (each in its own file pair).
    TMarkerListArea* MarkerList = nullptr;
    TFileTreeArea* FileTree = nullptr;
    TTypeTreeArea* TypeTree = nullptr;
    // --- end of browsing areas

public slots:
    void actFullScreenExecute();
    // Closes the window as its close button does, then ends the program;
    // Cancel in the close question keeps both.
    void actExitExecute();
    void pgcChange(int index);

protected:
    void closeEvent(QCloseEvent* event) override;  // the close question
    // Sizes the marker list's columns when it first shows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void SetControlTexts();
    void InitWindowState();
    QAction* NewAction(const char* name, const char* icon = nullptr);
    void SizeMarkerListColumns();

    bool Shown_ = false;
    // The splitter sizes saved last time, applied once the window shows; the
    // sizes taken in full screen (panes hidden) are these, kept.
    std::vector<int> SavedSplitV_, SavedSplitH_;
    std::string SavedGeometry_;
    bool HasGeometry_ = false;
    // The saved splitter sizes given to the splitters; false when none fit.
    bool ApplySavedSplitters();
    // Opens the pages that were open, each at its caret line, the active
    // one active; without any, the last file.
    void ReopenPages(const TLastSetup& setup);
    // The open pages as CurrentWindowState gives them.
    void TakePages(TLastSetup& setup) const;
    // The pages as they were when the window began to close (closing them
    // empties the editor).
    std::optional<TLastSetup> PagesAtClose_;
    bool StateSaved_ = false;  // by closing or Exit
    bool ListColumnsSized_ = false;
    std::map<std::string, QAction*, std::less<>> Actions_;

    // The frame's own widgets; tests find them by their object names.
    QMenuBar* Mnu;
    QMenu *MMFile, *MMEdit, *MMMarkers, *MmShow, *MMView, *MMSetup, *MMHelp;
    QMenu *MMGoToBookMark, *MMSetBookMark, *MMHight;
    QAction* MmFullScreen;
    QToolBar* Mainbar;  // in pnlToolBar
    QWidget *pnlForm, *pnlLeft, *pnlRight, *pnlRightTop, *pnlRightBottom, *pnlDoc;
    QFrame *pnlTreeEx, *pnlCode, *pnlMM;
    QSplitter *splVSplitter, *splHSplitter;
    QTabWidget* pgc;
    QWidget *TabSheet1, *TabSheet2;
    QLabel* img1;
    QToolBar *RzBarRightTop, *RightBottomBar;
    QStatusBar* statBar;
    QLabel *statPanel0, *statPanel1;
};

}  // namespace pinlore
