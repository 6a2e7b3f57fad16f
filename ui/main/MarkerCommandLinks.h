#pragma once
// The marker commands' view of the editor pages and of the marker list: what
// the commands ask of them, answered by the two areas.
#include "ui/main/MarkerCommandsArea.h"

namespace pinlore {

class TEditorPages;
class TSynEditor;
class TMain;
class TMarkerListArea;

class TPagesForMarkers final : public TMarkerPages {
public:
    explicit TPagesForMarkers(TEditorPages& pages) : Pages_(pages) {}
    std::string ActiveFile() const override;
    int CaretLine() const override;
    bool PageText(const std::string& fileName, TWorkText& text) const override;
    std::optional<TFileVersion> PageVersion(const std::string& fileName) const override;
    void SetPageReadState(const std::string& fileName, bool isRead) override;
    void PageWritten(const std::string& fileName) override;
    void PageTextWritten(const std::string& fileName, const std::vector<std::string_view>& pageText,
                         const TFileVersion& version) override;

private:
    // The page a command works on for the file (the first that shows it).
    TSynEditor* EditorOfFile(const std::string& fileName) const;
    TEditorPages& Pages_;
};

class TRowsForMarkers final : public TMarkerRows {
public:
    TRowsForMarkers(TMain& main, TMarkerListArea& list) : Main_(main), List_(list) {}
    TCodeInfoObj* SelectedMarker() const override;
    void AddRow(std::unique_ptr<TCodeInfoObj> marker) override;
    void UpdateSelectedRow() override;
    void RemoveSelectedRow() override;
    void AddTypePath(const std::string& typePath) override;
    void ReloadRows() override;

private:
    TMain& Main_;
    TMarkerListArea& List_;
};

// Connects the marker commands to the pages and the list, Ctrl+Enter and the
// list's in-place rename included; the frame calls it once its areas exist.
void LinkMarkerCommands(TMain& main);

}  // namespace pinlore
