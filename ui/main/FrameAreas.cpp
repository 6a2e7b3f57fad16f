// The frame's calls into areas that are not part of the window yet. Each
// area replaces its entries here with its own when it joins the frame.
#include "ui/main/ViewFrm.h"

namespace pinlore {

// Marker commands.
void TMain::ShowReadState(bool) {}

}  // namespace pinlore
