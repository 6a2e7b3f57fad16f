#pragma once
// Where library markers stand in their files on disk: for pinlore-cli's lists
// of places, the exports and the external editor.
#include <string>
#include <string_view>
#include <vector>

#include "base/EditedText.h"
#include "library/CodeLibDataUnit.h"

namespace pinlore {

// Where the markers of one file stand in it: for each marker, in the order
// given, the 1-based line on disk (the read marker line counted) of a marker
// line that reads back to the marker's title, type and hint, whatever its
// comment delimiters; 0 when the file is missing or unreadable or holds no
// such line. Each line serves one marker: identical markers get the lines of
// their copies in file order. The file is read once.
std::vector<int> MarkerLinesInFile(const std::string& file, const std::vector<const TCodeInfoObj*>& markers);

// Gives each marker of the list its line on disk as its LineHint (0 where
// MarkerLinesInFile finds none), reading each of their files once.
void AssignMarkerLines(const TDataObjList& markers);

// Whether the line is a marker line that reads back to the marker's title,
// favourite mark, type and hint, whatever its comment delimiters.
bool LineHoldsMarker(std::string_view line, const TCodeInfoObj& marker);

// The line (0-based) of the marker in a text, as the marker commands find
// it: the line `hint` (0-based; -1 for none) when it still holds the marker,
// else the first line that reads back to the marker whatever its comment
// delimiters, else the first holding the text of its canonical line in any
// letter case. False when no line does.
bool LocateMarkerLine(const TEditedText& text, const TCodeInfoObj& marker, int hint, int& index);

// The same for markers of any files, in the order given: each file is read
// once, and its lines are freed before the next file is read.
std::vector<int> MarkerLinesOf(const std::vector<const TCodeInfoObj*>& markers);

}  // namespace pinlore
