// Linked into bin/release_c/ProjectQuillmar.exe only, never into the product:
// a launcher release whose start-up fails. The process ends with exit code 3
// while it loads, before its entry runs, as a build that crashes at start
// would, so the self-update's tests can see the way back to the older one.
#include <windows.h>

namespace {

struct end_at_load {
    end_at_load() { ExitProcess(3); }
};
const end_at_load ending;

}  // namespace
