/*
 * Forwards each progress call to the sink installed in one file-wide pointer; with none installed,
 * calls do nothing and the position reads zero.
 */
#include "service/Progress.h"

namespace pinlore {
namespace {
TProgressSink* gSink = nullptr;
}

TProgressSink* SetProgressSink(TProgressSink* sink) {
    // Returning the old sink lets a caller put it back when done.
    TProgressSink* previous = gSink;
    gSink = sink;
    return previous;
}

void ProgressBegin(const std::string& title) {
    if (gSink) gSink->Begin(title);
}
void ProgressText(const std::string& title) {
    if (gSink) gSink->Text(title);
}
void ProgressStep(int position) {
    if (gSink) gSink->Step(position);
}
int ProgressPosition() { return gSink ? gSink->Position() : 0; }
void ProgressEnd() {
    if (gSink) gSink->End();
}

}  // namespace pinlore
