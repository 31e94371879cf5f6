// Our template and export must open in LibreOffice Calc: each sheet is converted to CSV by
// soffice and its cells compared.

#include "services/menu_import.h"

#include "golden.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::read_file;
using brewnest::testing::TempDir;

namespace {

using Grid = std::vector<std::vector<std::string>>;

// One CSV line into its fields (no line breaks inside fields in these sheets).
std::vector<std::string> csv_fields(const std::string &line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            fields.emplace_back();
        } else if (ch != '\r') {
            fields.back() += ch;
        }
    }
    return fields;
}

// Every sheet of the workbook as LibreOffice reads it, by sheet name.
std::map<std::string, Grid> sheets_in_libreoffice(const std::string &workbook, const TempDir &dir)
{
    const QString out = QString::fromStdString(dir.file("csv"));
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(QString::fromStdString(dir.file("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
            // comma, double quote, UTF-8, from line 1, ..., every sheet to its own file
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
            QStringLiteral("--outdir"), out, QString::fromStdString(workbook) });
    EXPECT_TRUE(soffice.waitForFinished(180'000)) << "soffice: " << soffice.errorString().toStdString();
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();

    std::map<std::string, Grid> sheets;
    const QString stem = QFileInfo(QString::fromStdString(workbook)).completeBaseName();
    for (const QString &name : QDir(out).entryList({ stem + QStringLiteral("-*.csv") }, QDir::Files)) {
        Grid grid;
        const QString text = QString::fromStdString(read_file(QDir(out).filePath(name).toStdString()));
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            grid.push_back(csv_fields(line.toStdString()));
        sheets[name.mid(stem.size() + 1).chopped(4).toStdString()] = grid;
    }
    return sheets;
}

} // namespace

TEST(MenuWorkbookInLibreOffice, OpensTheTemplate)
{
    const TempDir dir;
    const auto sheets = sheets_in_libreoffice(write_menu_template(dir.file("template.xlsx")), dir);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets.at("Menu"),
        (Grid { { "Item Name", "Category", "Price", "GST %", "Photo" },
            { "Masala Tea", "Tea", "20", "5", "1.jpg" }, { "Ginger Tea", "Tea", "22", "5", "2.jpg" },
            { "Samosa", "Snacks", "15", "5", "3.jpg" } }));
    const Grid &instructions = sheets.at("Instructions");
    ASSERT_EQ(instructions.size(), 10u);
    EXPECT_EQ(instructions[0], std::vector<std::string> { "How to fill this sheet" });
    EXPECT_EQ(instructions[5],
        std::vector<std::string> { "5. Example: Item = ஸ்ட்ராங் டீ, Photo = 1.jpg, file = images/1.jpg — this "
                                   "always matches correctly." });
}

TEST(MenuWorkbookInLibreOffice, OpensTheExport)
{
    const TempDir dir;
    const std::string photo = dir.file("tea.jpg");
    QFile(QString::fromStdString(photo)).open(QIODevice::WriteOnly);
    const std::string path = write_menu_export(dir.file("menu.xlsx"),
        { { "ஸ்ட்ராங் டீ", "Tea", Decimal::parse("20.50"), std::nullopt, photo },
            { "Samosa, large", "Snacks", Decimal(15), std::string("12"), std::nullopt },
            { "Vada", "", std::nullopt, std::nullopt, std::nullopt } },
        "5");
    const auto sheets = sheets_in_libreoffice(path, dir);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets.at("Menu"),
        (Grid { { "Item Name", "Category", "Price", "GST %", "Photo" },
            { "ஸ்ட்ராங் டீ", "Tea", "20.5", "5", "ஸ_ட_ர_ங_ட.jpg" }, { "Samosa, large", "Snacks", "15", "12", "" },
            { "Vada", "Tea", "", "5", "" } }));
    EXPECT_EQ(sheets.at("Instructions").size(), 6u);
}
