// Waiting, within a bound, for the USA check of default.xex to publish its
// verdict. Test thread only.
#pragma once

// The published game state once it has left checking (a test failure is
// added when 30 s pass first).
int wait_for_usa_check();
