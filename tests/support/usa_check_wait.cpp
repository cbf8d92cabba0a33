/*
 * Polls the game state until it leaves checking; after a timeout the test fails, and the returned
 * value may still be checking.
 */
#include "usa_check_wait.h"

#include "install/game_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

int wait_for_usa_check()
{
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (game_state.load() == checking) {
        if (GetTickCount64() > deadline) {
            ADD_FAILURE() << "the USA check was still running after 30 s";
            break;
        }
        Sleep(2);
    }
    return game_state.load();
}
