// Fuzz entry of the XLSX reader: any bytes either read as a sheet or fail with
// XlsxReadError; anything else (a crash, a hang, another exception) is a fault.

#include "services/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const brewnest::XlsxSheet sheet = brewnest::read_active_sheet_from_bytes(
            std::string_view(reinterpret_cast<const char *>(data), size));
        for (const auto &row : sheet.rows) {
            if (row.number < 1 || row.number > brewnest::XLSX_MAX_ROW)
                __builtin_trap();
            for (const auto &[column, cell] : row.cells) {
                if (column < 0 || column >= brewnest::XLSX_MAX_COLUMN)
                    __builtin_trap();
            }
        }
    } catch (const brewnest::XlsxReadError &) {
    }
    return 0;
}
