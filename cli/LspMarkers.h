#pragma once
// The language server's answers about markers, each made from the text of a
// file as the editor holds it (or from the library's index), as JSON values
// of the protocol. Every change they offer is computed by the core's text
// routines (service/MarkerTextEdits.h) and handed to the editor as an edit;
// nothing here writes a file.
#include <string>
#include <string_view>
#include <vector>

#include "cli/LspSymbolIndex.h"
#include "cli/LspText.h"

namespace pinlore::cli {

// A file as the server sees it: its path, its URI and its text.
struct TLspFile {
    std::string Path;
    std::string Uri;
    std::string Text;
    // Under a search path of the library (or listed by it): only then are its
    // markers answered for.
    bool InLibrary = false;
    // The document's version as the editor announced it (null for a file
    // not open in it); with VersionedEdits, every edit names it, so that the
    // editor refuses it on any other text.
    TJson Version;
    bool VersionedEdits = false;
};

// SymbolInformation[] of the index's finds.
TJson WorkspaceSymbols(const std::vector<TSymbolHit>& hits);
// DocumentSymbol[] as JSON text: the file's markers under their type paths'
// segments.
std::string DocumentSymbolsText(const TLspFile& file);
// Hover of the marker on the line; null elsewhere.
TJson MarkerHover(const TLspFile& file, int line);
// CodeAction[] at the line.
TJson MarkerCodeActions(const TLspFile& file, int line);
// Diagnostic[] of the file's marker lines.
TJson MarkerDiagnostics(const TLspFile& file);
// CompletionList at byte at of the line: inside a type path's tag the next
// segments of the library's type paths, and where a marker line is begun
// the whole line.
TJson MarkerCompletions(const TLspFile& file, int line, std::size_t at, const std::vector<std::string>& typePaths);
// SemanticTokens of the file's marker lines: title, type path, hint and the
// favourite mark, typed as SemanticTokensLegend names them.
TJson MarkerSemanticTokens(const TLspFile& file);
TJson SemanticTokensLegend();

// Code action titles, as the editor shows them.
inline constexpr const char* kAddMarkerAbove = "Add marker above";
inline constexpr const char* kRemoveMarker = "Remove marker";
inline constexpr const char* kMakeFavourite = "Make favourite";
inline constexpr const char* kRemoveFavourite = "Remove from favourites";
inline constexpr const char* kMarkRead = "Mark file as read";
inline constexpr const char* kMarkUnread = "Mark file as unread";
inline constexpr const char* kRewriteMarker = "Rewrite the marker line canonically";

}  // namespace pinlore::cli
