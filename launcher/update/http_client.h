// The launcher's one HTTPS client: a blocking GET over WinHTTP to the host of
// the project's repository, for the release's version.txt and the released
// launcher, and the repository's path on that host.
//
// Called on worker threads only (the update check, the launcher download),
// never on the main thread. Every call opens and closes its own session,
// connection and request and keeps nothing between calls, so calls may run at
// the same time.
#pragma once

#include <cstdint>
#include <string>

// The repository URL without "https://" + host: "/owner/name"; empty when the URL
// does not begin with that prefix.
[[nodiscard]] std::wstring repository_path();

// One blocking GET over WinHTTP to host:port (callers pass the repository port,
// 443 unless the build says otherwise); returns the final response's status, 0
// when none was obtained. Body only for 200, read in 64 KiB chunks until it
// reaches max_bytes (the last chunk is kept whole). timeout_ms applies to each of
// the four phases; total_limit_ms > 0 ends the body's reading once that many
// milliseconds have passed since the call began, and the call then returns 0 with
// an empty body (a server that drips one byte every few seconds would otherwise
// hold a 64 MiB download for days).
[[nodiscard]] int32_t http_get_in(const std::wstring& host, uint16_t port, const std::wstring& path,
                                  std::string& body_out, uint64_t max_bytes, uint32_t timeout_ms,
                                  uint32_t total_limit_ms);
