#include "platform/interface_wake.h"

HANDLE interface_wake_event()
{
    // Thread-safe initialisation of a local static: the first caller creates it.
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void wake_interface()
{
    if (HANDLE event = interface_wake_event())
        SetEvent(event);
}
