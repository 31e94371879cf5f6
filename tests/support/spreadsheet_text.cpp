/*
 * Turns spreadsheet output into grids of strings. parse_csv walks the text once, with a flag for
 * being inside quotes, and closes a record at each line feed outside them. sheets_in_libreoffice
 * has soffice write one CSV file per sheet, parses each with parse_csv and takes the sheet's name
 * from the file name.
 */
#include "spreadsheet_text.h"

#include "golden.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace brewnest::testing {

Grid parse_csv(const std::string &text)
{
    Grid records;
    // Starting with one empty field keeps record.back() valid; a comma only appends another, so
    // "a," gives "a" and "".
    std::vector<std::string> record(1);
    bool quoted = false;
    bool touched = false; // the record has a field, even an empty quoted one
    auto end_record = [&] {
        // A blank line has one untouched empty field and is dropped, while a line holding just ""
        // is kept as a record with one empty field.
        if (touched || record.size() > 1 || !record.front().empty())
            records.push_back(record);
        record.assign(1, std::string());
        touched = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // Tested before the closing quote, so "a""b" reads as a"b instead of ending at the
            // second quote.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                record.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                record.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
            touched = true;
        } else if (ch == ',') {
            record.emplace_back();
        } else if (ch == '\n') {
            end_record();
        } else if (ch != '\r') {
            // A carriage return is dropped only outside quotes, so quoted text keeps its own.
            record.back() += ch;
        }
    }
    // Stores a last line without a line feed; after a final line feed it adds nothing.
    end_record();
    return records;
}

std::map<std::string, Grid> sheets_in_libreoffice(
    const std::string &workbook, const TempDir &dir, bool as_shown)
{
    const QString out = QString::fromStdString(dir.file("csv"));
    QProcess soffice;
    // A profile of its own keeps this run apart from any LibreOffice the user has open.
    soffice.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(QString::fromStdString(dir.file("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
            // comma, double quote, UTF-8, from line 1, ..., as shown or not, ..., every sheet to its own file
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,%1,false,false,-1")
                .arg(as_shown ? QStringLiteral("true") : QStringLiteral("false")),
            QStringLiteral("--outdir"), out, QString::fromStdString(workbook) });
    // EXPECT is used because ASSERT needs a void function, so a failed run still returns whatever
    // sheets were written.
    EXPECT_TRUE(soffice.waitForFinished(180'000)) << "soffice: " << soffice.errorString().toStdString();
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();

    std::map<std::string, Grid> sheets;
    const QString stem = QFileInfo(QString::fromStdString(workbook)).completeBaseName();
    for (const QString &name : QDir(out).entryList({ stem + QStringLiteral("-*.csv") }, QDir::Files)) {
        // For the workbook stem "book", "book-Sales.csv" loses its first 5 and last 4 characters
        // and leaves "Sales".
        sheets[name.mid(stem.size() + 1).chopped(4).toStdString()]
            = parse_csv(read_file(QDir(out).filePath(name).toStdString()));
    }
    return sheets;
}

} // namespace brewnest::testing
