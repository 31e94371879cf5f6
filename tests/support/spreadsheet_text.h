#pragma once
// Reading spreadsheets back as other programs see them: CSV text parsed by RFC 4180, and a
// workbook's sheets as LibreOffice Calc converts them to CSV (needs soffice).

#include "temp_dir.h"

#include <map>
#include <string>
#include <vector>

namespace brewnest::testing {

using Grid = std::vector<std::vector<std::string>>;

// Records and fields of CSV text: quoted fields may hold commas, doubled quotes and line
// breaks; records end in CRLF or LF. An empty line is no record.
Grid parse_csv(const std::string &text);

// Every sheet of the workbook as LibreOffice reads it, by sheet name: the cell values, or with
// `as_shown` the texts their number formats show. A failed conversion fails the calling test.
std::map<std::string, Grid> sheets_in_libreoffice(
    const std::string &workbook, const TempDir &dir, bool as_shown = false);

} // namespace brewnest::testing
