#include "service/MarkerLocator.h"

#include "markers/FileIO.h"
#include "markers/SourceFileOperation.h"

namespace pinlore {

int TMarkerLocator::LineOf(const TCodeInfoObj& marker) {
    TFileText& file = Files_[marker.OwnerFile];
    if (!file.Loaded) {
        file.Loaded = true;
        try {
            if (FileExists(marker.OwnerFile)) {
                file.Lines = TTextSourceFileOperation::LoadTextFile(marker.OwnerFile);
                // The editor shows the file without its read marker line.
                TReadMarkerInfo read = TTextSourceFileOperation::FindReadMarker(file.Lines);
                if (read.Found) {
                    file.ReadMarkerIndex = read.LineIndex;
                    file.Lines.erase(file.Lines.begin() + read.LineIndex);
                }
            }
        } catch (const EFileError&) {
            file.Lines.clear();
        }
    }
    int index = TTextSourceFileOperation::LineIndexOfText(file.Lines, ComposeMarkerLineFor(marker));
    if (index < 0) return 0;
    // Back to the lines on disk, where the read marker line still stands.
    if (file.ReadMarkerIndex >= 0 && index >= file.ReadMarkerIndex) ++index;
    return index + 1;
}

}  // namespace pinlore
