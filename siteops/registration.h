#pragma once
// Start-up step of the site-operation pages: tells the shell how to make them
// and fills the shell's hooks they answer (shell/hooks.h).

namespace tb {

// Registers the page makers, set-up steps and hooks of this folder; called
// once before the first page is made.
void RegisterSiteOpsPages();

} // namespace tb
