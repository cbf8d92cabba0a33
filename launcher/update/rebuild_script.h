// The text of quillmar_rebuild.ps1, the script that builds the game outside a
// source checkout: it installs git when needed, clones or updates the managed
// source beside the launcher, checks out the launcher's own commit (or the
// newest main) and hands over to the repository's setup.ps1.
//
// Plain ASCII with line feeds; the rebuild start writes it after a UTF-8 byte
// order mark. Constant data, readable from any thread.
//
// With -OnlyThisCommit (a launcher that trusts release keys) it builds only
// the launcher's own commit: when the clone lacks it, the script stops and
// says why in Portuguese and English instead of building origin/main.
#pragma once

#include <cstddef>

extern const char rebuild_script_text[];
extern const size_t rebuild_script_length;
