#include "service/PageFile.h"

#include <sys/stat.h>

#include "base/FileIO.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore {

TPageText SplitPageText(std::string_view fileBytes) {
    TPageText page;
    page.LineBreak = LineBreakOf(fileBytes);
    const std::vector<TLineView> lines = SplitLineViews(fileBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!TTextSourceFileOperation::IsReadMarkerLine(lines[i].Text)) continue;
        page.HadReadMarker = true;
        page.IsRead = TTextSourceFileOperation::ReadMarkerValue(lines[i].Text);
        const std::size_t n = fileBytes.size();
        std::size_t begin = lines[i].Offset;
        const std::size_t lineEnd = begin + lines[i].Text.size();
        std::size_t end = lineEnd;
        // The line's own break goes with it.
        if (end < n && fileBytes[end] == '\r') {
            ++end;
            if (end < n && fileBytes[end] == '\n') ++end;
        } else if (end < n && fileBytes[end] == '\n') {
            ++end;
        }
        // Last line without a break: the break before it goes instead.
        if (end == lineEnd && i > 0) begin = lines[i - 1].Offset + lines[i - 1].Text.size();
        page.Text.reserve(fileBytes.size() - (end - begin));
        page.Text.append(fileBytes.substr(0, begin));
        page.Text.append(fileBytes.substr(end));
        return page;
    }
    page.Text.assign(fileBytes);
    return page;
}

namespace {

// Whether the first read marker line of the text says read.
bool FirstReadMarkerSaysRead(std::string_view text) {
    if (text.find("<-R->") == std::string_view::npos) return false;
    bool read = false;
    ForEachLineView(text, [&](const TLineView& line) {
        if (!TTextSourceFileOperation::IsReadMarkerLine(line.Text)) return true;
        read = TTextSourceFileOperation::ReadMarkerValue(line.Text);
        return false;
    });
    return read;
}

}  // namespace

std::string ComposePageFile(const std::string& fileName, std::string_view pageText, bool isRead,
                            std::string_view lineBreak) {
    const auto op = OperationForExt(AsciiUpperCase(ExtractFileExt(fileName)));
    // An unread page whose text holds a read marker that says read (the page
    // hid the one before it) gets a first line saying unread, so that the
    // file reads as the page says.
    if (!isRead && !FirstReadMarkerSaysRead(pageText)) return std::string(pageText);
    const std::string head = isRead ? op.ComposeReadMarkerLine() : op.ComposeUnreadMarkerLine();
    std::string out;
    out.reserve(head.size() + lineBreak.size() + pageText.size());
    out.append(head).append(lineBreak.empty() ? std::string_view("\n") : lineBreak).append(pageText);
    return out;
}

TPageText LoadPageFile(const std::string& fileName, TFileVersion* version) {
    return SplitPageText(ReadFileBytes(fileName, version));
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
