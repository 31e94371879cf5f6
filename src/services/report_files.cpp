/*
 * Writes a report table to disk as CSV or as an Excel workbook, chosen by the file name's ending.
 * Both writers walk the same columns and rows, but CSV turns each cell into text, while the
 * workbook keeps numbers and dates as real values with formats. The table's heading lines go into
 * the workbook only. CSV text is built whole in memory before it is written.
 */
#include "services/report_files.h"

#include "core/errors.h"
#include "services/workbook_file.h"

#include <QDate>
#include <QSaveFile>
#include <QString>

#include <map>
#include <stdexcept>
#include <utility>

namespace brewnest {

namespace {

// Spreadsheet programs such as Excel take the byte order mark as the sign that a CSV file is
// UTF-8; without it Indic text can come out garbled.
const char UTF8_BOM[] = "\xEF\xBB\xBF";

bool ends_with_ci(const std::string &text, const char *suffix)
{
    return QString::fromStdString(text).endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" cup, large becomes "5"" cup, large".
std::string csv_field(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string cell_text(const ReportCell &cell)
{
    if (const auto *text = std::get_if<std::string>(&cell))
        return *text;
    // Amounts carry two decimals and no thousands separator, so 1234.5 becomes 1234.50 and needs
    // no quoting.
    if (const auto *amount = std::get_if<Decimal>(&cell))
        return amount->quantize(2).to_fixed(2);
    if (const auto *count = std::get_if<long long>(&cell))
        return std::to_string(*count);
    return {};
}

void write_csv(const ReportTable &table, const std::string &path)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure part way
    // leaves an earlier report as it was. Without the Text flag the CRLF line ends go out
    // unchanged.
    QSaveFile file(QString::fromStdString(path));
    const std::string text = report_csv_text(table);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0
        || !file.commit())
        throw std::runtime_error(path + ": " + file.errorString().toStdString());
}

// The formats of a workbook by column format and row kind, made once each.
class CellFormats {
public:
    explicit CellFormats(WorkbookFile &workbook)
        : workbook_(workbook)
    {
    }

    // Returns one shared format for each pair of column format and row kind, made on first use.
    // Cells thus reuse a handful of formats instead of adding one each to the workbook.
    lxw_format *get(CellFormat format, ReportRow::Kind kind)
    {
        // The null pointer holds the place so that a single lookup both finds and inserts; it is
        // replaced at the end, before the caller sees it.
        auto [found, added] = formats_.try_emplace({ format, kind }, nullptr);
        if (!added)
            return found->second;
        lxw_format *made = workbook_.add_format();
        switch (format) {
        case CellFormat::Money:
            format_set_num_format(made, "#,##0.00");
            break;
        case CellFormat::Count:
            format_set_num_format(made, "0");
            break;
        case CellFormat::Date:
            format_set_num_format(made, "dd-mm-yyyy");
            break;
        case CellFormat::Text:
            break;
        }
        if (kind == ReportRow::Kind::Total) {
            format_set_bold(made);
            format_set_top(made, LXW_BORDER_THIN);
        } else if (kind == ReportRow::Kind::Apart) {
            format_set_italic(made);
        }
        found->second = made;
        return made;
    }

private:
    WorkbookFile &workbook_;
    std::map<std::pair<CellFormat, ReportRow::Kind>, lxw_format *> formats_;
};

void write_cell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const ReportCell &cell,
    CellFormat format, lxw_format *look)
{
    if (const auto *amount = std::get_if<Decimal>(&cell)) {
        worksheet_write_number(sheet, row, column, workbook_number(*amount), look);
    } else if (const auto *count = std::get_if<long long>(&cell)) {
        worksheet_write_number(sheet, row, column, static_cast<double>(*count), look);
    } else if (const auto *text = std::get_if<std::string>(&cell)) {
        // Only text in a date column is tried as a date. "2024-03-31" becomes a real date that
        // Excel can sort, while a word such as "Total" in the same column fails to parse and is
        // written as text.
        const QDate date = format == CellFormat::Date
            ? QDate::fromString(QString::fromStdString(*text), QStringLiteral("yyyy-MM-dd"))
            : QDate();
        if (date.isValid()) {
            lxw_datetime when { date.year(), date.month(), date.day(), 0, 0, 0 };
            worksheet_write_datetime(sheet, row, column, &when, look);
        } else {
            worksheet_write_string(sheet, row, column, text->c_str(), look);
        }
    } else if (look) {
        // An empty cell is written only for its look, so that the line above a total row also runs
        // across cells without a value.
        worksheet_write_blank(sheet, row, column, look);
    }
}

void write_xlsx(const ReportTable &table, const std::string &path)
{
    WorkbookFile workbook(path);
    lxw_worksheet *sheet = workbook.add_sheet(table.name.c_str());
    // Holds a reference to the workbook and pointers to formats the workbook owns, so it must not
    // outlive `workbook`; being declared after it, it is destroyed first.
    CellFormats formats(workbook);
    lxw_format *title = workbook.add_format();
    format_set_bold(title);
    format_set_font_size(title, 14);
    lxw_format *header = workbook.add_format();
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);

    for (std::size_t column = 0; column < table.columns.size(); ++column) {
        const auto c = static_cast<lxw_col_t>(column);
        worksheet_set_column(sheet, c, c, table.columns[column].width, nullptr);
    }
    lxw_row_t row = 0;
    for (const std::string &line : table.heading) {
        worksheet_write_string(sheet, row, 0, line.c_str(), row == 0 ? title : nullptr);
        ++row;
    }
    if (row > 0)
        ++row; // a blank row between the heading and the table
    for (std::size_t column = 0; column < table.columns.size(); ++column)
        worksheet_write_string(
            sheet, row, static_cast<lxw_col_t>(column), table.columns[column].title.c_str(), header);
    // Keeps everything down to the column titles in view while scrolling. With two heading lines,
    // rows 0 and 1 hold them, row 2 is blank, the titles are in row 3 and the freeze starts at row
    // 4.
    worksheet_freeze_panes(sheet, row + 1, 0);
    ++row;
    for (const ReportRow &line : table.rows) {
        // Stops at the shorter of the two lists, so a row may have fewer cells than the table has
        // columns, and surplus cells are left out.
        for (std::size_t column = 0; column < table.columns.size() && column < line.cells.size(); ++column) {
            const CellFormat format = table.columns[column].format;
            // Plain text needs no format at all; text in a total or apart row still gets one for
            // its bold or italic face.
            lxw_format *look = format == CellFormat::Text && line.kind == ReportRow::Kind::Plain
                ? nullptr
                : formats.get(format, line.kind);
            write_cell(sheet, row, static_cast<lxw_col_t>(column), line.cells[column], format, look);
        }
        ++row;
    }
    workbook.save();
}

} // namespace

ReportFileFormat report_file_format(const std::string &path)
{
    if (ends_with_ci(path, ".xlsx"))
        return ReportFileFormat::Xlsx;
    if (ends_with_ci(path, ".csv"))
        return ReportFileFormat::Csv;
    throw UserError("Choose a file name ending in .xlsx or .csv.");
}

std::string report_csv_text(const ReportTable &table)
{
    std::string text = UTF8_BOM;
    auto add_line = [&text](const std::vector<std::string> &fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ',';
            text += csv_field(fields[i]);
        }
        text += "\r\n";
    };
    std::vector<std::string> fields;
    for (const ReportColumn &column : table.columns)
        fields.push_back(column.title);
    add_line(fields);
    for (const ReportRow &row : table.rows) {
        // Starting from one empty field per column gives every line the same number of fields,
        // even when a row is short of cells.
        fields.assign(table.columns.size(), std::string());
        for (std::size_t column = 0; column < fields.size() && column < row.cells.size(); ++column)
            fields[column] = cell_text(row.cells[column]);
        add_line(fields);
    }
    return text;
}

void write_report_file(const ReportTable &table, const std::string &path)
{
    // The ending is checked before either writer runs, so a wrong file name throws without
    // touching the disk.
    if (report_file_format(path) == ReportFileFormat::Xlsx)
        write_xlsx(table, path);
    else
        write_csv(table, path);
}

} // namespace brewnest
