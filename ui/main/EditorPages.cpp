/*
 * Manages the main window's tabbed editor pages: opening files into pages, saving, closing,
 * reloading, and noticing when a page's file changes on disk. Each tab holds a plain page widget
 * whose direct child TSynEditor carries the file name, a canonical path property, the file version
 * last read or written, and any read-only notice. EditorOfPage finds that editor, and most methods
 * work by page index. SaveEditor passes the expected version to SavePageFile and asks before it
 * overwrites a file another program changed. Closing and reloading passes share one answer code,
 * so All and AllNot cover the rest of the pass. The Checking_ and Closing_ flags keep the disk
 * check quiet during questions and closes.
 */
#include "ui/main/EditorPages.h"

#include <QLayout>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "base/EditedText.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "base/IniFile.h"
#include "service/MarkerLocator.h"
#include "service/PageFile.h"
#include "service/uPublicUnit.h"
#include "ui/dialogs/SaveFileFrm.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/TextFind.h"
#include "ui/main/ViewFrm.h"
#include "ui/widgets/MarkerListModel.h"

namespace pinlore {

namespace {
constexpr const char* kCanonical = "canonicalName";
constexpr const char* kNotice = "readOnlyNotice";
constexpr const char* kVanished = "fileVanished";  // the page was told its file is gone

// weakly_canonical resolves the part of the path that exists and keeps the rest as written. On an
// error the name is returned unchanged, so the comparison falls back to the spelling.
std::string CanonicalName(const std::string& fileName) {
    std::error_code ec;
    const auto path = std::filesystem::weakly_canonical(std::filesystem::path(fileName), ec);
    return ec ? fileName : path.string();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

void ShowFileError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pinlore"), Q(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// Yes/No/Cancel with No as the default button.
QMessageBox::StandardButton AskYesNoCancel(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Information"), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    const int answer = box.exec();
    // Any result other than Yes or No, such as closing the box, becomes Cancel, so the callers'
    // default branch treats it as a refusal.
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? static_cast<QMessageBox::StandardButton>(answer)
                                                                   : QMessageBox::Cancel;
}

QString ModifiedQuestion(const TSynEditor* editor) {
    return QStringLiteral("The file ") + Q(editor->DocumentName) + QStringLiteral(" is modified.Save it?");
}

// The keys of the window's commands (the bookmark keys are the editor's own).
QList<QKeySequence> WindowKeys(const QObject& window) {
    // The shortcuts of every window action whose scope is wider than its own widget. The bookmark
    // actions are set to WidgetShortcut in ConnectActions, so they are left out. The result is
    // handed to each editor through LeaveKeys.
    QList<QKeySequence> keys;
    for (const QAction* action : window.findChildren<QAction*>())
        if (action->shortcutContext() != Qt::WidgetShortcut) keys += action->shortcuts();
    return keys;
}

// A pass that has not asked yet.
constexpr unsigned char kNotAsked = 0xFF;

// The five texts follow the order Yes, No, All, AllNot, Cancel of AskSaveModified's parameters.
unsigned char AskPageSave(const TSynEditor* editor, const QString& caption) {
    return AskSaveModified(QStringLiteral("%1 is Modified.Save it?").arg(Q(editor->DocumentName)), caption,
                           QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&All"),
                           QStringLiteral("AllNo&t"), QStringLiteral("&Cancel"));
}
}  // namespace

// Main is the QObject parent, so the page manager lives as long as the main window; the tab widget
// goes into the given place's layout.
TEditorPages::TEditorPages(TMain& main, QWidget* place) : QObject(&main), Main_(main), Pages_(new QTabWidget(place)) {
    setObjectName(QStringLiteral("EditorPages"));
    Pages_->setObjectName(QStringLiteral("pgcDoc"));
    Pages_->setDocumentMode(true);
    place->layout()->addWidget(Pages_);
    // The filter on the tab bar handles a double click to close a tab and a right press to open
    // the page menu; see eventFilter.
    Pages_->tabBar()->installEventFilter(this);
    // Each tab closes by its own button (asking first when modified).
    Pages_->setTabsClosable(true);
    connect(Pages_, &QTabWidget::tabCloseRequested, this, [this](int index) { AskClosePage(index); });
    connect(Pages_, &QTabWidget::currentChanged, this, [this](int index) {
        UpdatePageState();  // pgcDocChange
        // The newly active page is checked against its file each time the tab changes.
        CheckDiskChange(index);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Coming back to the application rechecks the active page. An index of -1 with no pages is
        // harmless, because EditorOfPage gives nullptr.
        if (state == Qt::ApplicationActive) CheckDiskChange(ActivePageIndex());
    });
    BuildMenus();
    ConnectActions();
    // Both groups start disabled because there are no pages yet; opening a page enables them
    // through UpdatePageState.
    EnableSaveActions(false);
    EnableFileActions(false);
}

void TEditorPages::BuildMenus() {
    TMain& m = Main_;
    // pmFileCtrl becomes every editor's context menu in OpenFileInPage, and pmPageControl is the
    // tab's right-click menu.
    pmFileCtrl = new QMenu(&m);
    pmFileCtrl->setObjectName(QStringLiteral("pmFileCtrl"));
    pmFileCtrl->addActions({m.Action("actAddCodeInfoToFile"), m.Action("actInsertReadHead")});
    pmFileCtrl->addSeparator();
    pmFileCtrl->addActions({m.Action("aSynCut1"), m.Action("SynCopy"), m.Action("aSynPaste1")});
    pmFileCtrl->addSeparator();
    pmFileCtrl->addActions({m.Action("actShowBookMarkList"), m.Action("actBrowseCodeOfFile")});
    pmFileCtrl->addSeparator();
    pmFileCtrl->addAction(m.Action("ActClearAllCodeInfo"));
    pmFileCtrl->addSeparator();
    QMenu* go = pmFileCtrl->addMenu(QStringLiteral("Goto Bookmarks"));
    go->setObjectName(QStringLiteral("pmGotoBookmarks"));
    for (QAction* a : m.SynGBM) go->addAction(a);
    QMenu* toggle = pmFileCtrl->addMenu(QStringLiteral("Toggle Bookmarks"));
    toggle->setObjectName(QStringLiteral("pmToggleBookmarks"));
    for (QAction* a : m.SynSBM) toggle->addAction(a);
    pmFileCtrl->addSeparator();
    pmFileCtrl->addActions(
        {m.Action("actCopyFilePathToClipBoard"), m.Action("actBrowseFilePath"), m.Action("actExcuteCurrentFile")});

    pmPageControl = new QMenu(&m);
    pmPageControl->setObjectName(QStringLiteral("pmPageControl"));
    pmPageControl->addActions(
        {m.Action("actCloseCurrentPage"), m.Action("actCloseAllPages"), m.Action("actCloseOtherPages")});
}

void TEditorPages::ConnectActions() {
    TMain& m = Main_;
    // The page is modified as its text changes (the editor tells).
    struct Edit {
        // A null run marks actions without a matching QsciScintilla call; the handler picks their
        // work by the action itself.
        QAction* action;
        void (QsciScintilla::*run)();
    };
    const Edit edits[] = {
        {m.Action("aSynUndo1"), &QsciScintilla::undo}, {m.Action("aSynRedo1"), &QsciScintilla::redo},
        {m.Action("aSynCut1"), &QsciScintilla::cut},   {m.Action("aSynPaste1"), &QsciScintilla::paste},
        {m.Action("aSynDeleteNextchar1"), nullptr},    {m.Action("SynCopy"), &QsciScintilla::copy},
        {m.Action("aSynSelectAll1"), nullptr}};
    for (const Edit& e : edits) {
        // Their keys act while the focus is in the pages (Ctrl+A in a tree
        // does not select the page's text); the menus run them any time.
        Pages_->addAction(e.action);
        e.action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The entry is captured by value, so each handler keeps its own action and member pointer.
        connect(e.action, &QAction::triggered, this, [this, e] {
            TSynEditor* editor = ActiveEditor();
            if (!editor) return;
            if (e.run)
                (editor->*e.run)();
            else if (e.action == Main_.Action("aSynSelectAll1"))
                editor->selectAll(true);
            else
                editor->SendScintilla(QsciScintillaBase::SCI_CLEAR);
        });
    }
    // There are ten bookmark slots. For example, i = 3 gives Ctrl+Shift+3 to toggle bookmark 3 and
    // Ctrl+3 to go to it.
    for (int i = 0; i < 10; ++i) {
        QAction* toggle = m.SynSBM[static_cast<std::size_t>(i)];
        QAction* go = m.SynGBM[static_cast<std::size_t>(i)];
        connect(toggle, &QAction::triggered, this, [this, i] {
            if (TSynEditor* e = ActiveEditor()) e->ToggleBookmark(i);
        });
        connect(go, &QAction::triggered, this, [this, i] {
            if (TSynEditor* e = ActiveEditor()) e->GotoBookmark(i);
        });
        // The editor takes these keys itself, whatever the layout gives for
        // them; the menus show them only, so they act where the caret is.
        toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + i)));
        go->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + i)));
        for (QAction* a : {toggle, go}) a->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(m.Action("ActSaveFile"), &QAction::triggered, this, [this] { SavePage(ActivePageIndex()); });
    connect(m.Action("ActSaveAllFiles"), &QAction::triggered, this, [this] {
        SaveAllPages();
        // Save All stays enabled only when a page is still modified, which happens when one of its
        // saves failed.
        EnableSaveActions(AnyPageModified());
    });
    // Its key (Ctrl+W) works anywhere in the window, not only in the tab's menu.
    m.addAction(m.Action("actCloseCurrentPage"));
    connect(m.Action("actCloseCurrentPage"), &QAction::triggered, this, [this] { AskClosePage(ActivePageIndex()); });
    connect(m.Action("actCloseAllPages"), &QAction::triggered, this, [this] { ClosePages(true); });
    connect(m.Action("actCloseOtherPages"), &QAction::triggered, this, [this] { ClosePages(false); });

    connect(m.Action("actFindText"), &QAction::triggered, this, [this] { Find(ActiveEditor(), FindText); });
    connect(m.Action("actFindNext"), &QAction::triggered, this, [this] { FindNext(ActiveEditor(), FindText); });
    connect(m.Action("actReplaceText"), &QAction::triggered, this,
            [this] { Replace(ActiveEditor(), ReplaceFindText, ReplaceWithText); });
    connect(m.Action("actReplaceNext"), &QAction::triggered, this,
            [this] { ReplaceNext(ActiveEditor(), ReplaceFindText, ReplaceWithText); });

    // The position in this table is the choice number that SetHighlighter and HighlighterSlotFor
    // take, so the order must match theirs.
    const QAction* table[kHighlighterChoices] = {
        m.Action("actNoneHighter"),    m.Action("actAsmHighter"),   m.Action("actCShapeHighter"),
        m.Action("actCPlusHighter"),   m.Action("actCobolHighter"), m.Action("actDelphiHighter"),
        m.Action("actFortranHighter"), m.Action("actHTMLHighter"),  m.Action("actJavaHighter"),
        m.Action("actJScriptHighter"), m.Action("actPHPHighter"),   m.Action("actPythonHighter"),
        m.Action("actRubyHighter"),    m.Action("actVBHighter"),    m.Action("actVBScript"),
        m.Action("actAutoHighter")};
    for (int choice = 0; choice < kHighlighterChoices; ++choice)
        connect(table[choice], &QAction::triggered, this, [this, choice] { SetHighlighter(choice); });
}

// ---------------------------------------------------------------------------
// Pages

int TEditorPages::PageCount() const { return Pages_->count(); }
int TEditorPages::ActivePageIndex() const { return Pages_->currentIndex(); }

TSynEditor* TEditorPages::EditorOfPage(int index) const {
    if (index < 0 || index >= Pages_->count()) return nullptr;
    // Only a direct child of the page widget counts. An index out of range gives nullptr, which
    // lets callers pass currentIndex() when there are no pages.
    return Pages_->widget(index)->findChild<TSynEditor*>(QString(), Qt::FindDirectChildrenOnly);
}

TSynEditor* TEditorPages::ActiveEditor() const { return EditorOfPage(ActivePageIndex()); }

QWidget* TEditorPages::PageOf(TSynEditor* editor) const { return editor ? editor->parentWidget() : nullptr; }

// The exact name is tried first. The canonical form is computed at most once, and only when a page
// with a different spelling is met.
int TEditorPages::FindPageOfFile(const std::string& fileName) const {
    // Paths compare as the file system does: the same file reached through
    // another spelling (a link, "..") is the same page.
    std::string canonical;
    for (int i = 0; i < Pages_->count(); ++i) {
        TSynEditor* e = EditorOfPage(i);
        if (!e) continue;
        if (e->DocumentName == fileName) return i;
        if (canonical.empty()) canonical = CanonicalName(fileName);
        if (e->property(kCanonical).toString().toStdString() == canonical) return i;
    }
    return -1;
}

void TEditorPages::ActivatePage(int index) {
    if (index < 0 || index >= Pages_->count()) return;
    // currentChanged fires only when the index changes, so reactivating the current page refreshes
    // the state directly.
    if (Pages_->currentIndex() != index)
        Pages_->setCurrentIndex(index);  // runs UpdatePageState
    else
        UpdatePageState();
}

bool TEditorPages::OpenFileInPage(const std::string& fileName) {
    // A file already open is activated and checked against the disk instead of being loaded a
    // second time.
    const int existing = FindPageOfFile(fileName);
    if (existing >= 0) {
        ActivatePage(existing);
        CheckDiskChange(existing);
        return true;
    }
    if (fileName.empty() || !IsExistingFile(fileName)) return false;

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new TSynEditor(page);
    layout->addWidget(editor);
    editor->SetActiveLineGlyph(Main_.ActiveLineGlyph());
    editor->ApplySettings(EditorSettings);
    // The highlighter is set on the empty page: set on a loaded one, it
    // restyles the whole text at once.
    editor->SetHighlighterSlot(HighlighterSlotFor(Highlighter_, fileName));
    if (!LoadFileIntoEditor(editor, fileName)) {
        // Deleting the page also deletes the editor inside it; no tab was added.
        delete page;
        return false;
    }
    editor->DocumentName = fileName;
    // Stored once here, so later lookups do not resolve this page's path again.
    editor->setProperty(kCanonical, Q(CanonicalName(fileName)));
    editor->SetPopupMenu(pmFileCtrl);
    editor->LeaveKeys(WindowKeys(Main_));
    if (QWidget* list = Main_.lvPasFiles()) QWidget::setTabOrder(list, editor);  // the list, then the page
    connect(editor, &TSynEditor::CtrlEnterPressed, this, [this] { Main_.Action("actAddCodeInfoToFile")->trigger(); });
    const QString name = Q(std::filesystem::path(fileName).filename().string());
    // A modified page shows a "*" before its file's name.
    connect(editor, &TSynEditor::ModifiedChanged, this, [this, page, name](bool on) {
        const int at = Pages_->indexOf(page);
        if (at >= 0) Pages_->setTabText(at, on ? QStringLiteral("*") + name : name);
        ShowSaveState();
    });
    const int index = Pages_->addTab(page, name);
    Pages_->setTabToolTip(index, Q(fileName));
    // Covers both the first tab, which addTab already made current, and later tabs.
    ActivatePage(index);
    return true;
}

bool TEditorPages::LoadFileIntoEditor(TSynEditor* editor, const std::string& fileName) {
    TPageText page;
    TFileVersion version;
    try {
        // LoadPageFile reports failure by throwing; the message is shown, and the editor is left
        // without the file's text.
        page = LoadPageFile(fileName, &version);
    } catch (const std::exception& e) {
        ShowFileError(e.what());
        return false;
    }
    editor->LineBreak = page.LineBreak;
    editor->SetBytes(page.Text);
    editor->SetHiddenLine(page.ReadMarkerLine);
    editor->Version = version;
    // Tag 1 marks a page whose file has been read. UpdatePageState shows it, and every save passes
    // it on to SavePageFile.
    if (page.IsRead) editor->Tag = 1;
    // The page counts as faithful only when the editor gives back exactly the bytes that were
    // loaded.
    ShowFaithful(editor, editor->Text() == page.Text);
    return true;
}

void TEditorPages::ShowFaithful(TSynEditor* editor, bool faithful) {
    // The page must hold the file as it is; otherwise it is never written
    // back from the page.
    editor->setReadOnly(!faithful);
    // The notice is appended to the path panel by UpdatePageState.
    editor->setProperty(kNotice, faithful ? QString() : QStringLiteral("read-only: the file cannot be shown as it is"));
}

bool TEditorPages::GoToMarkerLine(const TCodeInfoObj& marker) {
    TSynEditor* editor = ActiveEditor();
    if (!editor) return false;
    // Found as the marker commands find it, at the line the library names
    // for it first (the library counts the file's lines).
    const TEditedText text(editor->Text());
    int line = -1;
    // LineHint counts from 1, so it is lowered by one before PageLine maps it onto the page. For
    // example, LineHint 12 becomes 11. When the marker is not found, the caret stays put and the
    // result is false.
    if (!LocateMarkerLine(text, marker, editor->PageLine(marker.LineHint - 1), line)) return false;
    editor->GoToLine(line);
    return true;
}

bool TEditorPages::OpenMarker(const TCodeInfoObj* marker) {
    // The short circuit means a null marker or a file that fails to open gives false without a
    // jump.
    return marker && OpenFileInPage(marker->OwnerFile) && GoToMarkerLine(*marker);
}

QString TEditorPages::ReadOnlyNotice(int index) const {
    TSynEditor* e = EditorOfPage(index);
    return e ? e->property(kNotice).toString() : QString();
}

void TEditorPages::UpdatePageState() {
    TSynEditor* editor = ActiveEditor();
    if (editor) {
        EnableFileActions(true);
        // The panel shows "[Path]" and the full name, followed by the read-only notice in
        // parentheses when there is one.
        QString panel = QStringLiteral("[Path]") + Q(editor->DocumentName);
        const QString notice = editor->property(kNotice).toString();
        if (!notice.isEmpty()) panel += QStringLiteral(" (") + notice + QLatin1Char(')');
        Main_.ShowFilePanel(panel);
        Main_.setWindowTitle(Q(std::filesystem::path(editor->DocumentName).filename().string()) +
                             QStringLiteral(" - Pinlore"));
        Main_.ShowReadState(editor->Tag == 1);
        Main_.Action("ActSaveFile")->setEnabled(editor->Modified());
        // The last active file name is kept in the public module when it exists.
        if (TPublicModule* module = PublicModule()) module->LastFileName = editor->DocumentName;
    } else {
        Main_.ShowFilePanel(QString());
        Main_.setWindowTitle(QStringLiteral("Pinlore"));
        Main_.ShowReadState(false);
        EnableFileActions(false);
    }
}

void TEditorPages::EnableFileActions(bool on) {
    TMain& m = Main_;
    for (QAction* a :
         {m.Action("actAddCodeInfoToFile"), m.Action("actInsertReadHead"), m.Action("actCopyFilePathToClipBoard"),
          m.Action("actBrowseFilePath"), m.Action("actExcuteCurrentFile"), m.Action("actBrowseCodeOfFile"),
          m.Action("actFindText"), m.Action("actFindNext"), m.Action("actReplaceText"), m.Action("actReplaceNext")})
        a->setEnabled(on);
}

void TEditorPages::EnableSaveActions(bool on) {
    Main_.Action("ActSaveFile")->setEnabled(on);
    Main_.Action("ActSaveAllFiles")->setEnabled(on);
}

void TEditorPages::ShowSaveState() {
    TSynEditor* editor = ActiveEditor();
    // Save follows the active page alone; Save All follows every page.
    Main_.Action("ActSaveFile")->setEnabled(editor && editor->Modified());
    Main_.Action("ActSaveAllFiles")->setEnabled(AnyPageModified());
}

bool TEditorPages::SaveEditor(TSynEditor* editor) {
    const std::string& file = editor->DocumentName;
    // The page is written over the version it read or last wrote. A file that
    // vanished meanwhile is written again (as long as it is still missing);
    // a file someone else saved is overwritten only on the user's word.
    std::optional<TFileVersion> expected = editor->Version;
    // A file that is missing now gets a default version as its expectation, instead of the version
    // it had when it was read.
    if (!FileExists(file)) expected = TFileVersion{};
    // At most two writes happen. The first expects a version. After Overwrite, the second expects
    // none, so a conflict there falls into the error branch.
    for (;;) {
        try {
            editor->Version = SavePageFile(file, editor->PageText(), editor->Tag == 1, editor->LineBreak,
                                           expected ? &*expected : nullptr);
            ShowWrittenHead(editor, {editor->Text()});
            break;
        } catch (const EFileError& e) {
            // Only a conflict on a write that expected a version leads to the question; every
            // other failure is shown, and the page stays modified.
            if (!e.Changed || !expected) {
                ShowFileError(e.what());
                return false;
            }
        } catch (const std::exception& e) {
            ShowFileError(e.what());
            return false;
        }
        switch (AskChangedOnDisk(editor)) {
            case TChangedAnswer::Overwrite:
                expected.reset();
                continue;
            case TChangedAnswer::Reload:
                // After a reload the result is still false, because the page's text was not
                // written.
                ReloadEditor(editor);
                return false;
            case TChangedAnswer::Cancel:
                return false;
        }
    }
    editor->SetModified(false);
    return true;
}

void TEditorPages::ShowWrittenHead(TSynEditor* editor, const std::vector<std::string_view>& text) {
    // A read marker line written goes first.
    editor->SetHiddenLine(PageFileHead(editor->DocumentName, text, editor->Tag == 1, editor->LineBreak).empty() ? -1
                                                                                                                : 0);
}

TEditorPages::TChangedAnswer TEditorPages::AskChangedOnDisk(TSynEditor* editor) {
    // The question stands for the change: the activation check stays quiet
    // while it is open.
    const bool checking = Checking_;
    Checking_ = true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Information"),
                    QStringLiteral("The file ") + Q(editor->DocumentName) +
                        QStringLiteral(" was changed by another program since this page read it.\n\n"
                                       "Overwrite the file with the page, reload the page from the disk "
                                       "(the changes made here are lost), or cancel?"),
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* reload = box.addButton(QStringLiteral("&Reload"), QMessageBox::DestructiveRole);
    reload->setObjectName(QStringLiteral("BtnReload"));
    QPushButton* overwrite = box.addButton(QStringLiteral("&Overwrite"), QMessageBox::AcceptRole);
    overwrite->setObjectName(QStringLiteral("BtnOverwrite"));
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Cancel is both the default and the Escape button, so a stray Enter or Escape writes nothing
    // and loses nothing.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    Checking_ = checking;
    if (box.clickedButton() == reload) return TChangedAnswer::Reload;
    if (box.clickedButton() == overwrite) return TChangedAnswer::Overwrite;
    return TChangedAnswer::Cancel;
}

bool TEditorPages::SavePage(int index) {
    TSynEditor* editor = EditorOfPage(index);
    // An unmodified page, or an index with no page, counts as saved.
    if (!editor || !editor->Modified()) return true;
    if (editor->isReadOnly()) {
        ShowFileError("Cannot save \"" + editor->DocumentName + "\": the page is read-only.");
        return false;
    }
    if (!SaveEditor(editor)) return false;
    Main_.Action("ActSaveAllFiles")->setEnabled(AnyPageModified());
    // Save is disabled only when the saved page is the active one; another page's state does not
    // reach it.
    if (index == ActivePageIndex()) Main_.Action("ActSaveFile")->setEnabled(false);
    return true;
}

bool TEditorPages::SaveAllPages() {
    bool ok = true;
    // The save comes before && ok, so a failed page does not stop the rest from being saved; the
    // result is false if any save failed.
    for (int i = Pages_->count() - 1; i >= 0; --i) ok = SavePage(i) && ok;
    return ok;
}

bool TEditorPages::AnyPageModified() const {
    for (int i = 0; i < Pages_->count(); ++i)
        if (TSynEditor* e = EditorOfPage(i); e && e->Modified()) return true;
    return false;
}

bool TEditorPages::ClosePages(bool includeActive) {
    unsigned char answer = kNotAsked;
    // The pages activated one after the other while closing are not
    // checked against their files: they are being closed.
    Closing_ = true;
    // The destructor clears Closing_ on every return, including the early returns for Cancel and
    // for a failed save.
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{Closing_};
    // The active page is remembered by widget, because indices shift as pages are freed.
    QWidget* active = Pages_->currentWidget();
    for (int i = Pages_->count() - 1; i >= 0; --i) {
        // The count is read again on each pass, and an index past it is skipped.
        if (i >= Pages_->count()) continue;
        if (!includeActive && Pages_->widget(i) == active) continue;
        if (answer == kSaveAllNot) {
            FreePage(i);
            continue;
        }
        TSynEditor* editor = EditorOfPage(i);
        if (!editor) continue;
        if (!editor->Modified()) {
            FreePage(i);
            continue;
        }
        // Once All or AllNot is given, the rest of the pass is not asked. For example, if the last
        // page is answered All, every remaining modified page is saved and closed without a
        // question.
        if (answer != kSaveAll && answer != kSaveAllNot) answer = AskPageSave(editor, QStringLiteral("Exit"));
        switch (answer) {
            case kSaveYes:
            case kSaveAll:
                // A failed save ends the whole pass with false; pages already closed stay closed.
                if (!SavePage(i)) return false;  // the page keeps its edits
                FreePage(i);
                break;
            case kSaveNo:
            case kSaveAllNot:
                FreePage(i);
                break;
            // Cancel, including the close box's code 4, stops the pass, and the remaining pages
            // stay open.
            default:
                return false;
        }
    }
    return true;
}

bool TEditorPages::AskClosePage(int index) {
    TSynEditor* editor = EditorOfPage(index);
    if (!editor) return true;
    if (editor->Modified()) {
        // No closes the page without saving; Cancel or closing the box keeps it open.
        switch (AskYesNoCancel(ModifiedQuestion(editor))) {
            case QMessageBox::Yes:
                if (!SavePage(index)) return false;
                break;
            case QMessageBox::No:
                break;
            default:
                return false;
        }
    }
    FreePage(index);
    return true;
}

void TEditorPages::FreePage(int index) {
    if (index < 0 || index >= Pages_->count()) return;
    QWidget* page = Pages_->widget(index);
    // removeTab does not delete the widget, so the page, and its editor with it, is deleted here.
    Pages_->removeTab(index);
    delete page;
    UpdatePageState();
    // Both save actions are cleared and then set again from the pages that remain, so a closed
    // modified page leaves nothing enabled behind.
    EnableSaveActions(false);
    Main_.Action("ActSaveAllFiles")->setEnabled(AnyPageModified());
    if (TSynEditor* e = ActiveEditor()) Main_.Action("ActSaveFile")->setEnabled(e->Modified());
}

// ---------------------------------------------------------------------------
// Reloading

bool TEditorPages::ReloadEditor(TSynEditor* editor) {
    const int line = editor->CaretLine();
    if (!IsExistingFile(editor->DocumentName)) return false;  // a vanished file keeps its page
    if (!LoadFileIntoEditor(editor, editor->DocumentName)) return false;
    editor->SetModified(false);
    editor->GoToLine(std::min(line, std::max(editor->LineCount() - 1, 0)));
    // Only a reload of the active page refreshes the window's panels and actions.
    if (editor == ActiveEditor()) {
        UpdatePageState();
        Main_.Action("ActSaveAllFiles")->setEnabled(AnyPageModified());
    }
    return true;
}

// answer is shared across a pass: the first question's answer is written back, and All or AllNot
// then covers later pages.
bool TEditorPages::ReloadPageAsking(int index, unsigned char& answer) {
    TSynEditor* editor = EditorOfPage(index);
    if (!editor) return true;
    if (editor->Modified()) {
        if (answer != kSaveAll && answer != kSaveAllNot) answer = AskPageSave(editor, QStringLiteral("Reload"));
        switch (answer) {
            case kSaveYes:
            case kSaveAll:
                if (!SavePage(index)) return false;
                break;
            case kSaveNo:
            case kSaveAllNot:
                break;
            default:
                return false;  // the page keeps its text
        }
    }
    // After No or AllNot the reload throws the page's edits away.
    return ReloadEditor(editor);
}

bool TEditorPages::ReloadPage(int index) {
    unsigned char answer = kNotAsked;
    return ReloadPageAsking(index, answer);
}

void TEditorPages::ReloadAllPages() {
    unsigned char answer = kNotAsked;
    for (int i = 0; i < Pages_->count(); ++i)
        if (!ReloadPageAsking(i, answer) && answer == kSaveCancel) return;  // the rest stays as it is
}

bool TEditorPages::IsPageOfFile(const TSynEditor* editor, const std::string& fileName,
                                const std::string& canonical) const {
    // A page matches by its exact name or by the canonical form stored when it was opened.
    return editor &&
           (editor->DocumentName == fileName || editor->property(kCanonical).toString().toStdString() == canonical);
}

void TEditorPages::ReloadPagesOfFile(const std::string& fileName) {
    const std::string canonical = CanonicalName(fileName);
    unsigned char answer = kNotAsked;
    for (int i = 0; i < Pages_->count(); ++i)
        if (IsPageOfFile(EditorOfPage(i), fileName, canonical))
            if (!ReloadPageAsking(i, answer) && answer == kSaveCancel) return;
}

void TEditorPages::TakeWrittenFile(const std::string& fileName, TSynEditor* written,
                                   const std::vector<std::string_view>* writtenText,
                                   const TFileVersion* writtenVersion) {
    const std::string canonical = CanonicalName(fileName);
    unsigned char answer = kNotAsked;
    for (int i = 0; i < Pages_->count(); ++i) {
        TSynEditor* editor = EditorOfPage(i);
        if (!IsPageOfFile(editor, fileName, canonical)) continue;
        // Only the page that did the writing, still unmodified and given both the text and the
        // version, takes the written text directly.
        if (editor == written && writtenText && writtenVersion && !editor->Modified()) {
            // Else the file as written, read again.
            if (TakeWrittenText(editor, *writtenText, *writtenVersion) || TakeFileIntoEditor(editor)) continue;
        }
        // An unmodified page takes the file silently; a modified page, or one whose read failed,
        // goes through the reload question.
        if (!editor->Modified() && TakeFileIntoEditor(editor)) continue;
        if (!ReloadPageAsking(i, answer) && answer == kSaveCancel) return;
    }
}

bool TEditorPages::TakeWrittenText(TSynEditor* editor, const std::vector<std::string_view>& text,
                                   const TFileVersion& version) {
    // (The page held exactly what was written, so it could be written: it
    // shows the file as it is, and stays so.)
    if (!editor->TakePieces(text)) return false;
    ShowWrittenHead(editor, text);
    StandOnVersion(editor, version);
    return true;
}

void TEditorPages::StandOnVersion(TSynEditor* editor, const TFileVersion& version) {
    editor->Version = version;
    // The page now stands on this version, so the next save expects it and the disk check sees no
    // change.
    editor->SetModified(false);
    if (editor == ActiveEditor()) {
        UpdatePageState();
        Main_.Action("ActSaveAllFiles")->setEnabled(AnyPageModified());
    }
}

bool TEditorPages::TakeFileIntoEditor(TSynEditor* editor) {
    TPageText page;
    TFileVersion version;
    try {
        page = LoadPageFile(editor->DocumentName, &version);
    } catch (const std::exception&) {
        return false;  // the reload that follows says why
    }
    editor->LineBreak = page.LineBreak;
    // The faithful state is taken again from whether the editor could take the text exactly.
    ShowFaithful(editor, editor->TakeText(page.Text));
    editor->SetHiddenLine(page.ReadMarkerLine);
    if (page.IsRead) editor->Tag = 1;
    StandOnVersion(editor, version);
    return true;
}

void TEditorPages::CheckDiskChange(int index) {
    TSynEditor* editor = EditorOfPage(index);
    // No check runs while a question is open or pages are being closed.
    if (!editor || Checking_ || Closing_) return;
    const std::string& file = editor->DocumentName;
    if (!FileExists(file)) {
        // Said once for each time the file goes: the page keeps its text, and
        // a save writes the file again.
        // The notice does not hold the window up: it stays until the user
        // closes it.
        if (editor->property(kVanished).toBool()) return;
        editor->setProperty(kVanished, true);
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Information"),
                                    QStringLiteral("The file ") + Q(file) +
                                        QStringLiteral(" was deleted by another program. The page keeps its text; "
                                                       "Save writes the file again."),
                                    QMessageBox::Ok, &Main_);
        box->setObjectName(QStringLiteral("DeletedFileNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The notice is non-modal, belongs to the main window and deletes itself when closed, so
        // the check returns at once.
        box->setWindowModality(Qt::NonModal);
        box->show();
        return;
    }
    editor->setProperty(kVanished, false);
    // The same version as the page's means there is nothing to do.
    if (FileStillIs(file, editor->Version)) return;
    // Raised while reloading or asking, so a tab change or a return to the application during the
    // question does not start a second check.
    Checking_ = true;
    if (!editor->Modified()) {
        // An unmodified page reloads without asking.
        ReloadEditor(editor);
    } else {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Information"),
            QStringLiteral("The file ") + Q(editor->DocumentName) +
                QStringLiteral(" was changed by another program. Reload it and lose the changes made here?"),
            QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes) {
            ReloadEditor(editor);
        } else {
            // Asked once for this change: the page now stands on the file as
            // it is, and saving overwrites it.
            try {
                // Reading the file updates the page's version to the one on disk, so the next save
                // does not see a conflict. If the read fails, the old version stays.
                ReadFileBytes(file, &editor->Version);
            } catch (const EFileError&) {}
        }
    }
    Checking_ = false;
}

// ---------------------------------------------------------------------------
// Highlighter and settings

void TEditorPages::SetHighlighter(int choice) {
    // A choice out of range falls back to 0, the first entry of the action table.
    Highlighter_ = choice >= 0 && choice < kHighlighterChoices ? choice : 0;
    for (int i = 0; i < Pages_->count(); ++i)
        if (TSynEditor* e = EditorOfPage(i)) e->SetHighlighterSlot(HighlighterSlotFor(Highlighter_, e->DocumentName));
}

void TEditorPages::LoadEditorSettings() {
    EditorSettings = TEditorSettings::Read(Settings());
    for (int i = 0; i < Pages_->count(); ++i)
        if (TSynEditor* e = EditorOfPage(i)) e->ApplySettings(EditorSettings);
}

void TEditorPages::SaveEditorSettings() const { EditorSettings.Write(Settings()); }

// ---------------------------------------------------------------------------
// For the marker commands

std::string TEditorPages::ActiveFileName() const {
    TSynEditor* e = ActiveEditor();
    return e ? e->DocumentName : std::string();
}

int TEditorPages::ActiveCaretLine() const {
    TSynEditor* e = ActiveEditor();
    // The result is -1 when there is no page.
    return e ? e->CaretLine() : -1;
}

std::string TEditorPages::ActiveText() const {
    TSynEditor* e = ActiveEditor();
    return e ? e->Bytes() : std::string();
}

bool TEditorPages::InsertLineAboveCaret(const std::string& line) {
    TSynEditor* editor = ActiveEditor();
    if (!editor || editor->isReadOnly()) return false;
    editor->InsertLineAbove(editor->CaretLine(), line);
    editor->SetModified(true);
    // The inserted line is saved at once; the result is the save's result, and a failed save
    // leaves the page modified.
    return SavePage(ActivePageIndex());
}

bool TEditorPages::SettlePageOfFile(const std::string& fileName) {
    // A file with no page gives -1, EditorOfPage gives nullptr, and the file counts as settled.
    const int index = FindPageOfFile(fileName);
    TSynEditor* editor = EditorOfPage(index);
    if (!editor || !editor->Modified()) return true;
    switch (AskYesNoCancel(ModifiedQuestion(editor))) {
        case QMessageBox::Yes:
            return SavePage(index);
        case QMessageBox::No:
            // No reloads the page from disk. A file that no longer exists still counts as settled,
            // even though its page keeps the edits.
            return ReloadEditor(editor) || !IsExistingFile(fileName);
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Tabs: a left double click closes the tab, a right press opens the page menu.

bool TEditorPages::eventFilter(QObject* watched, QEvent* event) {
    // The event's type first: no call reaches the tab widget while it is
    // being destroyed.
    if ((event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) &&
        watched == Pages_->tabBar()) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int tab = Pages_->tabBar()->tabAt(me->position().toPoint());
        // A press outside any tab passes on unhandled.
        if (tab < 0) return false;
        if (event->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
            AskClosePage(tab);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
            // The menu's commands are for the tab clicked: it becomes the
            // active page first.
            ActivatePage(tab);
            pmPageControl->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The frame's calls into the pages

bool TMain::OpenFileInPage(const std::string& fileName) { return EditorPages->OpenFileInPage(fileName); }
bool TMain::OpenMarker(const TCodeInfoObj* marker) { return EditorPages->OpenMarker(marker); }
bool TMain::ClosePages(bool includeActive) { return EditorPages->ClosePages(includeActive); }
void TMain::SaveAllPages() { EditorPages->SaveAllPages(); }
void TMain::ReloadAllPages() { EditorPages->ReloadAllPages(); }
void TMain::ReloadPagesOfFile(const std::string& fileName) { EditorPages->ReloadPagesOfFile(fileName); }
void TMain::UpdatePageState() { EditorPages->UpdatePageState(); }
bool TMain::AnyPageModified() const { return EditorPages->AnyPageModified(); }
bool TMain::SettlePagesOfFiles(const std::vector<std::string>& files) {
    // The first file that is not settled stops the loop, and the files after it are not asked
    // about.
    for (const std::string& file : files)
        if (!EditorPages->SettlePageOfFile(file)) return false;
    return true;
}

}  // namespace pinlore
