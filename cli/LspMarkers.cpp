#include "cli/LspMarkers.h"

#include <map>
#include <memory>

#include "base/StringOps.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/MarkerCommands.h"
#include "service/MarkerTextEdits.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

namespace {

enum TSymbolKind { kModule = 2, kNamespace = 3, kString = 15, kKey = 20 };
enum TSeverity { kWarning = 2, kHint = 4 };

int MarkerKind(bool favourite) { return favourite ? kKey : kString; }

// The segments of a type path: 'A\B\' gives A and B.
std::vector<std::string> TypeSegments(const std::string& typePath) {
    std::vector<std::string> segments;
    std::string segment;
    for (char c : typePath) {
        if (c == '\\') {
            if (!segment.empty()) segments.push_back(segment);
            segment.clear();
        } else {
            segment += c;
        }
    }
    if (!segment.empty()) segments.push_back(segment);
    return segments;
}

// Lines of a value as the marker line holds them (CR LF escaped in it).
std::vector<std::string> ValueLines(const std::string& value) {
    std::vector<std::string> lines;
    TTextLines cut(value);
    for (int i = 0; i < cut.Count(); ++i) lines.emplace_back(cut.Line(i));
    return lines;
}

TJson Edit(const TLspFile& file, std::string_view changed) {
    TJson edit = TextEditBetween(file.Text, changed);
    TJson changes = TJson::object();
    changes[file.Uri] = edit.is_null() ? TJson::array() : TJson::array({edit});
    return {{"changes", changes}};
}

TJson Action(const char* title, const char* kind, const TLspFile& file, std::string_view changed) {
    return {{"title", title}, {"kind", kind}, {"edit", Edit(file, changed)}};
}

bool FileTypeKnown(const std::string& path) {
    return FileTypeOfExt(Settings(), ExtractFileExt(path)) != kUndefinedFileType;
}

TJson Diagnostic(const TTextLines& lines, int line, const TMarkerLineCheck& check) {
    const bool unsafe = check.Kind == TMarkerLineCheck::UnsafeValue;
    return {{"range", lines.LineRange(line)},
            {"severity", unsafe ? kWarning : kHint},
            {"source", "pinlore"},
            {"code", unsafe ? "unsafe-value" : "not-canonical"},
            {"message", check.Message}};
}

}  // namespace

TJson WorkspaceSymbols(const std::vector<TSymbolHit>& hits) {
    TJson symbols = TJson::array();
    for (const TSymbolHit& hit : hits) {
        const TJson at = {{"line", hit.Line - 1}, {"character", 0}};
        symbols.push_back({{"name", hit.Title},
                           {"kind", MarkerKind(hit.Favourite)},
                           {"location", {{"uri", UriOfPath(hit.File)}, {"range", {{"start", at}, {"end", at}}}}},
                           {"containerName", hit.TypePath}});
    }
    return symbols;
}

TJson DocumentSymbols(const TLspFile& file) {
    TJson top = TJson::array();
    if (!file.InLibrary) return top;
    // A node of the tree: a type path segment or a marker.
    struct TNode {
        TJson Symbol;
        std::vector<std::unique_ptr<TNode>> Children;
        std::map<std::string, TNode*> Segments;
    };
    TNode root;
    const TTextLines lines(file.Text);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.Line(i);
        if (!TTextSourceFileOperation::IsMarkerLine(line)) continue;
        TMarkerValues values;
        TTextSourceFileOperation::ReadMarkerLine(line, values);
        TNode* parent = &root;
        int depth = 0;
        for (const std::string& segment : TypeSegments(values.TypePath)) {
            TNode*& child = parent->Segments[segment];
            if (!child) {
                auto node = std::make_unique<TNode>();
                node->Symbol = {{"name", segment}, {"kind", depth == 0 ? kNamespace : kModule}};
                child = node.get();
                parent->Children.push_back(std::move(node));
            }
            parent = child;
            ++depth;
        }
        auto marker = std::make_unique<TNode>();
        const TJson range = lines.LineRange(i);
        const std::vector<std::string> hint = ValueLines(values.Hint);
        marker->Symbol = {{"name", std::move(values.Title)},
                          {"kind", MarkerKind(values.IsFavourite())},
                          {"range", range},
                          {"selectionRange", range}};
        if (!hint.empty()) marker->Symbol["detail"] = hint.front();
        parent->Children.push_back(std::move(marker));
    }
    // A segment spans its children, from the first line to the last.
    auto finish = [](auto& self, TNode& node) -> TJson {
        TJson children = TJson::array();
        for (auto& child : node.Children) children.push_back(self(self, *child));
        if (!node.Symbol.contains("range")) {
            const TJson range = {{"start", children.front()["range"]["start"]},
                                 {"end", children.back()["range"]["end"]}};
            node.Symbol["range"] = range;
            node.Symbol["selectionRange"] = range;
        }
        if (!children.empty()) node.Symbol["children"] = std::move(children);
        return std::move(node.Symbol);
    };
    for (auto& child : root.Children) top.push_back(finish(finish, *child));
    return top;
}

TJson MarkerHover(const TLspFile& file, int line) {
    if (!file.InLibrary) return nullptr;
    const TTextLines lines(file.Text);
    if (line < 0 || line >= lines.Count()) return nullptr;
    auto values = MarkerValuesAt(file.Path, file.Text, line);
    if (!values) return nullptr;
    std::string text = "Marker: " + values->Title + "\nType: " + values->TypePath;
    const std::vector<std::string> hint = ValueLines(values->Hint);
    if (!hint.empty()) {
        text += "\nHint:";
        for (const std::string& one : hint) text += "\n    " + one;
    }
    text += std::string("\nFavourite: ") + (values->IsFavourite() ? "yes" : "no");
    text += std::string("\nFile: ") + (TextIsRead(file.Text) ? "read" : "unread");
    return {{"contents", {{"kind", "plaintext"}, {"value", text}}}, {"range", lines.LineRange(line)}};
}

TJson MarkerCodeActions(const TLspFile& file, int line) {
    TJson actions = TJson::array();
    const TTextLines lines(file.Text);
    if (line < 0 || line > lines.Count()) return actions;
    if (FileTypeKnown(file.Path)) {
        // The title to be filled in; the type offered as a new marker's is.
        TMarkerValues blank;
        blank.TypePath = WithTrailingBackslash(OfferedTypePath(file.Path));
        actions.push_back(
            Action(kAddMarkerAbove, "refactor", file, TextWithNewMarker(file.Path, file.Text, line, blank)));
    }
    if (!file.InLibrary) return actions;
    if (auto values = MarkerValuesAt(file.Path, file.Text, line)) {
        const TMarkerLineCheck check = CheckMarkerLine(file.Path, lines.Line(line));
        if (check.Fixed) {
            // The line alone is rewritten.
            std::string changed = file.Text;
            changed.replace(lines.Start(line), lines.Line(line).size(), *check.Fixed);
            TJson fix = Action(kRewriteMarker, "quickfix", file, changed);
            fix["diagnostics"] = TJson::array({Diagnostic(lines, line, check)});
            fix["isPreferred"] = true;
            actions.push_back(fix);
        }
        if (auto removed = TextWithoutMarker(file.Path, file.Text, line))
            actions.push_back(Action(kRemoveMarker, "refactor", file, *removed));
        const bool favourite = !values->IsFavourite();
        if (auto changed = TextWithFavourite(file.Path, file.Text, line, favourite))
            actions.push_back(Action(favourite ? kMakeFavourite : kRemoveFavourite, "refactor", file, *changed));
    }
    const bool read = TextIsRead(file.Text);
    actions.push_back(
        Action(read ? kMarkUnread : kMarkRead, "source", file, TextWithReadState(file.Path, file.Text, !read)));
    return actions;
}

TJson MarkerDiagnostics(const TLspFile& file) {
    TJson diagnostics = TJson::array();
    if (!file.InLibrary) return diagnostics;
    // The file types are read once for all the lines.
    const TFileTypeSettingsHold hold;
    const TTextLines lines(file.Text);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.Line(i);
        if (!TTextSourceFileOperation::IsMarkerLine(line)) continue;
        const TMarkerLineCheck check = CheckMarkerLine(file.Path, line);
        if (check.Kind != TMarkerLineCheck::Fine) diagnostics.push_back(Diagnostic(lines, i, check));
    }
    return diagnostics;
}

}  // namespace pinlore::cli
