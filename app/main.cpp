// Pinlore, the desktop program.
#include "ui/main/Program.h"

int main(int argc, char** argv) { return pinlore::RunPinlore(argc, argv); }
