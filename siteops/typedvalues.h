#pragma once
// Checks of values the operator picked or typed before they go into a
// command: the one check every page uses (core/inputcheck.h).
#include "core/inputcheck.h"
