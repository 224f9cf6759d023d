#pragma once
// The page switch's set-up steps of the user-administration pages.

namespace tb {
// Registers them with the shell (SetPageSetUp); part of RegisterUserPages.
void RegisterUserPageSetUps();
} // namespace tb
