// Constants that identify this launcher build and what it was configured
// with, written by the build itself into one generated source
// (cmake/build_constants.cmake): the source commit and build date, and the
// cache settings QUILLMAR_USA_DIGEST, QUILLMAR_REPOSITORY_URL,
// QUILLMAR_REPOSITORY_PORT, QUILLMAR_TRUSTED_KEYS and QUILLMAR_RELEASE_NUMBER,
// which the configure step has checked. Each program links the one generated
// source it is built with. Read-only; any thread.
#pragma once

// 40 lower-case hexadecimal digits of the source commit, or empty when the
// launcher was built outside a git checkout: the end of launcher_commit_record,
// which carries the commit into the executable behind a fixed prefix for the
// release tool.
extern const char launcher_commit_record[];
extern const char* const launcher_commit;

// The build date, "YYYY-MM-DD".
extern const char launcher_build_date[];

// SHA-256 of the USA release's default.xex, 64 upper-case hexadecimal digits.
extern const char expected_usa_digest[];

// The project's public source repository on GitHub: the clone source of the
// rebuild, the host of the launcher releases and of the commit list.
// "https://" + host + "/owner/name", without a trailing slash.
extern const char repository_url[];

// The host part of repository_url, the server name for HTTPS requests.
extern const wchar_t repository_host[];

// The HTTPS port of repository_host: 443, or a local test server's port.
extern const unsigned short repository_port;

// The public keys a release's signature must verify with: P-256 keys as 128
// upper-case hexadecimal digits (X then Y), separated by commas; empty when
// the build takes releases unsigned (update/release_signature.h).
extern const char trusted_release_keys[];

// Where players send a problem report (QUILLMAR_SUPPORT_ADDRESS): an e-mail
// address or an https:// address, or empty when the build names none.
extern const char support_address[];

// This launcher's release number: it takes only a release numbered above it.
// 0 for a developer build. launcher_release_record carries it into the
// executable behind a fixed prefix for the release tool.
extern const char launcher_release_record[];
extern const unsigned long long launcher_release_number;
