#pragma once
// Start-up step of the user-administration pages: tells the shell how to make them.

namespace tb {

// Registers the page makers of this folder; called once before the first page is made.
void RegisterUserPages();

} // namespace tb
