/*
 * Startup registration of the user pages, which consists of registering their set-up steps.
 */
#include "users/registration.h"

#include "shell/pages.h"
#include "users/pagesetup.h"

namespace tb {

void RegisterUserPages() {
    RegisterUserPageSetUps();
}

} // namespace tb
