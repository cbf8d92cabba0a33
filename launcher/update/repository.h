// The project's public source repository on GitHub: the clone source of the
// rebuild, the host of the launcher releases and of the commit list. Set when
// the build is configured (QUILLMAR_REPOSITORY_URL); read by any thread.
#pragma once

// "https://" + host + "/owner/name", without a trailing slash.
extern const char repository_url[];

// The host part of repository_url, the server name for HTTPS requests.
extern const wchar_t repository_host[];
