#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_entry.h"

namespace trimora {

// The size report for programs to read, beside the View Log text (Log):
// one record per entry in list order with its path, status, plain integer
// byte counts (original, now, saved), the percentage saved as a number with
// one decimal, where its compressed text is and what the run said of it,
// then the totals.
//   Csv:  a header line, then "path,status,original_bytes,compressed_bytes,
//         saved_bytes,saved_percent,output,detail,path_bytes,output_bytes"
//         records, the last one for "Total"; fields quoted when they need it.
//   Json: {"files": [{"path": ..., "status": ..., ...}, ...],
//          "total": {"files": N, "original_bytes": ..., ...}}.
// output is the file holding the entry's compressed text (its copy in the
// other folder, or the file itself), empty when nothing was written; detail
// is what the run said of the entry (why it failed, how a restore fell
// back), empty when nothing. Both reports are UTF-8 throughout: a path that
// is not UTF-8 shows U+FFFD for each byte that does not fit, and its bytes
// follow as path_bytes (output_bytes), every byte outside printable ASCII
// and '%' written %XX, so that each file is named exactly. Json leaves the
// _bytes fields out for a path that is UTF-8; Csv leaves them empty.
enum class TReportFormat { Log, Csv, Json };

// "log", "csv" or "json".
bool ParseReportFormat(std::string_view name, TReportFormat& format);

// What the report needs to know of the run beyond the entries.
struct TReportRun {
    bool DryRun = false;  // nothing was written: no entry has an output
};

// The whole report, each line ending with a line feed. A Log report of an
// empty list is empty (the window then shows EmptyLogMessage).
std::string ReportText(const std::vector<TFileEntry>& entries, TReportFormat format, const TReportRun& run = {});

// Where an entry's compressed text is after the run; empty when the run
// wrote none for it.
std::string OutputPathOf(const TFileEntry& entry, const TReportRun& run);

// text with every byte outside printable ASCII, and '%', written %XX.
std::string PercentEscaped(std::string_view text);

}  // namespace trimora
