// The pages of the content area by number: the start-up rules (--page) pick
// one and the screens draw it. Names only, so the window host's rules and the
// screens share them without either including the other.
#pragma once

#include <cstdint>

enum Page : int32_t {
    Home = 0,
    Install = 1,
    Options = 2,
    Report = 3,
};
