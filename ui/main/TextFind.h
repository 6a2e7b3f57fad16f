#pragma once
// Find and replace in the active page: forward from the caret, ASCII letters
// compared without case, one confirmed replacement at a time.
#include <QString>
#include <cstddef>
#include <string_view>

namespace pinlore {

class TSynEditor;

// Offset of the first occurrence of what in text that begins at start or
// later, A to Z compared without case and every other byte exactly; npos
// when none (or what is empty).
std::size_t FindTextFrom(std::string_view text, std::string_view what, std::size_t start);

// Asks "Find Text" for the text (prefilled with text; Cancel keeps it); a
// non-empty answer becomes text and is searched for.
void Find(TSynEditor* editor, QString& text);
// Selects the next occurrence from the end of the selection (or the caret);
// shows "Search string '...' not found. " when there is none. Does not wrap.
bool FindNext(TSynEditor* editor, const QString& text);
// Asks for the two texts in the replace window, then ReplaceNext.
bool Replace(TSynEditor* editor, QString& from, QString& to);
// Finds the next occurrence and, when the user says Yes, replaces it as one
// undoable edit; the caret then stands after the replacement.
bool ReplaceNext(TSynEditor* editor, const QString& from, const QString& to);

}  // namespace pinlore
