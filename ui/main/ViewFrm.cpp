#include "ui/main/ViewFrm.h"

#include <QDir>
#include <filesystem>
#include <system_error>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "service/MarkerCommands.h"
#include "service/Reload.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/RecordItem.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/main/EditorPages.h"
#include "ui/main/FileCommands.h"
#include "ui/main/LibraryWatchArea.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/FindPage.h"
#include "ui/main/MarkerCommandLinks.h"
#include "ui/main/MarkerCommandsArea.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/TypeTreeArea.h"
#include "ui/main/WindowState.h"

namespace pinlore {

namespace {

QFrame* Strip(QWidget* parent, const char* name, int height) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFixedHeight(height);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

}  // namespace

TMain::TMain(QWidget* parent) : QMainWindow(parent), ImgListBar(32, {}) {
    setObjectName(QStringLiteral("Main"));
    FormCreate();
}

TMain::~TMain() {
    // Closing and Exit have saved the state already; a window destroyed
    // otherwise saves it here. Nothing may leave a destructor.
    if (StateSaved_) return;
    try {
        SaveWindowState();
    } catch (...) {}
}

// ---------------------------------------------------------------------------
// Start-up

void TMain::FormCreate() {
    // 1. The example folder goes into the library on the first run, before
    //    any tree is filled.
    //    The first run is over once the Example is in: a program folder
    //    without one (yet) keeps the flag for the next start.
    bool exampleImported = false;
    if (std::error_code ec; IsFirstRun() && std::filesystem::is_directory(ExampleDir(), ec)) {
        try {
            ReloadPathQuietly(ExampleDir());
            exampleImported = true;
        } catch (const std::exception& e) {
            // The window still opens; what was stored until then stays.
            UserReport().ShowError(e.what());
        }
    }

    CreateControls();
    CreateActions();
    CreateMenus();
    CreateToolBars();
    // The areas build their widgets into the frame's places.
    EditorPages = new TEditorPages(*this, pnlDoc);
    MarkerList = new TMarkerListArea(this, pnlRightTop);  // browsing areas
    lvPasFiles()->installEventFilter(this);               // its columns are sized when it first shows
    FileTree = new TFileTreeArea(this, TabSheet2);
    TypeTree = new TTypeTreeArea(this, TabSheet1);
    // Tab goes from either tree to the marker list, then to the page.
    setTabOrder(tvDirTree(), tvType());
    setTabOrder(tvType(), lvPasFiles());
    // A node chosen in either tree fills the marker list.
    auto showList = [this](int source, QTreeWidgetItem* node) {
        MarkerList->FillListFromNode(static_cast<TListSource>(source), node);
        ShowMarkerCount();
    };
    connect(FileTree, &TFileTreeArea::fileListRequested, this, [this](const std::string& fileName) {
        MarkerList->FillListFromFile(fileName);
        ShowMarkerCount();
    });
    connect(TypeTree, &TTypeTreeArea::listRequested, this, showList);
    connect(FileTree, &TFileTreeArea::filterChanged, this, [this] {
        MarkerList->DropListOfHiddenFile(*FileTree);
        ShowMarkerCount();
    });
    // --- marker commands area ---
    MarkerCommands = new TMarkerCommandsArea(this);
    MarkerCommands->ConnectActions();
    LinkMarkerCommands(*this);  // its pages, its list rows
    // --- end marker commands area ---

    // 2. - 3.
    SetFormFont(this);
    QFont listFont(QStringLiteral("MS Sans Serif"));
    listFont.setPixelSize(12);
    lvPasFiles()->setFont(listFont);
    SetControlTexts();
    new TFileCommands(this);      // the file and library commands' area
    new TLibraryWatchArea(this);  // the watch of the search paths (after the commands it follows)

    InitWindowState();                     // 4. (5., the highlighter table, came with the actions)
    SetupMarkerListColumns(lvPasFiles());  // 6.
    PrepareTypeTree(tvType());             // 7.
    FillTypeTree(tvType());
    // The file tree reads its top entries now, a folder's when it opens;
    // the folders' reading progress is counted once the event loop runs.
    FileTree->Refill();
    FillTypeCombo(FindPage->CbbCodeTypePath);
    FindPage->LayoutControls();           // 8.
    ApplyWindowState(ReadWindowState());  // 9.
    ShowMarkerCount();                    // 10.
    if (exampleImported) {                // 11.
        tvType()->expandAll();
        ClearFirstRun();
    }
}

void TMain::CreateControls() {
    // Centred on the screen and inside it (a large scale leaves less room
    // than the window's usual size): its title and menu never off the top.
    resize(1000, 700);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        resize(std::min(width(), room.width()), std::min(height(), room.height()));
        move(room.left() + std::max((room.width() - width()) / 2, 0),
             room.top() + std::max((room.height() - height()) / 2, 0));
    }

    pnlForm = new QWidget(this);
    pnlForm->setObjectName(QStringLiteral("pnlForm"));
    setCentralWidget(pnlForm);
    auto* formLayout = new QHBoxLayout(pnlForm);
    formLayout->setContentsMargins(0, 0, 0, 0);
    splVSplitter = new QSplitter(Qt::Horizontal, pnlForm);
    splVSplitter->setObjectName(QStringLiteral("splV"));
    splVSplitter->setHandleWidth(2);
    splVSplitter->setOpaqueResize(false);  // drawn as a line while dragging
    splVSplitter->setChildrenCollapsible(false);
    formLayout->addWidget(splVSplitter);

    // Left: the strip and the page control with the trees and the search.
    pnlLeft = new QWidget(splVSplitter);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    pnlTreeEx = Strip(pnlLeft, "pnlTreeEx", 3);
    left->addWidget(pnlTreeEx);
    pgc = new QTabWidget(pnlLeft);
    pgc->setObjectName(QStringLiteral("pgc"));
    pgc->setDocumentMode(true);
    pgc->tabBar()->setExpanding(false);
    left->addWidget(pgc);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* l1 = new QVBoxLayout(TabSheet1);
    l1->setContentsMargins(0, 0, 0, 0);
    img1 = new QLabel(TabSheet1);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(IconPixmap(QStringLiteral("active_line"), 16));
    img1->hide();

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(0, 0, 0, 0);

    FindPage = new TFindPage;

    pgc->addTab(TabSheet1, QString());
    pgc->addTab(TabSheet2, QString());
    pgc->addTab(FindPage, QString());
    connect(pgc, &QTabWidget::currentChanged, this, &TMain::pgcChange);

    // Right: the marker list above the editor pages.
    pnlRight = new QWidget(splVSplitter);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    splHSplitter = new QSplitter(Qt::Vertical, pnlRight);
    splHSplitter->setObjectName(QStringLiteral("splH"));
    splHSplitter->setHandleWidth(5);
    splHSplitter->setOpaqueResize(true);
    splHSplitter->setChildrenCollapsible(false);
    right->addWidget(splHSplitter);

    pnlRightTop = new QWidget(splHSplitter);
    pnlRightTop->setObjectName(QStringLiteral("pnlRightTop"));
    auto* top = new QVBoxLayout(pnlRightTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    pnlCode = Strip(pnlRightTop, "pnlCode", 3);
    top->addWidget(pnlCode);
    RzBarRightTop = new QToolBar(pnlRightTop);
    RzBarRightTop->setObjectName(QStringLiteral("RzBarRightTop"));
    top->addWidget(RzBarRightTop);
    // The marker list comes below the bar (TMarkerListArea).

    pnlRightBottom = new QWidget(splHSplitter);
    pnlRightBottom->setObjectName(QStringLiteral("pnlRightBottom"));
    auto* bottom = new QVBoxLayout(pnlRightBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    RightBottomBar = new QToolBar(pnlRightBottom);
    RightBottomBar->setObjectName(QStringLiteral("RightBottomBar"));
    bottom->addWidget(RightBottomBar);
    pnlMM = Strip(pnlRightBottom, "pnlMM", 3);
    bottom->addWidget(pnlMM);
    pnlDoc = new QWidget(pnlRightBottom);
    pnlDoc->setObjectName(QStringLiteral("pnlDoc"));
    auto* doc = new QVBoxLayout(pnlDoc);
    doc->setContentsMargins(0, 0, 0, 0);
    // The editor pages fill pnlDoc (TEditorPages).
    bottom->addWidget(pnlDoc, 1);

    splVSplitter->setStretchFactor(0, 0);
    splVSplitter->setStretchFactor(1, 1);
    splVSplitter->setSizes({211, 789});
    splHSplitter->setStretchFactor(0, 1);
    splHSplitter->setStretchFactor(1, 1);

    statBar = new QStatusBar(this);
    statBar->setObjectName(QStringLiteral("statBar"));
    setStatusBar(statBar);
    // The two panels and, after them, the hints of the control under the
    // mouse. A status bar hides its ordinary widgets while it shows a message
    // (every hint is one): the panels sit in a permanent part, and the
    // messages are shown in the hint area beside them.
    auto* panels = new QWidget(statBar);
    panels->setObjectName(QStringLiteral("statPanels"));
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    statPanel0 = new QLabel(panels);
    statPanel0->setObjectName(QStringLiteral("statPanel0"));
    statPanel0->setMinimumWidth(100);
    statPanel0->setAlignment(Qt::AlignCenter);
    statPanel1 = new QLabel(panels);
    statPanel1->setObjectName(QStringLiteral("statPanel1"));
    // The file's whole path where the bar has room (its tool tip always).
    statPanel1->setMinimumWidth(250);
    statPanel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* hint = new QLabel(panels);
    hint->setObjectName(QStringLiteral("statHint"));
    hint->setMinimumWidth(0);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(statPanel0);
    row->addWidget(statPanel1);
    row->addWidget(hint, 1);
    statBar->addPermanentWidget(panels, 1);
    connect(statBar, &QStatusBar::messageChanged, hint, &QLabel::setText);
}

namespace {

// The window's actions: object name, icon, caption, hint (tool tip and
// status bar text) and shortcut. Areas look their actions up by name and
// connect their own handlers.
struct TActionRow {
    const char* Name;
    const char* Icon;  // null: none
    const char* Caption;
    const char* Hint;      // null: empty
    const char* Shortcut;  // null: none
};

constexpr TActionRow kActionTable[] = {
    {"actOpenSourceFile", "add_files", "Add &Files...", "Select Some files For Import Markers", "CTRL+O"},
    {"actLoadDirectory", "add_dir", "Add &Directory...", "Select A Directory For Import Markers", "CTRL+L"},
    {"actExit", "exit", "&Exit", "Exit", nullptr},
    {"aSynUndo1", nullptr, "&Undo", "Undo", "CTRL+Z"},
    {"aSynRedo1", nullptr, "&Redo", "Redo", "CTRL+Y"},
    {"aSynCut1", nullptr, "&Cut", "Cut to clipboard", "CTRL+X"},
    {"SynCopy", nullptr, "&Copy", nullptr, "CTRL+C"},
    {"aSynPaste1", nullptr, "&Paste", "Paste from clipboard", "CTRL+V"},
    {"aSynDeleteNextchar1", nullptr, "&Delete", "Delete", nullptr},
    {"aSynSelectAll1", nullptr, "&Select All", "Select All", "CTRL+A"},
    {"actFindText", "search", "&Find...", "Find", "CTRL+F"},
    {"actFindNext", nullptr, "Find Ne&xt", "Find Next", "F3"},
    {"actReplaceText", nullptr, "Re&place...", "Replace Text", "CTRL+R"},
    {"actReplaceNext", nullptr, "Replace &Next", "Replace Next Text", "F4"},
    {"actCloseCurrentPage", nullptr, "Close Current Page", nullptr, "CTRL+W"},
    {"actCloseAllPages", nullptr, "Close All Pages", nullptr, nullptr},
    {"actCloseOtherPages", nullptr, "Close All Pages but current", nullptr, nullptr},
    {"ActSaveFile", "save", "&Save", "Save the file", "CTRL+S"},
    {"ActSaveAllFiles", "save_all", "Save A&ll", "Save all files", "CTRL+SHIFT+S"},
    {"actAddCodeInfoToFile", "new_marker", "&New Marker...", "Create a marker on current line", "CTRL+ENTER"},
    {"actAddToBookMarkList", "add_favourite", "Add to Favorites", "Add the marker to Favorites", nullptr},
    {"actLvCodeInfoDelete", "remove", "&Remove", "Remove the markers", nullptr},
    {"actLvCodeInfoRename", "rename", "&Rename", "Rename the marker", nullptr},
    {"actLvCodeInfoProperties", "properties", "&Properties...", "View Marker's Info", nullptr},
    {"ActClearAllCodeInfo", nullptr, "Remove All Markers(&A)", "Remove all markers of the file", nullptr},
    {"actInsertReadHead", "read_marker", "Set Read Marker", "Set Read Marker", nullptr},
    {"actShowBookMarkList", "favourites", "Favorites...", "Open Favorites", "CTRL+SHIFT+F"},
    {"actBrowseCodeOfFile", "file_markers", "List the Markers in current file...", "List markers the file has",
     "CTRL+D"},
    {"actSearchCodeInfo", "search", "Find Markers", "List markers by the key", "CTRL+J"},
    {"actSearchCodeInfoInList", "search_in_list", "Find Markers In List", "List markers by the key in Markers List",
     "CTRL+SHIFT+J"},
    {"actAddType", "type_new", "&New Type...", "Add a new type of markers", nullptr},
    {"actRename", "type_rename", "&Rename", "Rename", nullptr},
    {"actDeleteType", "type_remove", "Re&move", "Remove", nullptr},
    {"ActShowAllFiles", nullptr, "Show &All Files", "Show all files", nullptr},
    {"ActOnlyShowReadedFiles", nullptr, "Only Files &Readed", "Only show the files readed", nullptr},
    {"ActOnlyShowNotReadedFiles", nullptr, "Only Files &Not Readed", "Only show the files not readed", nullptr},
    {"ActCopyPathToClip", nullptr, "&Copy path to clipboard", "Copy the file's path to clipboard", nullptr},
    {"ActBrowseDir", nullptr, "&Browse the Directory", "Browse the Directory", nullptr},
    {"ActExcuteFile", nullptr, "&Execute File", "Execute file by default", nullptr},
    {"actCopyFilePathToClipBoard", "copy_path", "Copy Path to Clipboard", "Copy the path of current file to clipboard",
     "CTRL+SHIFT+C"},
    {"actBrowseFilePath", "browse_dir", "Browse the Directory", "Browse the directory where current file in", "CTRL+B"},
    {"actExcuteCurrentFile", "execute", "&Execute File", "Execute Current File by default", "CTRL+E"},
    {"actFullScreen", "full_screen", "Full Screen", "Full Screen", "CTRL+M"},
    {"actSearchSetup", nullptr, "Regulate Path...", "Scan History List", nullptr},
    {"actClearAll", nullptr, "Empty Marker Library", "Empty the database", nullptr},
    {"actReLoadAllDir", "reload_all", "Reload All Path", "Reload all directory", nullptr},
    {"actSystemSetup", nullptr, "Options...", "Setup others", nullptr},
    {"actHelp", "help", "Help", "Questions And Answers", "F1"},
    {"actHomePage", nullptr, "&HomePage", "Go to the HomePage", nullptr},
};

// The highlighter choices in the order their indexes are saved: the fifteen
// highlighters, then Automatic (each page by its file's extension).
constexpr const char* kHighlighterActions[] = {
    "actNoneHighter",  "actAsmHighter",     "actCShapeHighter",  "actCPlusHighter",
    "actCobolHighter", "actDelphiHighter",  "actFortranHighter", "actHTMLHighter",
    "actJavaHighter",  "actJScriptHighter", "actPHPHighter",     "actPythonHighter",
    "actRubyHighter",  "actVBHighter",      "actVBScript",       "actAutoHighter"};

}  // namespace

QAction* TMain::NewAction(const char* name, const char* icon) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    if (icon) a->setIcon(AppIcon(QString::fromLatin1(icon)));
    Actions_.emplace(name, a);
    return a;
}

QMenu* TMain::Menu(std::string_view name) const {
    for (QMenu* m :
         {MMFile, MMEdit, MMMarkers, MmShow, MMView, MMSetup, MMHelp, MMGoToBookMark, MMSetBookMark, MMHight})
        if (m->objectName() == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) return m;
    qFatal("The window has no menu named %.*s", int(name.size()), name.data());
}

void TMain::ShowTreePage(int index) { pgc->setCurrentIndex(index); }

void TMain::ShowFilePanel(const QString& text) {
    statPanel1->setText(text);
    statPanel1->setToolTip(text);
}

QPixmap TMain::ActiveLineGlyph() const { return img1->pixmap(); }

QAction* TMain::Action(std::string_view name) const {
    const auto found = Actions_.find(name);
    if (found == Actions_.end()) qFatal("The window has no action named %.*s", int(name.size()), name.data());
    return found->second;
}

void TMain::CreateActions() {
    for (const TActionRow& row : kActionTable) {
        QAction* a = NewAction(row.Name, row.Icon);
        a->setText(QString::fromUtf8(row.Caption));
        const QString hint = row.Hint ? QString::fromUtf8(row.Hint) : QString();
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (row.Shortcut) a->setShortcuts(TextToShortCuts(QString::fromLatin1(row.Shortcut)));
    }
    Action("actFullScreen")->setCheckable(true);

    HighlighterGroup = new QActionGroup(this);
    HighlighterGroup->setExclusive(true);
    for (std::size_t i = 0; i < std::size(kHighlighterActions); ++i) {
        QAction* a = NewAction(kHighlighterActions[i]);
        a->setText(QString::fromLatin1(HighlighterCaption(static_cast<int>(i))));
        a->setCheckable(true);
        HighlighterGroup->addAction(a);
        HighlighterTable[i] = a;
    }

    for (int i = 0; i < 10; ++i) {
        SynSBM[i] = NewAction(qPrintable(QStringLiteral("SynSBM%1").arg(i)));
        SynGBM[i] = NewAction(qPrintable(QStringLiteral("SynGBM%1").arg(i)));
        SynSBM[i]->setText(QStringLiteral("%1:BookMark").arg(i));
        SynGBM[i]->setText(QStringLiteral("%1:BookMark").arg(i));
    }

    connect(Action("actFullScreen"), &QAction::triggered, this, &TMain::actFullScreenExecute);
    connect(Action("actExit"), &QAction::triggered, this, &TMain::actExitExecute);
}

void TMain::CreateMenus() {
    Mnu = new QMenuBar(this);
    Mnu->setObjectName(QStringLiteral("Mnu"));
    setMenuBar(Mnu);
    auto menu = [this](const char* name) {
        QMenu* m = Mnu->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto subMenu = [](QMenu* parent, const char* name) {
        QMenu* m = parent->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Actions by name; "-" is a separator.
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (std::string_view(name) == "-")
                m->addSeparator();
            else
                m->addAction(Action(name));
        }
    };
    MMFile = menu("MMFile");
    add(MMFile, {"actOpenSourceFile", "actLoadDirectory", "-", "ActSaveFile", "ActSaveAllFiles", "-", "actExit"});

    MMEdit = menu("MMEdit");
    add(MMEdit, {"aSynUndo1", "aSynRedo1", "-", "aSynCut1", "SynCopy", "aSynPaste1", "aSynDeleteNextchar1",
                 "aSynSelectAll1", "-", "actFindText", "actFindNext", "actReplaceText", "actReplaceNext", "-"});
    MMGoToBookMark = subMenu(MMEdit, "MMGoToBookMark");
    for (QAction* a : SynGBM) MMGoToBookMark->addAction(a);
    MMSetBookMark = subMenu(MMEdit, "MMSetBookMark");
    for (QAction* a : SynSBM) MMSetBookMark->addAction(a);
    add(MMEdit, {"actInsertReadHead", "actCopyFilePathToClipBoard", "actBrowseFilePath", "actExcuteCurrentFile"});

    MMMarkers = menu("MMMarkers");
    add(MMMarkers, {"actAddCodeInfoToFile", "actAddToBookMarkList", "actLvCodeInfoDelete", "actLvCodeInfoRename", "-",
                    "actLvCodeInfoProperties", "-", "actSearchCodeInfo", "actSearchCodeInfoInList"});

    MmShow = menu("MmShow");
    add(MmShow, {"actFullScreen"});
    MmFullScreen = Action("actFullScreen");
    // A menu draws an item's icon in place of its check mark: this item shows
    // the check mark (the tool buttons keep the icon).
    MmFullScreen->setIconVisibleInMenu(false);

    MMView = menu("MMView");
    add(MMView, {"actShowBookMarkList", "actBrowseCodeOfFile"});

    MMSetup = menu("MMSetup");
    MMHight = subMenu(MMSetup, "MMHight");
    MMHight->addActions(HighlighterGroup->actions());
    add(MMSetup, {"actSearchSetup", "-", "actClearAll", "actReLoadAllDir", "-", "actSystemSetup"});

    MMHelp = menu("MMHelp");
    add(MMHelp, {"actHelp", "actHomePage"});
}

void TMain::CreateToolBars() {
    const QList<std::pair<const char*, const char*>> main = {{"RTBtnLoadFile", "actOpenSourceFile"},
                                                             {"RTBtnLoadDir", "actLoadDirectory"},
                                                             {"RzToolButton11", "actReLoadAllDir"},
                                                             {"|", nullptr},
                                                             {"RTBtnShowBookMark", "actShowBookMarkList"},
                                                             {"RTBtnShowCodeList", "actBrowseCodeOfFile"},
                                                             {"|", nullptr},
                                                             {"RTBtnFindText", "actFullScreen"},
                                                             {"|", nullptr},
                                                             {"RzToolButton2", "actHelp"},
                                                             {"RzToolButton1", "actExit"}};
    const QList<std::pair<const char*, const char*>> list = {{"RTBtnRename", "actLvCodeInfoRename"},
                                                             {"RzToolButton3", "actAddToBookMarkList"},
                                                             {"RzToolButton4", "actLvCodeInfoDelete"},
                                                             {"RzToolButton5", "actLvCodeInfoProperties"},
                                                             {"|", nullptr},
                                                             {"RzToolButton6", "actSearchCodeInfo"},
                                                             {"RzToolButton7", "actSearchCodeInfoInList"},
                                                             {"|", nullptr}};
    const QList<std::pair<const char*, const char*>> editor = {{"RTBtnAddCode", "actAddCodeInfoToFile"},
                                                               {"RTBtnReaded", "actInsertReadHead"},
                                                               {"BtnSavefile", "ActSaveFile"},
                                                               {"BtnSaveAllFiles", "ActSaveAllFiles"},
                                                               {"|", nullptr},
                                                               {"RTBtnShowBookMarkList", "actShowBookMarkList"},
                                                               {"RTBtnShowCodeList1", "actBrowseCodeOfFile"},
                                                               {"|", nullptr},
                                                               {"RzToolButton8", "actCopyFilePathToClipBoard"},
                                                               {"RzToolButton9", "actBrowseFilePath"},
                                                               {"RzToolButton10", "actExcuteCurrentFile"},
                                                               {"|", nullptr},
                                                               {"RTBtnShowMode", "actFullScreen"}};

    Mainbar = new QToolBar(this);
    Mainbar->setObjectName(QStringLiteral("Mainbar"));
    Mainbar->setMovable(false);
    Mainbar->setFloatable(false);
    Mainbar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, Mainbar);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto fill = [this](QToolBar* bar, const QList<std::pair<const char*, const char*>>& buttons) {
        bar->setIconSize(QSize(32, 32));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const auto& [name, actionName] : buttons) {
            if (!actionName) {
                bar->addSeparator();
                continue;
            }
            QAction* action = Action(actionName);
            auto* button = new QToolButton(bar);
            button->setObjectName(QString::fromLatin1(name));
            button->setFixedSize(40, 40);
            button->setIconSize(QSize(32, 32));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);  // as in other desktop programs: Tab skips tool buttons
            if (QByteArray(name) == "RTBtnFindText") {
                // Runs the full screen command but does not show its state:
                // only the editor bar's button stays down in full screen mode.
                button->setIcon(action->icon());
                QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
                auto follow = [button, action] {
                    button->setToolTip(action->toolTip());
                    button->setStatusTip(action->statusTip());
                    button->setEnabled(action->isEnabled());
                };
                follow();
                QObject::connect(action, &QAction::changed, button, follow);
            } else {
                button->setDefaultAction(action);
            }
            bar->addWidget(button);
        }
    };
    fill(Mainbar, main);
    fill(RzBarRightTop, list);
    fill(RightBottomBar, editor);
}

// (None before its area is built.)
QTreeWidget* TMain::tvType() const { return TypeTree ? TypeTree->Tree() : nullptr; }
QTreeView* TMain::tvDirTree() const { return FileTree ? FileTree->Tree() : nullptr; }
TMarkerListView* TMain::lvPasFiles() const { return MarkerList ? MarkerList->View() : nullptr; }
QTabWidget* TMain::pgcDoc() const { return EditorPages ? EditorPages->Tabs() : nullptr; }

QWidget* TMain::splV() const { return splVSplitter->handle(1); }
QWidget* TMain::splH() const { return splHSplitter->handle(1); }
QWidget* TMain::pnlToolBar() const { return Mainbar; }

QToolButton* TMain::ToolButton(const char* name) const { return findChild<QToolButton*>(QString::fromLatin1(name)); }

// ---------------------------------------------------------------------------
// Texts

void TMain::SetControlTexts() {
    setWindowTitle(QStringLiteral("Pinlore"));
    setWindowIcon(ProgramIcon());
    pgc->setTabText(0, QStringLiteral("Type"));
    pgc->setTabText(1, QStringLiteral("Dir"));
    pgc->setTabText(2, QStringLiteral("Find"));
    MMFile->setTitle(QStringLiteral("&File"));
    MMEdit->setTitle(QStringLiteral("&Edit"));
    MMMarkers->setTitle(QStringLiteral("&Marker"));
    MmShow->setTitle(QStringLiteral("&View"));
    MMView->setTitle(QStringLiteral("&List"));
    MMSetup->setTitle(QStringLiteral("&Tool"));
    MMHelp->setTitle(QStringLiteral("&Help"));
    MMSetBookMark->setTitle(QStringLiteral("Toggle Bookmarks"));
    MMGoToBookMark->setTitle(QStringLiteral("Goto Bookmarks"));
    MMHight->setTitle(QStringLiteral("Highlighter"));
}

// ---------------------------------------------------------------------------
// State

void TMain::InitWindowState() {
    FileTreeFilter = 0;
    // The current highlighter is the Pascal one until the saved choice is
    // applied.
    EditorPages->SetHighlighter(kPascalSlot);
    // The marker list's height follows the left panel's once the window is
    // shown and its panels have their real sizes (showEvent).
}

void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (Shown_) return;
    Shown_ = true;
    if (!ApplySavedSplitters()) {
        const int h = pnlLeft->height() / 2;
        splHSplitter->setSizes({h, std::max(splHSplitter->height() - h - splHSplitter->handleWidth(), 0)});
    }
    if (lvPasFiles()->isVisible()) SizeMarkerListColumns();
}

// The marker list's columns share its real width: two fifths for the titles,
// room for the line numbers, the rest for the paths, so that all show
// without scrolling. A list hidden at start (full screen) gets them when it
// first shows.
void TMain::SizeMarkerListColumns() {
    ListColumnsSized_ = true;
    TMarkerListView* list = lvPasFiles();
    if (list->Model()->columnCount() < 3) return;
    const int width = list->viewport()->width();
    const int titles = width * 2 / 5;
    const int lines = list->fontMetrics().horizontalAdvance(QStringLiteral("Line 0000000"));
    list->setColumnWidth(0, titles);
    list->setColumnWidth(1, std::max(width - titles - lines, 0));
    list->setColumnWidth(2, lines);
    list->FitColumns();
}

void TMain::CheckHighlighter(int index) {
    if (index < 0 || index >= static_cast<int>(HighlighterTable.size())) index = 0;
    QAction* a = HighlighterTable[static_cast<std::size_t>(index)];
    if (!a) return;
    a->setChecked(true);
    a->trigger();  // a checked action in an exclusive group stays checked
}

int TMain::CheckedHighlighterIndex() const {
    for (std::size_t i = 0; i < HighlighterTable.size(); ++i)
        if (HighlighterTable[i] && HighlighterTable[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

std::string DefaultOpenFilePath() { return QDir::homePath().toStdString(); }

void TMain::ApplyWindowState(const TLastSetup& s) {
    EditorPages->LoadEditorSettings();  // 1. [Setup Editor]
    FullScreen = s.FullScreen;          // 2.
    ApplyFullScreen(FullScreen);
    ShowFullScreenState();
    // The highlighter is chosen before the last file opens (11. below):
    // set on the page once its text is in, it would style the whole text.
    CheckHighlighter(s.LastHighterIndex);
    ReopenPages(s);                                                                     // 3.
    FindPage->CbbCodeTypePath->SetText(QString::fromStdString(s.LastCppCodeTypeText));  // 4.
    SelectNodeByPath(tvType(), QString::fromStdString(s.LastTypePath), false);          // 5.
    SelectNodeByPath(tvDirTree(), QString::fromStdString(s.LastFileName), false, kFilePathRules);
    FindPage->edtSearchKey->setText(QString::fromStdString(s.LastSearchKey));  // 6.
    RestoreMarkerList(s.LastListPageIndex, s.LastListStrTitle);                // 7.
    pgc->setCurrentIndex(StateIndexInRange(s.LastPageIndex, 2));               // 8.
    UpdatePageState();                                                         // 9.
    OpenFilePath = s.OpenFilePath;                                             // 10.
    // 11. (the highlighter: chosen before 3.)
    SavedGeometry_ = s.Geometry;
    HasGeometry_ =
        !s.Geometry.empty() && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(s.Geometry)));
    SavedSplitV_ = s.SplitV;
    SavedSplitH_ = s.SplitH;
}

// ---------------------------------------------------------------------------
// Frame

void TMain::ApplyFullScreen(bool on) {
    for (QWidget* w : {pnlToolBar(), splV(), pnlLeft, splH(), pnlRightTop}) w->setVisible(!on);
}

void TMain::ShowFullScreenState() {
    MmFullScreen->setChecked(FullScreen);
    if (QToolButton* b = ToolButton("RTBtnShowMode")) b->setChecked(FullScreen);
}

void TMain::actFullScreenExecute() {
    FullScreen = !FullScreen;
    ApplyFullScreen(FullScreen);
    ShowFullScreenState();
}

void TMain::actExitExecute() {
    // The window's close: the save question for modified pages, then the
    // window state. Cancel there keeps the program running, edits and all.
    if (close()) QCoreApplication::exit(0);
}

void TMain::ShowMarkerCount() {
    // A list found by a type says so: a count of 0 is then the type's.
    QString text = QStringLiteral("[Count]%1").arg(lvPasFiles()->RowCount());
    if (!MarkerList->TypeFilter().isEmpty()) text += QStringLiteral("  [Type]") + MarkerList->TypeFilter();
    statPanel0->setText(text);
    statPanel0->setToolTip(text);
}

void TMain::TypeRenamed(const std::string& oldTypePath, const std::string& newTypePath) {
    TTreeComboBox* types = FindPage->CbbCodeTypePath;
    const QString filter =
        QString::fromStdString(RenamedTypePath(types->Text().toStdString(), oldTypePath, newTypePath));
    FillTypeCombo(types);
    types->SetText(filter);
    MarkerList->TypeRenamed(oldTypePath, newTypePath);
}

QString TMain::StatusPanelText(int panel) const { return panel == 0 ? statPanel0->text() : statPanel1->text(); }

void TMain::pgcChange(int index) {
    if (index == 2)
        FindPage->edtSearchKey->setFocus();
    else
        lvPasFiles()->setFocus();
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && Shown_ && !ListColumnsSized_ && watched == lvPasFiles()) {
        // The panels around it are laid out again after it shows: size the
        // columns once they have their widths.
        ListColumnsSized_ = true;
        QTimer::singleShot(0, this, [this] { SizeMarkerListColumns(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::closeEvent(QCloseEvent* event) {
    PagesAtClose_.emplace();
    TakePages(*PagesAtClose_);
    if (!ClosePages()) {
        PagesAtClose_.reset();
        event->ignore();
        return;
    }
    SaveWindowState();
    StateSaved_ = true;
    event->accept();
}

// ---------------------------------------------------------------------------
// Editor pages and marker list: not yet part of the window.

}  // namespace pinlore
