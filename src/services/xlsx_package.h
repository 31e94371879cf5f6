#pragma once
// The zip container of an .xlsx file: named parts read whole, each within a size limit, and
// the part names that relationship targets point at.

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace brewnest {

class XlsxPackage {
public:
    // Keeps a (shared) reference to the bytes; throws XlsxReadError when they are not a zip.
    explicit XlsxPackage(const QByteArray &bytes);
    ~XlsxPackage();
    XlsxPackage(const XlsxPackage &) = delete;
    XlsxPackage &operator=(const XlsxPackage &) = delete;

    // The uncompressed part, or none when the archive has no such entry (names compare
    // without regard to case, as part names do). Throws XlsxReadError for an entry that is
    // damaged, encrypted or larger than XLSX_MAX_PART_BYTES.
    std::optional<QByteArray> read_part(const std::string &name) const;

private:
    QByteArray bytes_;
    zip *archive_ = nullptr;
};

// The part name that a relationship `target` of the part `source` points at: relative
// targets resolve against the source's folder, "/"-rooted ones against the package root.
// "xl/workbook.xml" + "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml".
std::string resolve_part_target(std::string_view source, std::string_view target);
// The relationships part of `source`: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationships_part(std::string_view source);

} // namespace brewnest
