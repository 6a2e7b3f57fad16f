#pragma once
// The program entry: the application object, the data module, the main
// window and the event loop.

namespace pinlore {

// Creates the application object and runs the program; the exit code.
int RunPinlore(int argc, char** argv);
// The same on an application object that exists already. A library file
// that cannot be opened is reported in a message box and ends the program
// (exit code 1) before any window opens.
int StartPinlore();

}  // namespace pinlore
