// Our template and export must open in LibreOffice Calc: each sheet is converted to CSV by
// soffice and its cells compared.

#include "services/menu_import.h"

#include "spreadsheet_text.h"
#include "temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::Grid;
using brewnest::testing::sheets_in_libreoffice;
using brewnest::testing::TempDir;

TEST(MenuWorkbookInLibreOffice, OpensTheTemplate)
{
    const TempDir dir;
    // The writer returns the path of the file it wrote, which goes straight to the converter.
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
    // Opening for writing creates an empty file, so the exported photo path exists; the temporary
    // QFile closes it again at once.
    QFile(QString::fromStdString(photo)).open(QIODevice::WriteOnly);
    // The rows are one with a photo, one with its own rate and one with only a name. The last
    // argument, "5", is the rate for rows without one.
    const std::string path = write_menu_export(dir.file("menu.xlsx"),
        { { "ஸ்ட்ராங் டீ", "Tea", Decimal::parse("20.50"), std::nullopt, photo },
            { "Samosa, large", "Snacks", Decimal(15), std::string("12"), std::nullopt },
            { "Vada", "", std::nullopt, std::nullopt, std::nullopt } },
        "5");
    const auto sheets = sheets_in_libreoffice(path, dir);
    ASSERT_EQ(sheets.size(), 2u);
    // 20.50 arrives as the number 20.5. The photo is named after the item, not after tea.jpg, with
    // "_" for characters that are replaced. The empty category becomes Tea, a missing price stays
    // blank, and the comma in "Samosa, large" must not split the cell.
    EXPECT_EQ(sheets.at("Menu"),
        (Grid { { "Item Name", "Category", "Price", "GST %", "Photo" },
            { "ஸ்ட்ராங் டீ", "Tea", "20.5", "5", "ஸ_ட_ர_ங_ட.jpg" }, { "Samosa, large", "Snacks", "15", "12", "" },
            { "Vada", "Tea", "", "5", "" } }));
    EXPECT_EQ(sheets.at("Instructions").size(), 6u);
}
