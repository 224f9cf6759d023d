#pragma once
// The start of the console: the main window's load, from the settings-file
// check to the first screen.

namespace tb {
// Runs the start-up in order. Returns false when the program was told to
// end (missing settings files, a refused or cancelled start-up password).
bool StartUp();
} // namespace tb
