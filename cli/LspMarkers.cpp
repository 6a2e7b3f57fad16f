/*
 * Builds the language server's answers about marker lines in one open file: symbols, hover, code
 * actions, diagnostics, completions and semantic tokens. Each works on the file's current text cut
 * into lines by TTextLines and reads markers from it with the marker line parser; most answers are
 * empty when the file is not in the library. Code actions build the whole changed text with the
 * service routines and hand it to Edit, which turns it into a workspace edit, versioned when the
 * client takes versioned edits.
 */
#include "cli/LspMarkers.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/StringOps.h"
#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/MarkerCommands.h"
#include "service/MarkerTextEdits.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

namespace {

// The numbers are the Language Server Protocol's own codes for symbol kinds, diagnostic severities
// and completion item kinds, so they must keep these values.
enum TSymbolKind { kModule = 2, kNamespace = 3, kString = 15, kKey = 20 };
enum TSeverity { kWarning = 2, kHint = 4 };
enum TCompletionKind { kTextItem = 1, kFolderItem = 19 };

int MarkerKind(bool favourite) { return favourite ? kKey : kString; }

// The segments of a type path: 'A\B\' gives A and B.
std::vector<std::string> TypeSegments(const std::string& typePath) {
    // Empty segments are dropped, so "A\\B\" and "A\B" both give A and B, and an empty path gives
    // none.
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
    // No difference gives a null edit and then an empty edit list rather than an edit that changes
    // nothing.
    TJson edit = TextEditBetween(file.Text, changed);
    TJson edits = edit.is_null() ? TJson::array() : TJson::array({edit});
    // A client that takes versioned edits gets documentChanges naming the document version the
    // edit was made against; others get a plain changes map keyed by the URI.
    if (file.VersionedEdits)
        return {{"documentChanges",
                 TJson::array({{{"textDocument", {{"uri", file.Uri}, {"version", file.Version}}}, {"edits", edits}}})}};
    TJson changes = TJson::object();
    changes[file.Uri] = std::move(edits);
    return {{"changes", changes}};
}

TJson Action(const char* title, const char* kind, const TLspFile& file, std::string_view changed) {
    return {{"title", title}, {"kind", kind}, {"edit", Edit(file, changed)}};
}

bool FileTypeKnown(const std::string& path) {
    return FileTypeOfExt(Settings(), ExtractFileExt(path)) != kUndefinedFileType;
}

TJson Diagnostic(const TTextLines& lines, int line, const TMarkerLineCheck& check) {
    // Only an unsafe value is a warning; every other failed check is reported as a not-canonical
    // hint, and the range covers the whole line.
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

std::string DocumentSymbolsText(const TLspFile& file) {
    // Returns the JSON text itself rather than a TJson value, and a file outside the library gets
    // an empty array.
    if (!file.InLibrary) return "[]";
    // The tree of type path segments and markers, kept in one vector with
    // each node's children as a chain; a segment spans its children, from
    // the first line to the last. Nodes hold no containers of their own, so
    // the vector grows by moving two strings a node.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct TNode {
        std::string Name, Detail;
        int Kind = 0;
        int First = -1, Last = -1;  // lines
        std::size_t LastEnd = 0;    // characters of the last line
        std::size_t FirstChild = kNone, LastChild = kNone, Next = kNone;
    };
    const TTextLines lines(file.Text);
    // A node a marker line and a few for the segments: room for a node a
    // line costs only address space where lines hold no marker.
    std::vector<TNode> nodes;
    nodes.reserve(static_cast<std::size_t>(lines.Count()) + 16);
    // Node 0 is the root: its children become the top level of the answer, and it is never written
    // itself.
    nodes.emplace_back();
    // Appends a child at the end of the parent's chain in constant time through LastChild, so
    // children keep the order of their first line.
    auto adopt = [&nodes](std::size_t parent, std::size_t child) {
        TNode& node = nodes[parent];
        if (node.LastChild == kNone)
            node.FirstChild = child;
        else
            nodes[node.LastChild].Next = child;
        node.LastChild = child;
    };
    // The segment nodes by their type path up to and including the segment.
    std::unordered_map<std::string, std::size_t> segmentNodes;
    std::vector<std::size_t> path;
    std::string key;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.Line(i);
        if (!TTextSourceFileOperation::IsMarkerLine(line)) continue;
        TMarkerValues values;
        TTextSourceFileOperation::ReadMarkerLine(line, values);
        const std::size_t end = PositionLength(line);
        // Each marker line starts again at the root with an empty key.
        path.assign(1, 0);
        key.clear();
        for (std::string& segment : TypeSegments(values.TypePath)) {
            key += segment;
            key += '\\';
            // The would-be index is the next free slot; a node is only made when the key was
            // absent, and either way the path descends into it.
            const auto [it, added] = segmentNodes.try_emplace(key, nodes.size());
            if (added) {
                const int depth = static_cast<int>(path.size()) - 1;
                TNode& node = nodes.emplace_back();
                node.Name = std::move(segment);
                // Top-level segments are namespaces and deeper ones modules.
                node.Kind = depth == 0 ? kNamespace : kModule;
                adopt(path.back(), it->second);
            }
            path.push_back(it->second);
        }
        // The root and every segment on the path stretch to this line: First is set once, while
        // Last and LastEnd move down with each marker, so a segment spans from its first marker to
        // its last.
        for (std::size_t at : path) {
            TNode& node = nodes[at];
            if (node.First < 0) node.First = i;
            node.Last = i;
            node.LastEnd = end;
        }
        const std::size_t id = nodes.size();
        TNode& marker = nodes.emplace_back();
        marker.Kind = MarkerKind(values.IsFavourite());
        marker.Name = std::move(values.Title);
        const std::vector<std::string> hint = ValueLines(values.Hint);
        if (!hint.empty()) marker.Detail = hint.front();
        marker.First = marker.Last = i;
        marker.LastEnd = end;
        // A marker hangs under its deepest segment, or under the root when its type path has no
        // segments.
        adopt(path.back(), id);
    }
    // Written out as it goes, without a JSON value in between: a file of
    // many markers costs its answer's text and the tree, nothing more.
    // Room for the whole answer at once: a node takes under 256 bytes
    // besides its name and detail (more only where they need escapes).
    std::size_t room = 2;
    // An estimate only: the reservation avoids regrowing the string, and a longer answer still
    // grows it.
    for (const TNode& node : nodes) room += 256 + node.Name.size() + node.Detail.size();
    std::string out;
    out.reserve(room);
    auto number = [&out](std::size_t value) {
        char digits[24];
        // to_chars writes plain digits, without locale or allocation.
        const auto done = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, done.ptr);
    };
    // From column 0 of the first line to LastEnd on the last, LastEnd being PositionLength of that
    // line.
    auto range = [&](const TNode& node) {
        out += "{\"start\":{\"line\":";
        number(static_cast<std::size_t>(node.First));
        out += ",\"character\":0},\"end\":{\"line\":";
        number(static_cast<std::size_t>(node.Last));
        out += ",\"character\":";
        number(node.LastEnd);
        out += "}}";
    };
    // The object is left open so the caller can add children or close it.
    auto open = [&](const TNode& node) {
        out += "{\"name\":";
        AppendJsonString(out, node.Name);
        out += ",\"kind\":";
        number(static_cast<std::size_t>(node.Kind));
        out += ",\"range\":";
        range(node);
        out += ",\"selectionRange\":";
        range(node);
        if (!node.Detail.empty()) {
            out += ",\"detail\":";
            AppendJsonString(out, node.Detail);
        }
    };
    // Depth first without recursion: a type path may have any number of
    // segments. The stack holds the next child to write at each level.
    struct TFrame {
        std::size_t Next;
        bool First;
    };
    // The root's children are the first level; the root itself gets no object.
    std::vector<TFrame> stack{{nodes[0].FirstChild, true}};
    out += '[';
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        // A finished level is popped; if a parent level remains, its children array and the
        // parent's object are closed, while the outermost array is closed after the loop.
        if (frame.Next == kNone) {
            stack.pop_back();
            if (!stack.empty()) out += "]}";
            continue;
        }
        if (!frame.First) out += ',';
        frame.First = false;
        const TNode& node = nodes[frame.Next];
        // The frame moves to the next sibling before a child frame is pushed, since push_back may
        // reallocate the stack and leave frame dangling.
        frame.Next = node.Next;
        open(node);
        // A leaf closes at once; a node with children opens their array and they become the next
        // level. For a marker X of type "A\" the answer is
        // [{"name":"A",...,"children":[{"name":"X",...}]}].
        if (node.FirstChild == kNone) {
            out += '}';
        } else {
            out += ",\"children\":[";
            stack.push_back({node.FirstChild, true});
        }
    }
    out += ']';
    return out;
}

TJson MarkerHover(const TLspFile& file, int line) {
    // Null, meaning no hover, when the file is outside the library, the line is out of range or no
    // marker stands on it.
    if (!file.InLibrary) return nullptr;
    const TTextLines lines(file.Text);
    if (line < 0 || line >= lines.Count()) return nullptr;
    auto values = MarkerValuesAt(file.Path, file.Text, line);
    if (!values) return nullptr;
    std::string text = "Marker: " + values->Title + "\nType: " + values->TypePath;
    const std::vector<std::string> hint = ValueLines(values->Hint);
    if (!hint.empty()) {
        text += "\nHint:";
        // Each hint line is indented by four spaces under "Hint:".
        for (const std::string& one : hint) text += "\n    " + one;
    }
    text += std::string("\nFavourite: ") + (values->IsFavourite() ? "yes" : "no");
    // The read state is taken from the whole file text, not from the marker on this line.
    text += std::string("\nFile: ") + (TextIsRead(file.Text) ? "read" : "unread");
    return {{"contents", {{"kind", "plaintext"}, {"value", text}}}, {"range", lines.LineRange(line)}};
}

TJson MarkerCodeActions(const TLspFile& file, int line) {
    TJson actions = TJson::array();
    const TTextLines lines(file.Text);
    // line may equal the line count, one past the last line, so the add action can target the end
    // of the file.
    if (line < 0 || line > lines.Count()) return actions;
    // The add action needs only a known file type, so files outside the library get it too; the
    // actions below need the library.
    if (FileTypeKnown(file.Path)) {
        const TMarkerValues offered = OfferedNewMarker(file.Path, file.Text, line);
        actions.push_back(
            Action(kAddMarkerAbove, "refactor", file, TextWithNewMarker(file.Path, file.Text, line, offered)));
    }
    if (!file.InLibrary) return actions;
    if (auto values = MarkerValuesAt(file.Path, file.Text, line)) {
        const TMarkerLineCheck check = CheckMarkerLine(file.Path, lines.Line(line));
        // The fix replaces only this line's text, is tied to the diagnostic it answers and is
        // marked preferred.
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
        // The offered favourite state is the opposite of the current one.
        const bool favourite = !values->IsFavourite();
        if (auto changed = TextWithFavourite(file.Path, file.Text, line, favourite))
            actions.push_back(Action(favourite ? kMakeFavourite : kRemoveFavourite, "refactor", file, *changed));
    }
    // Every library file is offered the opposite of its current read state.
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
        // Lines that are not marker lines are skipped, and only checks that are not Fine are
        // reported.
        if (check.Kind != TMarkerLineCheck::Fine) diagnostics.push_back(Diagnostic(lines, i, check));
    }
    return diagnostics;
}

TJson MarkerCompletions(const TLspFile& file, int line, std::size_t at, const std::vector<std::string>& typePaths) {
    TJson items = TJson::array();
    const TTextLines lines(file.Text);
    if (file.InLibrary && line >= 0 && line < lines.Count()) {
        const std::string_view text = lines.Line(line);
        // A cursor past the end of the line is clamped, and only the text before it counts as
        // typed.
        at = std::min(at, text.size());
        const std::string_view typed = text.substr(0, at);
        // Completion edits replace from column from up to the cursor, both counted by
        // PositionLength.
        auto range = [&](std::size_t from) {
            return TJson{{"start", {{"line", line}, {"character", PositionLength(text.substr(0, from))}}},
                         {"end", {{"line", line}, {"character", PositionLength(typed)}}}};
        };
        const std::string open = TTextSourceFileOperation::OpenTag(kTypeTag);
        const std::size_t tag = typed.rfind(open);
        // The cursor sits inside a type value when the last open type tag before it has no close
        // tag after it.
        if (tag != std::string_view::npos &&
            typed.find(TTextSourceFileOperation::CloseTag(kTypeTag), tag) == std::string_view::npos) {
            // The segment being typed, after the last "\\" of the path.
            const std::string_view path = typed.substr(tag + open.size());
            const std::size_t cut = path.rfind('\\');
            // Only the segment after the last backslash is replaced: a typed path "A\Bo" gives
            // from just after "A\", so choosing "Box" writes "Box\".
            const std::size_t from = tag + open.size() + (cut == std::string_view::npos ? 0 : cut + 1);
            for (const std::string& segment : NextTypeSegments(typePaths, path))
                items.push_back({{"label", segment},
                                 {"kind", kFolderItem},
                                 {"filterText", segment},
                                 {"textEdit", {{"range", range(from)}, {"newText", segment + "\\"}}}});
        } else if (auto completed = CompletedMarkerLine(file.Path, file.Text, line, typed)) {
            // Otherwise a single item may offer the whole marker line, replacing from
            // completed->From up to the cursor.
            items.push_back({{"label", "Marker line"},
                             {"kind", kTextItem},
                             {"detail", completed->Line},
                             {"filterText", std::string(typed.substr(completed->From))},
                             {"textEdit", {{"range", range(completed->From)}, {"newText", completed->Line}}}});
        }
    }
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

TJson SemanticTokensLegend() {
    // The order must match TToken below: title is string 0, type namespace 1, hint comment 2,
    // favourite keyword 3.
    return {{"tokenTypes", {"string", "namespace", "comment", "keyword"}}, {"tokenModifiers", TJson::array()}};
}

TJson MarkerSemanticTokens(const TLspFile& file) {
    enum TToken { kTitleToken = 0, kTypeToken = 1, kHintToken = 2, kFavouriteToken = 3 };
    TJson data = TJson::array();
    if (!file.InLibrary) return {{"data", data}};
    const TTextLines lines(file.Text);
    // Tokens are encoded relative to the previous one, five numbers each: line delta, start delta
    // (absolute when the line changed), length, type and no modifiers; lastLine starting at 0
    // makes the first delta its own line.
    int lastLine = 0;
    std::size_t lastStart = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.Line(i);
        if (!TTextSourceFileOperation::IsMarkerLine(line)) continue;
        struct TSpan {
            std::size_t From, To;
            int Type;
        };
        std::vector<TSpan> spans;
        for (const auto& [tag, type] :
             {std::pair{kTitleTag, kTitleToken}, std::pair{kTypeTag, kTypeToken}, std::pair{kHintTag, kHintToken}}) {
            const std::string open = TTextSourceFileOperation::OpenTag(tag);
            // Each value is the text between its open tag and the first close tag after it; a
            // missing tag or an unclosed value gives no span.
            const std::size_t at = line.find(open);
            if (at == std::string_view::npos) continue;
            std::size_t from = at + open.size();
            const std::size_t to = line.find(TTextSourceFileOperation::CloseTag(tag), from);
            if (to == std::string_view::npos) continue;
            // A favourite title's first character gets a favourite token of its own, and the title
            // token starts after it.
            if (type == kTitleToken && line.substr(from, to - from).starts_with(kFavouritePrefix)) {
                spans.push_back({from, from + 1, kFavouriteToken});
                ++from;
            }
            // An empty value gives no token.
            if (from < to) spans.push_back({from, to, type});
        }
        // Tags may stand in any order on the line, and the relative encoding needs tokens sorted
        // by start.
        std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.From < b.From; });
        for (const TSpan& span : spans) {
            const std::size_t start = PositionLength(line.substr(0, span.From));
            data.push_back(i - lastLine);
            data.push_back(i == lastLine ? start - lastStart : start);
            data.push_back(PositionLength(line.substr(span.From, span.To - span.From)));
            data.push_back(span.Type);
            data.push_back(0);
            lastLine = i;
            lastStart = start;
        }
    }
    return {{"data", std::move(data)}};
}

}  // namespace pinlore::cli
