#pragma once
// The password generator the user pages use lives in core/ (it needs no window).
#include "core/passwords.h"
