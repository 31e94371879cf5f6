// Fuzz entry of the XLSX reader: any bytes either read as a sheet or fail with
// XlsxReadError; anything else (a crash, a hang, another exception) is a fault.
//
// Mutated zips mostly fail their checksums, so an input whose first byte is 1, 2 or 3 is
// instead the sheet, shared-string or workbook XML of an otherwise valid package: that way
// the fuzzer reaches the XML reading too.

#include "services/xlsx_reader.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace {

// A plain pointer, so the literals joined to it below are first wrapped in std::string.
const char *const MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts refer to each other: the root relationship leads to the workbook, its sheet's r1 to
// sheet1.xml, and cell A1 holds index 0 into the shared strings, which is "Item Name". Keep the
// ids and targets in step, or the reader would stop before it reaches the replaced part.
std::map<std::string, std::string> valid_package()
{
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    return {
        {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"r1\" Type=\"" + REL
                            + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + MAIN + "\" xmlns:r=\"" + REL
                                + "\"><sheets><sheet name=\"Menu\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"r1\" Type=\"" + REL
                                           + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Type=\""
                                           + REL + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + MAIN
                                         + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + MAIN + "\"><si><t>Item Name</t></si></sst>"},
    };
}

// The parts stored uncompressed in a zip held in memory.
std::string zip_of(const std::map<std::string, std::string> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the buffer; this extra one keeps the finished
    // bytes readable afterwards.
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto &[name, content] : parts) {
        // The last argument 0 leaves ownership with the caller. libzip reads the content only in
        // zip_close, so `parts` must stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive is written here. A failure is the harness's own and not the reader's, so it
    // stops the run instead of passing as a refused input.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot build the package: %s\n", zip_strerror(archive));
        __builtin_trap();
    }
    std::string bytes;
    zip_source_open(buffer);
    // The size is found by seeking to the end, and the position is then put back to the start for
    // the read.
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// XlsxReadError is an accepted outcome and is swallowed; another exception leaves the function and
// ends the run. A sheet that is returned must also keep its positions in range.
void read_checked(std::string_view bytes)
{
    try {
        const brewnest::XlsxSheet sheet = brewnest::read_active_sheet_from_bytes(bytes);
        for (const auto &row : sheet.rows) {
            // Row numbers count from 1 and include the maximum, while columns below count from 0
            // and exclude it.
            if (row.number < 1 || row.number > brewnest::XLSX_MAX_ROW)
                __builtin_trap();
            for (const auto &[column, cell] : row.cells) {
                if (column < 0 || column >= brewnest::XLSX_MAX_COLUMN)
                    __builtin_trap();
            }
        }
    } catch (const brewnest::XlsxReadError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The order gives the first byte its meaning: 1 replaces the sheet, 2 the shared strings, 3
    // the workbook.
    const char *const xml_parts[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml"};
    // The size is tested first because an empty input has no first byte. A normal zip starts with
    // "PK", so it takes the other branch.
    if (size > 0 && data[0] >= 1 && data[0] <= 3) {
        auto parts = valid_package();
        // The selector byte is cut off, so an input of the single byte 2 gives an empty
        // shared-string part.
        parts[xml_parts[data[0] - 1]] = std::string(bytes.substr(1));
        // The temporary string lives until the call returns, which keeps the view into it valid.
        read_checked(zip_of(parts));
    } else {
        read_checked(bytes);
    }
    return 0;
}
