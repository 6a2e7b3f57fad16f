#pragma once
// What an editor page holds of its file, and how the page's text goes back to
// the file. No window involved: the pages, pinlore-cli and the tests share it.
//
// A page shows the file's bytes exactly as they are (any encoding, NUL bytes,
// CR, LF or CR LF breaks, mixed), except for the first read marker line, which
// is cut out with its line break and kept as the page's read state. Saving
// puts the read marker back as the first line when the page is read and writes
// the rest of the page's bytes unchanged, through the safe write.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIO.h"

namespace pinlore {

struct TPageText {
    std::string Text;       // the bytes the page shows
    std::string LineBreak;  // the file's own first break, LF when none
    bool HadReadMarker = false;
    bool IsRead = false;  // the read marker said true
    // The file's line (0-based) the read marker stood on, which is the line
    // of the page before which it stood; -1 without one.
    int ReadMarkerLine = -1;
};

// Cuts the first read marker line (with its break) out of the file's bytes.
// A read marker on the last line without a break takes the break before it,
// so that the page does not end in a break the file did not have there.
TPageText SplitPageText(std::string_view fileBytes);

// The bytes a page of that text is saved as: the read marker line (with the
// delimiters of the file's type) and the file's break first when isRead.
std::string ComposePageFile(const std::string& fileName, std::string_view pageText, bool isRead,
                            std::string_view lineBreak);
// What goes before the page's text in the file: the read marker line and
// its break, or nothing. The page's text may come in pieces of whole lines.
std::string PageFileHead(const std::string& fileName, const std::vector<std::string_view>& pageText, bool isRead,
                         std::string_view lineBreak);

// Reads the file and splits it. Throws EFileError. version, when given,
// receives the state of the file the text was read from.
TPageText LoadPageFile(const std::string& fileName, TFileVersion* version = nullptr);

// Writes the page's text to the file through the safe write, then sets the
// library's read flag of the file (when a library is open) to isRead. Throws
// EFileError, in which case neither the file nor the library changed. With
// expected (the version the page loaded or last saved) the file is written
// only when it is still that version; else EFileChanged is thrown and nothing
// changes. Returns the version written.
TFileVersion SavePageFile(const std::string& fileName, std::string_view pageText, bool isRead,
                          std::string_view lineBreak, const TFileVersion* expected = nullptr);

// What a file looked like on disk when a page last read or wrote it: a file
// changed by another program gives another stamp.
struct TPageStamp {
    bool Exists = false;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::uint64_t Inode = 0;
    bool operator==(const TPageStamp&) const = default;
};
TPageStamp StampOfFile(const std::string& fileName);

}  // namespace pinlore
