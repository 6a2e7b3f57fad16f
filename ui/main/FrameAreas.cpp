// The frame's calls into areas that are not part of the window yet. Each
// area replaces its entries here with its own when it joins the frame.
#include "ui/main/ViewFrm.h"

namespace pinlore {

// Editor pages.
bool TMain::OpenFileInPage(const std::string&) { return false; }
bool TMain::OpenMarker(const TCodeInfoObj*) { return false; }
bool TMain::ClosePages(bool) { return true; }
void TMain::SaveAllPages() {}
void TMain::ReloadAllPages() {}
void TMain::ReloadPagesOfFile(const std::string&) {}
void TMain::UpdatePageState() {}
bool TMain::AnyPageModified() const { return false; }

// Marker list and trees.
void TMain::RestoreMarkerList(int, const std::string&) {}
void TMain::RebuildTrees() {}
void TMain::RefreshMarkerListItems() {}
void TMain::RemoveListRowsOfFile(const std::string&) {}
void TMain::SetFileNodeReadState(const std::string&, bool) {}

// Marker commands: ShowReadState is in MarkerCommandsArea.cpp.

}  // namespace pinlore
