// Keeps the interface language choice as a test found it (kept_language.h).
#include "kept_language.h"

#include "platform/localization.h"

kept_language_choice::kept_language_choice() : saved_(language_choice.load()) {}

kept_language_choice::kept_language_choice(int32_t during) : saved_(language_choice.load())
{
    language_choice.store(during);
}

kept_language_choice::~kept_language_choice()
{
    language_choice.store(saved_);
}
