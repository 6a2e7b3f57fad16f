#include "service/PageFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/FileIO.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// The first read marker line of the text: where it starts and ends (without
// its break), and whether it says read. Only the lines holding the read
// marker's opening tag are looked at, so a text without one is passed over at
// the speed of a byte search.
struct TReadMarkerLine {
    bool Found = false;
    bool IsRead = false;
    std::size_t Begin = 0, End = 0;
};

TReadMarkerLine FirstReadMarkerLine(std::string_view text) {
    static const std::string tag = TTextSourceFileOperation::OpenTag(kReadTag);
    TReadMarkerLine found;
    for (std::size_t at = text.find(tag); at != std::string_view::npos;) {
        const std::size_t before = text.find_last_of("\r\n", at);
        const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (TTextSourceFileOperation::IsReadMarkerLine(line)) {
            found.Found = true;
            found.IsRead = TTextSourceFileOperation::ReadMarkerValue(line);
            found.Begin = begin;
            found.End = end;
            return found;
        }
        at = text.find(tag, end);
    }
    return found;
}

// The lines that end before the offset (a break is CR LF, LF or a lone CR).
int LinesBefore(std::string_view text, std::size_t offset) {
    const std::string_view head = text.substr(0, offset);
    std::size_t lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    if (head.find('\r') != std::string_view::npos)
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) ++lines;
    return static_cast<int>(lines);
}

TPageText Split(std::string_view fileBytes, std::string* whole) {
    TPageText page;
    page.LineBreak = LineBreakOf(fileBytes);
    const TReadMarkerLine marker = FirstReadMarkerLine(fileBytes);
    if (!marker.Found) {
        if (whole)
            page.Text = std::move(*whole);
        else
            page.Text.assign(fileBytes);
        return page;
    }
    page.HadReadMarker = true;
    page.IsRead = marker.IsRead;
    page.ReadMarkerLine = LinesBefore(fileBytes, marker.Begin);
    const std::size_t n = fileBytes.size();
    std::size_t begin = marker.Begin;
    std::size_t end = marker.End;
    // The line's own break goes with it.
    if (end < n && fileBytes[end] == '\r') {
        ++end;
        if (end < n && fileBytes[end] == '\n') ++end;
    } else if (end < n && fileBytes[end] == '\n') {
        ++end;
    }
    // Last line without a break: the break before it goes instead.
    if (end == marker.End && begin > 0) {
        --begin;
        if (begin > 0 && fileBytes[begin] == '\n' && fileBytes[begin - 1] == '\r') --begin;
    }
    page.Text.reserve(fileBytes.size() - (end - begin));
    page.Text.append(fileBytes.substr(0, begin));
    page.Text.append(fileBytes.substr(end));
    return page;
}

}  // namespace

TPageText SplitPageText(std::string_view fileBytes) { return Split(fileBytes, nullptr); }

std::string PageFileHead(const std::string& fileName, const std::vector<std::string_view>& pageText, bool isRead,
                         std::string_view lineBreak) {
    if (!isRead) {
        // An unread page whose text holds a read marker that says read (the
        // page hid the one before it) gets a first line saying unread, so
        // that the file reads as the page says. (No line runs over two
        // pieces: the first piece holding a read marker line holds the
        // text's first.)
        bool saysRead = false;
        for (std::string_view piece : pageText) {
            const TReadMarkerLine line = FirstReadMarkerLine(piece);
            if (!line.Found) continue;
            saysRead = line.IsRead;
            break;
        }
        if (!saysRead) return {};
    }
    const auto op = OperationForExt(AsciiUpperCase(ExtractFileExt(fileName)));
    std::string head = isRead ? op.ComposeReadMarkerLine() : op.ComposeUnreadMarkerLine();
    head.append(lineBreak.empty() ? std::string_view("\n") : lineBreak);
    return head;
}

std::string ComposePageFile(const std::string& fileName, std::string_view pageText, bool isRead,
                            std::string_view lineBreak) {
    const std::string head = PageFileHead(fileName, {pageText}, isRead, lineBreak);
    std::string out;
    out.reserve(head.size() + pageText.size());
    out.append(head).append(pageText);
    return out;
}

TPageText LoadPageFile(const std::string& fileName, TFileVersion* version) {
    std::string bytes = ReadFileBytes(fileName, version);
    return Split(bytes, &bytes);
}

TFileVersion SavePageFile(const std::string& fileName, std::string_view pageText, bool isRead,
                          std::string_view lineBreak, const TFileVersion* expected) {
    TFileVersion written =
        WriteFileBytes(fileName, ComposePageFile(fileName, pageText, isRead, lineBreak), false, expected);
    if (PublicModule()) SetFileReadFlag(fileName, isRead);
    return written;
}

TPageStamp StampOfFile(const std::string& fileName) {
    TPageStamp s;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.Exists = true;
    s.Size = st.st_size;
    s.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Inode = st.st_ino;
    return s;
}

}  // namespace pinlore
