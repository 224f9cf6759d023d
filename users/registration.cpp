#include "users/registration.h"

#include "shell/pages.h"

namespace tb {

void RegisterUserPages() {
}

} // namespace tb
