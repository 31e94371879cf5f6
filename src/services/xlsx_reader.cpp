/*
 * Turns the bytes of an .xlsx file into the rows of its active sheet. The package relationships
 * lead to the workbook part, and the workbook's own relationships lead to the sheet and the shared
 * strings, which have to be loaded before cells can be resolved. Each XML part is pulled through
 * PartXml, which reports errors as XlsxReadError. SheetParser collects cells up to the limits and
 * finally sorts and merges them, giving the order that XlsxRow::cell needs for its binary search.
 */
#include "services/xlsx_reader.h"

#include "services/xlsx_package.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace brewnest {

namespace {

// A pull parser over one part that refuses DTDs, so entity declarations (and their
// expansion) never come into play, and that names the part in every error.
class PartXml {
public:
    PartXml(const QByteArray &content, std::string part)
        : xml_(content)
        , part_(std::move(part))
    {
    }

    // Moves to the next token; false at the end of the document.
    bool next()
    {
        // Errors surface as an Invalid token, so a loop over next() ends either at the real end of
        // the document or with an exception.
        const auto token = xml_.readNext();
        if (token == QXmlStreamReader::DTD)
            throw XlsxReadError(
                "part " + part_ + " contains a document type declaration, which workbooks never have");
        if (token == QXmlStreamReader::Invalid)
            fail();
        return token != QXmlStreamReader::EndDocument;
    }

    bool at_start(const char *local_name) const
    {
        return xml_.isStartElement() && xml_.name() == QLatin1String(local_name);
    }
    bool at_any_start() const { return xml_.isStartElement(); }
    bool at_end(const char *local_name) const
    {
        return xml_.isEndElement() && xml_.name() == QLatin1String(local_name);
    }

    // Takes unprefixed attributes only. A missing attribute and an empty one both come back as an
    // empty string, so callers cannot tell them apart.
    std::string attribute(const char *local_name) const
    {
        for (const auto &attr : xml_.attributes()) {
            if (attr.name() == QLatin1String(local_name) && attr.prefix().isEmpty())
                return attr.value().toString().toStdString();
        }
        return {};
    }
    // The relationship id of <sheet r:id="...">, whatever prefix the writer chose.
    std::string prefixed_id() const
    {
        // In XML an attribute without a prefix has no namespace, so the namespace test tells r:id
        // from a plain id.
        for (const auto &attr : xml_.attributes()) {
            if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                return attr.value().toString().toStdString();
        }
        return {};
    }

    // Call on a start tag; afterwards the reader stands on the matching end tag, so the caller's
    // next() continues with the following sibling. Text inside nested elements is included instead
    // of raising an error.
    QString element_text()
    {
        QString text = xml_.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml_.hasError())
            fail();
        return text;
    }
    // Call on a start tag; moves to its matching end tag, passing over everything nested inside.
    void skip_element()
    {
        xml_.skipCurrentElement();
        if (xml_.hasError())
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        throw XlsxReadError("part " + part_ + " is not well-formed XML (line "
            + std::to_string(xml_.lineNumber()) + "): " + xml_.errorString().toStdString());
    }

    QXmlStreamReader xml_;
    std::string part_;
};

struct Relationship {
    std::string type;
    std::string target; // part name
};

// Compares the last path segment of the type URI, so different namespace prefixes are accepted: a
// type ending in "/sharedStrings" matches "sharedStrings", one ending in "/mySharedStrings" does
// not. The strict size comparison guarantees that a character exists before the suffix to test for
// '/'.
bool type_is(const std::string &type, std::string_view kind)
{
    return type.size() > kind.size() && type.compare(type.size() - kind.size(), kind.size(), kind) == 0
        && type[type.size() - kind.size() - 1] == '/';
}

// Maps relationship ids to targets, resolved against the folder of `source` and not that of the
// .rels part. A part without relationships gives an empty map, and a repeated id keeps its last
// entry. External targets are left out because they do not name a part of the package.
std::map<std::string, Relationship> read_relationships(const XlsxPackage &package, const std::string &source)
{
    std::map<std::string, Relationship> relationships;
    const std::string part = relationships_part(source);
    const auto content = package.read_part(part);
    if (!content)
        return relationships;
    PartXml xml(*content, part);
    while (xml.next()) {
        if (xml.at_start("Relationship") && xml.attribute("TargetMode") != "External")
            relationships[xml.attribute("Id")]
                = { xml.attribute("Type"), resolve_part_target(source, xml.attribute("Target")) };
    }
    return relationships;
}

std::string find_workbook_part(const XlsxPackage &package)
{
    for (const auto &[id, relationship] : read_relationships(package, "")) {
        if (type_is(relationship.type, "officeDocument"))
            return relationship.target;
    }
    // The customary location, tried when the package relationships name no workbook.
    return "xl/workbook.xml";
}

struct SheetEntry {
    std::string name;
    std::string relationship_id;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    int active_tab = 0;
};

// Keeps the sheets in document order because activeTab is an index into that order. Only the first
// workbookView is considered; a missing or non-numeric activeTab leaves the index at 0. The range
// is checked later by read_package.
WorkbookInfo read_workbook(const QByteArray &content, const std::string &part)
{
    WorkbookInfo info;
    bool seen_view = false;
    PartXml xml(content, part);
    while (xml.next()) {
        if (xml.at_start("workbookView") && !seen_view) {
            seen_view = true;
            const std::string tab = xml.attribute("activeTab");
            int value = 0;
            const auto [end, error] = std::from_chars(tab.data(), tab.data() + tab.size(), value);
            if (error == std::errc() && end == tab.data() + tab.size())
                info.active_tab = value;
        } else if (xml.at_start("sheet")) {
            info.sheets.push_back({ xml.attribute("name"), xml.prefixed_id() });
        }
    }
    return info;
}

// The text of <si> or <is>: plain text or rich-text runs; phonetic runs are not cell text.
QString string_item_text(PartXml &xml, const char *element)
{
    QString text;
    // Runs need no case of their own, since the loop walks into them and meets each <t>:
    // <r><t>Cold </t></r><r><t>Brew</t></r> gives "Cold Brew". Phonetic runs also hold <t>
    // elements, so they are skipped whole.
    while (xml.next() && !xml.at_end(element)) {
        if (xml.at_start("t"))
            text += xml.element_text();
        else if (xml.at_start("rPh"))
            xml.skip_element();
    }
    return text;
}

// Cells refer to these strings by position, so every <si> adds an entry, even one with no text.
std::vector<std::string> read_shared_strings(const QByteArray &content, const std::string &part)
{
    std::vector<std::string> strings;
    PartXml xml(content, part);
    while (xml.next()) {
        if (!xml.at_start("si"))
            continue;
        if (strings.size() >= XLSX_MAX_SHARED_STRINGS)
            throw XlsxReadError("the shared string table has more than "
                + std::to_string(XLSX_MAX_SHARED_STRINGS) + " entries");
        strings.push_back(string_item_text(xml, "si").toStdString());
    }
    return strings;
}

// 0-based column of a reference such as "BC12"; none when it has no letters or lies beyond
// the last column a sheet can have.
std::optional<int> reference_column(const std::string &reference)
{
    int column = 0;
    std::size_t letters = 0;
    for (char ch : reference) {
        const char upper = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        if (upper < 'A' || upper > 'Z')
            break;
        // Letters count as digits from 1 to 26: "BC" is 2 * 26 + 3 = 55, returned as 54. "XFD"
        // reaches 16384, the last column allowed, and "XFE" is refused.
        column = column * 26 + (upper - 'A' + 1);
        // Checking at each letter also keeps a long run of letters from overflowing column.
        if (++letters > 3 || column > XLSX_MAX_COLUMN)
            return std::nullopt;
    }
    if (letters == 0)
        return std::nullopt;
    return column - 1;
}

// The whole text has to be a number: "", "0", "12a" and values too large for an int all give none.
std::optional<int> positive_number(const std::string &text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// Numbers as their shortest decimal text, so 22.5 stays "22.5" and 20 stays "20"; whole
// numbers written without a point or exponent are kept digit for digit.
std::string number_text(const std::string &raw)
{
    // A minus sign counts only in front. Skipping the conversion matters for long codes such as
    // barcodes or card numbers, whose last digits a double could lose.
    const bool plain_integer = !raw.empty() && raw.find_first_not_of("-0123456789") == std::string::npos
        && raw.find('-', 1) == std::string::npos;
    if (plain_integer)
        return raw;
    double value = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // Text that does not parse completely, or is out of range for a double, is passed on as
    // written.
    if (error != std::errc() || end != raw.data() + raw.size())
        return raw;
    char buffer[64];
    // Without a format argument to_chars picks the shortest text that reads back as the same
    // double: "0.10" becomes "0.1" and "2E1" becomes "20".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

// Parses one sheet. Rows and the cell count build up in members, so an instance serves a single
// parse() call, and cut_short() has meaning only after it. The shared strings are held by
// reference and have to outlive the parser.
class SheetParser {
public:
    SheetParser(const std::vector<std::string> &shared_strings)
        : shared_strings_(shared_strings)
    {
    }

    std::vector<XlsxRow> parse(const QByteArray &content, const std::string &part)
    {
        PartXml xml(content, part);
        int previous_row = 0;
        // The limit is tested before next(), so once it is reached the reader stays where the last
        // cell ended and holds_another_value can continue from there.
        while (cells_read_ < XLSX_MAX_CELLS && xml.next()) {
            if (!xml.at_start("row"))
                continue;
            // A row without a usable number is placed after the one before it: following row 7 it
            // becomes row 8.
            const int number = positive_number(xml.attribute("r")).value_or(previous_row + 1);
            previous_row = number;
            if (number > XLSX_MAX_ROW) {
                xml.skip_element();
                continue;
            }
            rows_.push_back({ number, {} });
            read_row(xml, rows_.back());
        }
        // Reaching the limit is not yet a cut: a sheet with exactly XLSX_MAX_CELLS values is
        // complete, so the flag depends on another value element following.
        if (cells_read_ >= XLSX_MAX_CELLS)
            cut_short_ = holds_another_value(xml);
        return merged();
    }

    bool cut_short() const { return cut_short_; }

private:
    // Past the cell limit: whether any cell value follows, so the import can say it read less.
    static bool holds_another_value(PartXml &xml)
    {
        try {
            while (xml.next()) {
                if (xml.at_start("v") || xml.at_start("is"))
                    return true;
            }
        } catch (const XlsxReadError &) {
            return true; // something follows, even if it is not well formed
        }
        return false;
    }

    // Reads up to </row>, or stops early right after the cell that reaches the limit. Only cells
    // with a value are stored and counted.
    void read_row(PartXml &xml, XlsxRow &row)
    {
        int previous_column = -1;
        while (xml.next() && !xml.at_end("row")) {
            if (!xml.at_start("c"))
                continue;
            const std::string reference = xml.attribute("r");
            // A cell without a reference sits right of the previous one; one with an unusable
            // reference gets no column and is dropped below.
            const std::optional<int> column
                = reference.empty() ? std::optional<int>(previous_column + 1) : reference_column(reference);
            const std::string type = xml.attribute("t");
            // Read before the column is checked, because the reader has to move past </c> even for
            // a cell that is then dropped.
            const std::optional<XlsxCell> cell = read_cell(xml, type);
            if (!column || *column >= XLSX_MAX_COLUMN)
                continue;
            // Advances for empty cells too: after an empty cell B2 (column 1), a cell without a
            // reference lands in column 2, not in column 1.
            previous_column = *column;
            if (cell) {
                row.cells.emplace_back(*column, *cell);
                if (++cells_read_ >= XLSX_MAX_CELLS)
                    return;
            }
        }
    }

    // Gathers the raw value first and interprets it once </c> is reached, by the type from the
    // cell's t attribute. Returns none for a cell without a usable value, which callers treat as
    // empty.
    std::optional<XlsxCell> read_cell(PartXml &xml, const std::string &type)
    {
        std::optional<std::string> value;
        std::optional<std::string> inline_text;
        while (xml.next() && !xml.at_end("c")) {
            if (xml.at_start("v"))
                value = xml.element_text().toStdString();
            else if (xml.at_start("is"))
                inline_text = string_item_text(xml, "is").toStdString();
            else if (xml.at_any_start())
                xml.skip_element();
        }
        if (type == "inlineStr")
            return inline_text ? std::optional<XlsxCell>({ XlsxCell::Kind::Text, *inline_text })
                               : std::nullopt;
        if (!value)
            return std::nullopt;
        // The value is an index into the shared strings. One that is not a whole number or lies
        // past the table makes the cell empty instead of failing the import; without a table that
        // holds for every such cell.
        if (type == "s") {
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), index);
            if (error != std::errc() || end != value->data() + value->size()
                || index >= shared_strings_.size())
                return std::nullopt;
            return XlsxCell { XlsxCell::Kind::Text, shared_strings_[index] };
        }
        if (type == "b")
            return XlsxCell { XlsxCell::Kind::Boolean, *value == "1" || *value == "true" ? "TRUE" : "FALSE" };
        if (type == "e")
            return XlsxCell { XlsxCell::Kind::Error, *value };
        // "str" is the text result of a formula and "d" a date in ISO form; both are kept as
        // written.
        if (type == "str" || type == "d")
            return XlsxCell { XlsxCell::Kind::Text, *value };
        if (value->empty())
            return std::nullopt; // a formula saved without its result
        // Reached by "n", by cells without a type and by types not handled above.
        return XlsxCell { XlsxCell::Kind::Number, number_text(*value) };
    }

    // Writers list rows and cells in order, but nothing in the format forces them to.
    std::vector<XlsxRow> merged()
    {
        // Both sorts have to be stable: entries with equal numbers stay in file order, which is
        // what decides the winner among duplicates.
        std::stable_sort(rows_.begin(), rows_.end(),
            [](const XlsxRow &a, const XlsxRow &b) { return a.number < b.number; });
        std::vector<XlsxRow> rows;
        for (auto &row : rows_) {
            // A row number that occurs twice becomes one row. If row 5 appears first with B = "x"
            // and again with B = "y", both cells are joined here and the pass below keeps "y".
            if (!rows.empty() && rows.back().number == row.number) {
                for (auto &cell : row.cells)
                    rows.back().cells.push_back(std::move(cell));
            } else {
                rows.push_back(std::move(row));
            }
        }
        for (auto &row : rows) {
            auto &cells = row.cells;
            std::stable_sort(
                cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            std::vector<std::pair<int, XlsxCell>> unique;
            for (auto &cell : cells) {
                if (!unique.empty() && unique.back().first == cell.first)
                    unique.back() = std::move(cell); // the later one wins
                else
                    unique.push_back(std::move(cell));
            }
            cells = std::move(unique);
        }
        return rows;
    }

    const std::vector<std::string> &shared_strings_;
    std::vector<XlsxRow> rows_;
    std::size_t cells_read_ = 0;
    bool cut_short_ = false;
};

} // namespace

// Relies on cells being ascending by column, without duplicates. Returns null for an absent cell;
// the pointer goes into this row and is invalid once its cells change.
const XlsxCell *XlsxRow::cell(int column) const
{
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
        [](const auto &entry, int wanted) { return entry.first < wanted; });
    return found != cells.end() && found->first == column ? &found->second : nullptr;
}

namespace {

// Follows the chain from package to workbook to sheet, where a missing link is an error. A missing
// shared string table is not, since a sheet of numbers or inline texts needs none.
XlsxSheet read_package(const QByteArray &bytes)
{
    const XlsxPackage package(bytes);

    const std::string workbook_part = find_workbook_part(package);
    const auto workbook = package.read_part(workbook_part);
    if (!workbook)
        throw XlsxReadError("the file has no workbook part (" + workbook_part + ")");
    const WorkbookInfo info = read_workbook(*workbook, workbook_part);
    if (info.sheets.empty())
        throw XlsxReadError("the workbook has no sheets");
    // An active tab outside the sheet list falls back to the first sheet.
    const std::size_t active
        = info.active_tab >= 0 && static_cast<std::size_t>(info.active_tab) < info.sheets.size()
        ? static_cast<std::size_t>(info.active_tab)
        : 0;
    const SheetEntry &entry = info.sheets[active];

    const auto relationships = read_relationships(package, workbook_part);
    const auto sheet_relationship = relationships.find(entry.relationship_id);
    // Also reached when the sheet's relationship is external, as read_relationships leaves those
    // out.
    if (sheet_relationship == relationships.end())
        throw XlsxReadError("sheet \"" + entry.name + "\" has no part in the file");
    const auto sheet = package.read_part(sheet_relationship->second.target);
    if (!sheet)
        throw XlsxReadError("sheet \"" + entry.name + "\" is missing from the file ("
            + sheet_relationship->second.target + ")");

    std::vector<std::string> shared_strings;
    for (const auto &[id, relationship] : relationships) {
        if (!type_is(relationship.type, "sharedStrings"))
            continue;
        if (const auto content = package.read_part(relationship.target))
            shared_strings = read_shared_strings(*content, relationship.target);
        // Only the first shared string relationship, in order of id, is used.
        break;
    }

    XlsxSheet result;
    result.name = entry.name;
    SheetParser parser(shared_strings);
    result.rows = parser.parse(*sheet, sheet_relationship->second.target);
    // Has to follow parse(), which sets the flag.
    result.cut_short = parser.cut_short();
    return result;
}

} // namespace

XlsxSheet read_active_sheet_from_bytes(std::string_view bytes)
{
    // This QByteArray constructor copies the bytes, so the package does not depend on the caller's
    // buffer.
    return read_package(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

XlsxSheet read_active_sheet(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxReadError(file.errorString().toStdString());
    // Checked before readAll so an oversized file is not loaded into memory.
    if (static_cast<std::size_t>(file.size()) > XLSX_MAX_FILE_BYTES)
        throw XlsxReadError("the file is larger than " + std::to_string(XLSX_MAX_FILE_BYTES >> 20) + " MB");
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got and does not report failure itself, so the file's error
    // state is asked.
    if (file.error() != QFileDevice::NoError)
        throw XlsxReadError(file.errorString().toStdString());
    return read_package(bytes);
}

} // namespace brewnest
