// The frame's calls into areas that are not part of the window yet. Each
// area replaces its entries here with its own when it joins the frame.
#include "ui/main/ViewFrm.h"

namespace pinlore {

// Marker list and trees.
void TMain::RestoreMarkerList(int, const std::string&) {}
void TMain::RebuildTrees() {}
void TMain::RefreshMarkerListItems() {}
void TMain::RemoveListRowsOfFile(const std::string&) {}
void TMain::SetFileNodeReadState(const std::string&, bool) {}

// Marker commands.
void TMain::ShowReadState(bool) {}

}  // namespace pinlore
