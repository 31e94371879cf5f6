#pragma once
// Report tables as files an accountant opens: an .xlsx workbook (number formats, frozen header
// row, totals row) or CSV (UTF-8, RFC 4180 quoting, one header row). Either is written beside
// its target and renamed over it, so a failed export never leaves half a file.

#include "billing/report_table.h"

#include <string>

namespace brewnest {

enum class ReportFileFormat { Xlsx, Csv };

// By the extension, without regard to case; throws UserError for any other.
ReportFileFormat report_file_format(const std::string &path);

// CSV text: a byte order mark (so spreadsheet programs read UTF-8), the header row, then
// every row; CRLF line ends.
std::string report_csv_text(const ReportTable &table);

// Throws std::runtime_error when the file cannot be written.
void write_report_file(const ReportTable &table, const std::string &path);

} // namespace brewnest
