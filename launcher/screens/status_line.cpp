/*
 * Holds the current page and status message, starting at Home with no message.
 */
#include "screens/status_line.h"

Page current_page = Home;
std::string status_text;
bool status_is_error = false;

void set_status(const std::string& text, bool is_error)
{
    status_text = text;
    status_is_error = is_error;
}

void clear_status()
{
    status_text.clear();
}
