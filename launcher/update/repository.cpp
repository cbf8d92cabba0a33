/*
 * Turns the two build macros into constants and stops compilation when either is undefined.
 */
#include "update/repository.h"

#if !defined(QUILLMAR_REPOSITORY_URL) || !defined(QUILLMAR_REPOSITORY_HOST)
#error "QUILLMAR_REPOSITORY_URL and QUILLMAR_REPOSITORY_HOST are set by the build (CMake cache variable QUILLMAR_REPOSITORY_URL)"
#endif

const char repository_url[] = QUILLMAR_REPOSITORY_URL;
// The empty wide literal makes the narrow one joined to it wide.
const wchar_t repository_host[] = L"" QUILLMAR_REPOSITORY_HOST;
