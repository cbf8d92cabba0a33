// Constants that identify this launcher build, written by the build itself.
#pragma once

// 40 lower-case hexadecimal digits of the source commit, or empty when the
// launcher was built outside a git checkout.
extern const char launcher_commit[];

// The build date, "YYYY-MM-DD".
extern const char launcher_build_date[];
