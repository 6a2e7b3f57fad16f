/*
 * Keeps the main window's state in the [MainForm] section of the settings file. Texts are stored
 * in a quoted, escaped form that reads back byte for byte, and pane sizes are stored as comma
 * lists. ReadWindowState reads each key and checks its range into a TLastSetup. CurrentWindowState
 * gathers the live window, or the pages taken when closing began, into one, and SaveWindowState
 * writes it key by key. ReopenPages and ApplySavedSplitters put a read state back into the editor
 * pages and splitters.
 */
#include "ui/main/WindowState.h"

#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"

#include <QByteArray>
#include <QLineEdit>
#include <QList>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "base/IniFile.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/FindPage.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {

constexpr const char* kSection = "MainForm";
constexpr long long kMaxPages = 1000;  // more stored pages are not reopened

// Bytes below space and DEL count as control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Empty text stays bare. A leading quote must be quoted so DecodeStateText does not take a plain
// text for an encoded one. Leading or trailing bytes at or below space, and any control byte, are
// also quoted.
bool NeedsQuotes(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '"') return true;
    if (static_cast<unsigned char>(text.front()) <= ' ' || static_cast<unsigned char>(text.back()) <= ' ') return true;
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// Returns -1 for any non-hex character so the \x escape can be rejected.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncodeStateText(std::string_view text) {
    if (!NeedsQuotes(text)) return std::string(text);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (IsControl(u)) {
                    out += "\\x";
                    // High nibble, then low. Byte 0x1B gives \x1B.
                    out += kHex[u >> 4];
                    out += kHex[u & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Reverses EncodeStateText. Anything that is not a well-formed quoted form comes back exactly as
// stored, so a bare value reads as itself. Example: "a\" has body a\, its backslash has nothing
// after it, and the four stored characters are returned.
std::string DecodeStateText(std::string_view stored) {
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') return std::string(stored);
    const std::string_view body = stored.substr(1, stored.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"') return std::string(stored);  // an unescaped quote: not ours
        if (c != '\\') {
            out += c;
            continue;
        }
        // A lone backslash at the end of the body.
        if (++i >= body.size()) return std::string(stored);
        switch (body[i]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'x': {
                // Both digits must be there. A body ending in \x1 is not decoded.
                const int hi = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
                const int lo = i + 2 < body.size() ? HexValue(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) return std::string(stored);
                // Example: digits 1 and B give 1*16+11 = 27.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return std::string(stored);
        }
    }
    return out;
}

// Any integer is true when non-zero, so the "-1" SaveWindowState writes reads true. The words true
// and false are matched case-insensitively. Anything else gives defaultValue.
bool StateTextToBool(const std::string& text, bool defaultValue) {
    const QString t = QString::fromStdString(text).trimmed();
    bool isNumber = false;
    const long long n = t.toLongLong(&isNumber);
    if (isNumber) return n != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return defaultValue;
}

// A value outside 0..last gives 0, not last. Example: 5 with last 2 gives 0.
int StateIndexInRange(long long value, int last) { return value >= 0 && value <= last ? static_cast<int>(value) : 0; }

// Example: {200, 600} gives "200,600"; an empty vector gives an empty text.
std::string EncodeSizes(const std::vector<int>& sizes) {
    std::string out;
    for (int size : sizes) out += (out.empty() ? "" : ",") + std::to_string(size);
    return out;
}

// An unparsable or negative part, or a count other than count, gives an empty vector. An empty
// stored text splits into one empty part and so gives empty too.
std::vector<int> DecodeSizes(const std::string& stored, std::size_t count) {
    std::vector<int> sizes;
    for (const QString& part : QString::fromStdString(stored).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size < 0) return {};
        sizes.push_back(size);
    }
    if (sizes.size() != count) return {};
    // Panes that were all hidden say nothing about their sizes.
    for (int size : sizes)
        if (size > 0) return sizes;
    return {};
}

// ---------------------------------------------------------------------------
// The window's side

TLastSetup TMain::ReadWindowState() {
    TIniFile& ini = Settings();
    // The default is encoded before it is passed, so a missing key decodes back to the default
    // itself.
    auto text = [&ini](const char* key, const std::string& defaultValue) {
        return DecodeStateText(ini.ReadString(kSection, key, EncodeStateText(defaultValue)));
    };
    TLastSetup s;
    s.FullScreen = StateTextToBool(ini.ReadString(kSection, "FullScreen", "0"), false);
    s.LastPageIndex = StateIndexInRange(ini.ReadInteger(kSection, "LastPageIndex", 0), 2);
    s.LastFileName = text("LastFileName", "");
    // A negative count reads no pages; more than kMaxPages are cut off.
    const long long pages = ini.ReadInteger(kSection, "PageCount", 0);
    for (long long i = 0; i < std::min(pages, kMaxPages); ++i) {
        const std::string n = std::to_string(i);
        std::string file = text(("Page" + n).c_str(), "");
        // Files and lines are pushed together, so the two vectors keep the same length.
        if (file.empty()) continue;
        s.PageFiles.push_back(std::move(file));
        const long long line = ini.ReadInteger(kSection, ("PageLine" + n).c_str(), 0);
        // A line outside the int range reads as 0.
        s.PageLines.push_back(line >= 0 && line <= INT_MAX ? static_cast<int>(line) : 0);
    }
    // Limited to the last page kept. With no pages only 0 passes. Example: three pages and a
    // stored 5 give 0.
    s.ActivePage = StateIndexInRange(ini.ReadInteger(kSection, "ActivePage", 0),
                                     std::max(static_cast<int>(s.PageFiles.size()) - 1, 0));
    s.LastCppCodeTypeText = text("LastCppCodeTypeText", "");
    s.LastTypePath = text("LastTypePath", "");
    s.LastSearchKey = text("LastSearchKey", "");
    s.OpenFilePath = text("OpenFilePath", DefaultOpenFilePath());
    s.LastHighterIndex = StateIndexInRange(ini.ReadInteger(kSection, "LastHighterIndex", 0), kHighlighterChoices - 1);
    s.LastListStrTitle = text("LastListStrTitle", "");
    s.LastListPageIndex = static_cast<int>(ini.ReadInteger(kSection, "LastListPageIndex", 0));
    // Stored as written by CurrentWindowState, without text encoding.
    s.Geometry = ini.ReadString(kSection, "Geometry", "");
    // Exactly two sizes each; anything else reads empty and leaves the start-up layout.
    s.SplitV = DecodeSizes(ini.ReadString(kSection, "SplitV", ""), 2);
    s.SplitH = DecodeSizes(ini.ReadString(kSection, "SplitH", ""), 2);
    return s;
}

TLastSetup TMain::CurrentWindowState() const {
    TLastSetup s;
    s.FullScreen = FullScreen;
    s.LastPageIndex = pgc->currentIndex();
    if (TPublicModule* module = PublicModule()) s.LastFileName = module->LastFileName;
    // Closing the pages empties the editor, so once closing began the pages taken then are used.
    if (PagesAtClose_) {
        s.PageFiles = PagesAtClose_->PageFiles;
        s.PageLines = PagesAtClose_->PageLines;
        s.ActivePage = PagesAtClose_->ActivePage;
        // The last file follows the active page.
        if (s.ActivePage >= 0) s.LastFileName = s.PageFiles[static_cast<std::size_t>(s.ActivePage)];
    } else {
        TakePages(s);
    }
    s.LastCppCodeTypeText = FindPage->CbbCodeTypePath->Text().toStdString();
    // The selected node: Tab makes a node current without selecting it.
    const QList<QTreeWidgetItem*> selected = tvType()->selectedItems();
    s.LastTypePath = selected.isEmpty() ? std::string() : NodePath(selected.first()).toStdString();
    s.LastSearchKey = FindPage->edtSearchKey->text().toStdString();
    s.OpenFilePath = OpenFilePath;
    s.LastHighterIndex = CheckedHighlighterIndex();
    s.LastListPageIndex = MarkerList->LastListPageIndex();
    s.LastListStrTitle = MarkerList->LastListStrTitle();
    // A window never shown has no place of its own yet.
    s.Geometry = Shown_ ? saveGeometry().toBase64().toStdString() : SavedGeometry_;
    // In full screen the panes are hidden: the sizes they had stay.
    auto sizes = [](const QSplitter* splitter, const std::vector<int>& saved) {
        const QList<int> now = splitter->sizes();
        std::vector<int> out(now.begin(), now.end());
        return DecodeSizes(EncodeSizes(out), 2).empty() || splitter->widget(0)->isHidden() ? saved : out;
    };
    if (Shown_) {
        s.SplitV = sizes(splVSplitter, SavedSplitV_);
        s.SplitH = sizes(splHSplitter, SavedSplitH_);
    } else {
        s.SplitV = SavedSplitV_;
        s.SplitH = SavedSplitH_;
    }
    return s;
}

void TMain::TakePages(TLastSetup& s) const {
    // With no pages, ActivePage stays -1 and LastFileName keeps the module's value.
    if (!EditorPages || EditorPages->PageCount() == 0) return;
    for (int i = 0; i < EditorPages->PageCount(); ++i) {
        const TSynEditor* editor = EditorPages->EditorOfPage(i);
        s.PageFiles.push_back(editor->DocumentName);
        s.PageLines.push_back(editor->CaretLine());
    }
    s.ActivePage = EditorPages->ActivePageIndex();
    // The active page index must be valid whenever there is a page.
    s.LastFileName = s.PageFiles[static_cast<std::size_t>(s.ActivePage)];
}

void TMain::ReopenPages(const TLastSetup& s) {
    if (s.PageFiles.empty()) {
        // With no stored pages only the last file is opened.
        OpenFileInPage(s.LastFileName);
        return;
    }
    int active = -1;
    for (std::size_t i = 0; i < s.PageFiles.size(); ++i) {
        // A file gone since is passed over.
        if (!OpenFileInPage(s.PageFiles[i])) continue;
        // The page just opened is taken as the active editor.
        TSynEditor* editor = EditorPages->ActiveEditor();
        editor->GoToLine(std::min(s.PageLines[i], std::max(editor->LineCount() - 1, 0)));
        // The editor's index, which is smaller than i when earlier files were passed over.
        if (static_cast<int>(i) == s.ActivePage) active = EditorPages->ActivePageIndex();
    }
    // When the stored active page did not open, the last page opened becomes active.
    EditorPages->ActivatePage(active >= 0 ? active : EditorPages->PageCount() - 1);
}

void TMain::ShowAsLeft() {
    if (HasGeometry_)
        show();  // maximised again when it was
    else
        showMaximized();
}

bool TMain::ApplySavedSplitters() {
    bool applied = false;
    // Each splitter is handled on its own. Saved sizes must match its widget count, so empty saved
    // sizes leave it as it is.
    for (auto [splitter, sizes] : {std::pair{splVSplitter, &SavedSplitV_}, std::pair{splHSplitter, &SavedSplitH_}}) {
        if (sizes->size() != static_cast<std::size_t>(splitter->count())) continue;
        splitter->setSizes(QList<int>(sizes->begin(), sizes->end()));
        applied = true;
    }
    return applied;
}

void TMain::SaveWindowState() {
    if (!PublicModule()) return;
    // Every key is written even when one of them fails; the first failure is
    // reported once. Texts are stored in a form that reads back (WindowState.h).
    std::string failure;
    // A failing key is swallowed so the later keys are still written; only the first message is
    // kept.
    auto put = [&failure](const char* key, const std::string& value) {
        try {
            Settings().WriteString(kSection, key, value);
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
    };
    try {
        const TLastSetup s = CurrentWindowState();
        // Written as "-1" or "0"; StateTextToBool reads any non-zero number as true.
        put("FullScreen", s.FullScreen ? "-1" : "0");
        put("LastPageIndex", std::to_string(s.LastPageIndex));
        put("LastFileName", EncodeStateText(s.LastFileName));
        // ReadWindowState reads only PageCount pages, so higher-numbered Page keys left from an
        // earlier save are not read.
        put("PageCount", std::to_string(s.PageFiles.size()));
        for (std::size_t i = 0; i < s.PageFiles.size(); ++i) {
            const std::string n = std::to_string(i);
            put(("Page" + n).c_str(), EncodeStateText(s.PageFiles[i]));
            put(("PageLine" + n).c_str(), std::to_string(s.PageLines[i]));
        }
        // -1 (no pages) is written as 0, which is in range on reading.
        put("ActivePage", std::to_string(std::max(s.ActivePage, 0)));
        put("LastCppCodeTypeText", EncodeStateText(s.LastCppCodeTypeText));
        put("LastTypePath", EncodeStateText(s.LastTypePath));
        put("LastSearchKey", EncodeStateText(s.LastSearchKey));
        put("OpenFilePath", EncodeStateText(s.OpenFilePath));
        put("LastHighterIndex", std::to_string(s.LastHighterIndex));
        put("LastListPageIndex", std::to_string(s.LastListPageIndex));
        put("LastListStrTitle", EncodeStateText(s.LastListStrTitle));
        // Base64, so it needs no quoting.
        put("Geometry", s.Geometry);
        put("SplitV", EncodeSizes(s.SplitV));
        put("SplitH", EncodeSizes(s.SplitH));
    } catch (const std::exception& e) {
        if (failure.empty()) failure = e.what();
    }
    try {
        // In its own try, so the editor settings are written even when the window state failed.
        if (EditorPages) EditorPages->SaveEditorSettings();  // [Setup Editor]
    } catch (const std::exception& e) {
        if (failure.empty()) failure = e.what();
    }
    // All failures are reported in one message, showing the first.
    if (!failure.empty()) UserReport().ShowError("The window state could not be saved: " + failure);
}

}  // namespace pinlore
