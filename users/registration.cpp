#include "users/registration.h"

#include "shell/pages.h"
#include "users/frmmiscuserfunctions.h"
#include "users/pagesetup.h"

namespace tb {

void RegisterUserPages() {
    SetPageMaker(PageId::MiscUserFunctions, []() -> Page* { return new frmMiscUserFunctions; });
    RegisterUserPageSetUps();
}

} // namespace tb
