/*
 * Edits a file's text in memory for the marker commands: it adds, removes and favourites markers,
 * sets the read marker, completes a typed marker line and checks a marker line. Each edit loads
 * the text into TEditedText, changes only the lines concerned using the comment syntax picked by
 * the file's extension, and joins the result with Joined. CheckMarkerLine reports unsafe values or
 * a non-canonical form, and offers a repaired line only when SteadyLine finds it is a fixed point
 * of composing and reading back.
 */
#include "service/MarkerTextEdits.h"

#include <set>

#include "base/EditedText.h"
#include "base/StringOps.h"
#include "service/MarkerCommands.h"

namespace pinlore {

namespace {

TTextSourceFileOperation OperationOfFile(const std::string& fileName) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(fileName)));
}

// The edited text; a text whose last line had no break keeps it so (an
// editor's buffer is changed where the marker changes, and nowhere else).
std::string Joined(const TEditedText& edited, std::string_view text) {
    std::string scratch, out;
    for (std::string_view piece : edited.Pieces(scratch)) out.append(piece);
    const bool openEnd = !text.empty() && text.back() != '\n' && text.back() != '\r';
    // When the input ends without a line break but the joined pieces end with one, that break is
    // cut, so "a\nb" still comes back without a final break.
    if (openEnd && out.ends_with(edited.LineBreak())) out.resize(out.size() - edited.LineBreak().size());
    return out;
}

bool SameValues(const TMarkerValues& a, const TMarkerValues& b) {
    // Only the values a marker line holds are compared; OwnerFile and FileExt are not.
    return a.Title == b.Title && a.TitlePrefix == b.TitlePrefix && a.TypePath == b.TypePath && a.Hint == b.Hint;
}

// The line as the line's own values compose it, when that is a fixed point:
// it reads back to the same values and composes to itself again.
std::optional<std::string> SteadyLine(const TTextSourceFileOperation& op, std::string_view line,
                                      const TMarkerValues& values) {
    std::string fixed = op.LineWithValues(line, values);
    TMarkerValues back;
    TTextSourceFileOperation::ReadMarkerLine(fixed, back);
    // The second compose catches lines that would keep changing each time they are rewritten.
    if (!SameValues(back, values) || op.LineWithValues(fixed, back) != fixed) return std::nullopt;
    return fixed;
}

// The value without the texts that would end its tag or its comment early.
std::string WithoutUnsafeTexts(std::string value, const std::string& commentFinish) {
    std::vector<std::string> texts;
    for (const char* tag : {kMarkerTag, kTitleTag, kTypeTag, kHintTag, kReadTag}) {
        texts.push_back(TTextSourceFileOperation::OpenTag(tag));
        texts.push_back(TTextSourceFileOperation::CloseTag(tag));
    }
    if (!commentFinish.empty()) texts.push_back(commentFinish);
    // Removal repeats until a whole pass erases nothing, because erasing one text can join its
    // neighbours into another unsafe text.
    for (bool again = true; again;) {
        again = false;
        for (const std::string& text : texts) {
            // The search resumes at p, since the erase can bring a new match to that very place.
            for (std::size_t p = value.find(text); p != std::string::npos; p = value.find(text, p)) {
                value.erase(p, text.size());
                again = true;
            }
        }
    }
    return value;
}

}  // namespace

std::optional<std::string> LineWithoutMarker(const TTextSourceFileOperation& op, std::string_view line,
                                             const TMarkerValues& marker) {
    const std::string composed = op.ComposeMarkerLine(marker);
    // A line that is exactly the composed marker, case ignored, has nothing left and is deleted.
    if (SameText(line, composed)) return std::nullopt;
    // The composed marker text is cut out, and whatever else is on the line stays.
    if (ContainsText(composed, line)) return op.WithoutMarkerText(line, composed);
    // Other delimiters than its type's: the marker's comment goes, code
    // beside it stays.
    return op.LineWithoutTag(line, kMarkerTag, true);
}

std::optional<TMarkerValues> MarkerValuesAt(const std::string& fileName, std::string_view text, int lineIndex) {
    TEditedText edited(text);
    // A line index outside the text gives no values.
    if (lineIndex < 0 || lineIndex >= edited.LineCount()) return std::nullopt;
    const std::string_view line = edited.LineAt(lineIndex);
    if (!TTextSourceFileOperation::IsMarkerLine(line)) return std::nullopt;
    TMarkerValues values;
    TTextSourceFileOperation::ReadMarkerLine(line, values);
    values.OwnerFile = fileName;
    values.FileExt = ExtractFileExt(fileName);
    return values;
}

bool TextIsRead(std::string_view text) {
    TEditedText edited(text);
    int index = -1;
    // Only the first read marker line decides.
    return edited.FindLine([](std::string_view line) { return TTextSourceFileOperation::IsReadMarkerLine(line); },
                           index) &&
           TTextSourceFileOperation::ReadMarkerValue(edited.LineAt(index));
}

TMarkerValues OfferedNewMarker(const std::string& fileName, std::string_view text, int lineIndex) {
    TMarkerValues offered;
    offered.Title = "New marker";
    TEditedText edited(text);
    const int count = edited.LineCount();
    // The index is clamped to 0..count, so count stands for after the last line.
    lineIndex = lineIndex < 0 ? 0 : (lineIndex > count ? count : lineIndex);
    auto typeAt = [&](int index) -> bool {
        const std::string_view line = edited.LineAt(index);
        if (!TTextSourceFileOperation::IsMarkerLine(line)) return false;
        TMarkerValues values;
        TTextSourceFileOperation::ReadMarkerLine(line, values);
        if (Trim(values.TypePath).empty()) return false;
        offered.TypePath = values.TypePath;
        return true;
    };
    // The nearest typed marker above the place wins, then the nearest from the place downward; a
    // type that is only whitespace is skipped.
    for (int i = lineIndex - 1; i >= 0; --i)
        if (typeAt(i)) return offered;
    for (int i = lineIndex; i < count; ++i)
        if (typeAt(i)) return offered;
    // With no typed marker in the text, the type comes from the file name and ends with a
    // backslash.
    offered.TypePath = WithTrailingBackslash(OfferedTypePath(fileName));
    return offered;
}

std::string TextWithNewMarker(const std::string& fileName, std::string_view text, int lineIndex,
                              const TMarkerValues& marker) {
    TEditedText edited(text);
    const int count = edited.LineCount();
    // An index equal to the line count appends after the last line.
    edited.InsertBefore(lineIndex < 0 ? 0 : (lineIndex > count ? count : lineIndex),
                        OperationOfFile(fileName).ComposeMarkerLine(marker));
    return Joined(edited, text);
}

std::optional<std::string> TextWithoutMarker(const std::string& fileName, std::string_view text, int lineIndex) {
    auto marker = MarkerValuesAt(fileName, text, lineIndex);
    if (!marker) return std::nullopt;
    TEditedText edited(text);
    auto rest = LineWithoutMarker(OperationOfFile(fileName), edited.LineAt(lineIndex), *marker);
    // When nothing of the line is left, the line itself is removed.
    edited.Replace(lineIndex, rest ? TStringList{std::move(*rest)} : TStringList{});
    return Joined(edited, text);
}

std::optional<std::string> TextWithFavourite(const std::string& fileName, std::string_view text, int lineIndex,
                                             bool favourite) {
    auto marker = MarkerValuesAt(fileName, text, lineIndex);
    // No change is needed, or no marker is there: nothing is returned.
    if (!marker || marker->IsFavourite() == favourite) return std::nullopt;
    // Without its mark such a title would still read back as a favourite.
    if (!favourite && marker->Title.rfind(kFavouritePrefix, 0) == 0) return std::nullopt;
    TMarkerValues now = *marker;
    now.TitlePrefix = std::string(favourite ? kFavouritePrefix : "");
    TEditedText edited(text);
    edited.Replace(lineIndex, {OperationOfFile(fileName).LineWithValues(edited.LineAt(lineIndex), now)});
    return Joined(edited, text);
}

std::string TextWithReadState(const std::string& fileName, std::string_view text, bool isRead) {
    const TTextSourceFileOperation op = OperationOfFile(fileName);
    TEditedText edited(text);
    auto holds = [](std::string_view line) { return TTextSourceFileOperation::HasTagPair(kReadTag, line); };
    // Every read tag pair is removed first, and lines left empty go, so repeated calls never pile
    // up read lines.
    for (int i : edited.LinesWhere(holds)) {
        auto rest = op.LineWithoutTag(edited.LineAt(i), kReadTag);
        edited.Replace(i, rest ? TStringList{std::move(*rest)} : TStringList{});
    }
    // The single read marker line always goes at the top.
    if (isRead) edited.InsertBefore(0, op.ComposeReadMarkerLine());
    return Joined(edited, text);
}

std::optional<TMarkerLineCompletion> CompletedMarkerLine(const std::string& fileName, std::string_view text,
                                                         int lineIndex, std::string_view typed) {
    const TTextSourceFileOperation op = OperationOfFile(fileName);
    std::size_t from = 0;
    while (from < typed.size() && (typed[from] == ' ' || typed[from] == '\t')) ++from;
    const std::string_view start = typed.substr(from);
    // At least the comment start must be typed, and a file type without a comment syntax gets no
    // completion.
    if (op.CommentStart.empty() || start.size() < op.CommentStart.size()) return std::nullopt;
    std::string line = op.ComposeMarkerLine(OfferedNewMarker(fileName, text, lineIndex));
    // The typed text must be a prefix of the offered line, case included.
    if (!line.starts_with(start)) return std::nullopt;
    return TMarkerLineCompletion{from, std::move(line)};
}

std::vector<std::string> NextTypeSegments(const std::vector<std::string>& typePaths, std::string_view typed) {
    const std::size_t cut = typed.rfind('\\');
    // For example, typed "Lang\Cp" gives done "Lang\"; the path "lang\cpp\x" matches with case
    // ignored and offers "cpp".
    const std::string_view done = cut == std::string_view::npos ? std::string_view() : typed.substr(0, cut + 1);
    std::vector<std::string> segments;
    std::set<std::string> seen;
    for (const std::string& path : typePaths) {
        // Paths no longer than done have no next segment.
        if (path.size() <= done.size() || !SameText(std::string_view(path).substr(0, done.size()), done)) continue;
        const std::size_t end = path.find('\\', done.size());
        std::string segment =
            path.substr(done.size(), end == std::string::npos ? std::string::npos : end - done.size());
        // Duplicates are dropped ignoring case, and the first spelling seen is kept.
        if (!segment.empty() && seen.insert(AsciiLowerCase(segment)).second) segments.push_back(std::move(segment));
    }
    return segments;
}

TMarkerLineCheck CheckMarkerLine(const std::string& fileName, std::string_view line) {
    TMarkerLineCheck check;
    // A line that is not a marker line gets the default check.
    if (!TTextSourceFileOperation::IsMarkerLine(line)) return check;
    const TTextSourceFileOperation op = OperationOfFile(fileName);
    TMarkerValues values;
    TTextSourceFileOperation::ReadMarkerLine(line, values);

    const TCommandResult texts = CheckMarkerTexts(values.Title, values.TypePath, values.Hint, fileName);
    if (!texts.Ok()) {
        check.Kind = TMarkerLineCheck::UnsafeValue;
        check.Message = texts.Message;
        TMarkerValues safe = values;
        safe.Title = WithoutUnsafeTexts(safe.Title, op.CommentFinish);
        safe.TypePath = WithoutUnsafeTexts(safe.TypePath, op.CommentFinish);
        safe.Hint = WithoutUnsafeTexts(safe.Hint, op.CommentFinish);
        // Read back as a scan would: the defaults of an emptied value.
        TMarkerValues back;
        TTextSourceFileOperation::ReadMarkerLine(op.ComposeMarkerLine(safe), back);
        // A fix is offered only when the emptied values pass the check, as a scan would read them.
        if (CheckMarkerTexts(back.Title, back.TypePath, back.Hint, fileName).Ok())
            check.Fixed = SteadyLine(op, line, back);
        return check;
    }
    // A line its own values compose back to unchanged is already canonical.
    if (op.LineWithValues(line, values) == line) return check;
    check.Kind = TMarkerLineCheck::NotCanonical;
    check.Message = "The marker line is not in its canonical form; it reads as the title \"" + values.Title +
                    "\" of the type \"" + values.TypePath + "\".";
    check.Fixed = SteadyLine(op, line, values);
    return check;
}

}  // namespace pinlore
