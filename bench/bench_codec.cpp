// Composes and reads back one million marker lines and prints the rate of each.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"

using namespace pinlore;
using Clock = std::chrono::steady_clock;

int main() {
    constexpr int kLines = 1'000'000;
    TTextSourceFileOperation op;
    // Braces as the comment delimiters, so each composed line is wrapped in { and }.
    op.CommentStart = "{";
    op.CommentFinish = "}";

    // 64 records cycled over the million lines; every fifth carries a two-line hint with CRLF and
    // every ninth a "-" title prefix, so records 0 and 45 have both.
    std::vector<TCodeInfoObj> records(64);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].Title = "Marker title number " + std::to_string(i);
        records[i].TypePath = "Parsing\\Lexer\\Group" + std::to_string(i % 7) + "\\";
        records[i].Hint = (i % 5 == 0) ? "first line\r\nsecond line of the hint" : "A hint of ordinary length";
        records[i].TitlePrefix = (i % 9 == 0) ? "-" : "";
    }

    std::vector<std::string> lines;
    lines.reserve(kLines);
    std::size_t bytes = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(op.ComposeMarkerLine(records[static_cast<std::size_t>(i) % records.size()]));
        bytes += lines.back().size();
    }
    auto t1 = Clock::now();

    std::size_t check = 0;
    // One record reused for every line; each read overwrites its fields.
    TCodeInfoObj r;
    for (const auto& line : lines) {
        if (!TTextSourceFileOperation::IsMarkerLine(line)) continue;
        TTextSourceFileOperation::ReadMarkerLine(line, r);
        // The sum is printed, so the parsed fields feed the output.
        check += r.Title.size() + r.TypePath.size();
    }
    auto t2 = Clock::now();

    double compose = std::chrono::duration<double>(t1 - t0).count();
    double parse = std::chrono::duration<double>(t2 - t1).count();
    // Decimal megabytes: 60,000,000 bytes prints 60.0 MB.
    std::printf("marker lines: %d (%.1f MB)\n", kLines, bytes / 1e6);
    // Rate is lines over seconds: 1,000,000 lines in 0.5 s prints 2000000 lines/s.
    std::printf("compose: %.3f s, %.0f lines/s\n", compose, kLines / compose);
    std::printf("parse:   %.3f s, %.0f lines/s (check %zu)\n", parse, kLines / parse, check);
    return 0;
}
