// Keeps the interface language choice (language_choice) as a test found it:
// a fixture member saves it when the fixture is made, may set the choice the
// test wants meanwhile, and puts the saved one back when the fixture goes.
// Used on the test's own thread.
#pragma once

#include <cstdint>

class kept_language_choice {
public:
    // The choice stays as found until the test changes it.
    kept_language_choice();
    // The choice is `during` (0 automatic, 1 Portuguese, 2 English) meanwhile.
    explicit kept_language_choice(int32_t during);
    ~kept_language_choice();
    kept_language_choice(const kept_language_choice&) = delete;
    kept_language_choice& operator=(const kept_language_choice&) = delete;

private:
    int32_t saved_;
};
