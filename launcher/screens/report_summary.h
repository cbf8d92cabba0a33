// The Report page's summary of a written report: what went in, by kind, and
// the archive's size, as one line in the interface language, for example
// "description, 2 logs, 1 crash dump, 3 saves, launcher details: 12.4 MB".
//
// Pure rules over the report's facts: no Windows calls, no state.
#pragma once

#include "report/report_rules.h"

#include <cstdint>
#include <string>

// Sizes below 1 MiB in whole KB (rounded up, at least 1), larger ones in MB
// with one decimal (a decimal comma in Portuguese); 1 MB is 1,048,576 bytes.
[[nodiscard]] std::string report_size_text(uint64_t bytes, bool portuguese);

// The kinds in archive order, each only when present, then ": " and the size.
[[nodiscard]] std::string report_summary_text(const ReportContents& contents, bool portuguese);
