// Stands in for the built game, Torvane.exe: records its program path,
// command line and working directory, and waits while a test holds it.
//
//   QUILLMAR_GAME_RECORD  file that receives the start record
//   QUILLMAR_GAME_HOLD    name of an event to wait for (up to a minute)
#include "double_common.h"

int wmain()
{
    record_start(L"QUILLMAR_GAME_RECORD", "game");
    hold_while_asked(L"QUILLMAR_GAME_HOLD");
    return 0;
}
