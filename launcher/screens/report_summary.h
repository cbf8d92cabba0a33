// The Report page's summary of a written report: what went in, by kind, and
// the archive's size, as one line in the interface language, for example
// "description, 2 logs, 1 crash dump, 3 saves, launcher details: 12.4 MB".
//
// Pure rules over the report's facts: no Windows calls, no state.
#pragma once

#include "report/report_rules.h"

#include <cstdint>
#include <string>

// The archive's size as size_text (progress_rules.h) words it.
[[nodiscard]] std::string report_size_text(uint64_t bytes, bool portuguese);

// The kinds in archive order, each only when present ("no saves found" when
// they were asked for and there were none), then ": " and the size.
[[nodiscard]] std::string report_summary_text(const ReportContents& contents, bool portuguese);

// Where the player sends the archive: to the build's support address when it
// names one, else attached to a support request.
[[nodiscard]] std::string where_to_send_text(const std::string& support_address, bool portuguese);
