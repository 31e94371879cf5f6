// Runs the built tillowave-cli's workbook commands and checks what they print and write.

#include "db/local_db.h"

#include "cli_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using brewnest::Decimal;
using brewnest::LocalDB;
using brewnest::testing::CliRun;
using brewnest::testing::run_program;
using brewnest::testing::TempDir;
using nlohmann::json;

namespace {

// Checks the commands that write, read and export menu workbooks by running the built program and
// feeding one command's file to another. A workbook made by menu-template or export-menu is read
// back with check-menu, whose JSON lists the rows, the messages and the shop's GST rate. The tests
// therefore never open a workbook themselves, and a fault in either the writing or the reading
// shows up in the same comparison. The export test fills its database through LocalDB first and
// closes it before the program starts.
CliRun run_cli(const std::vector<std::string> &args)
{
    return run_program(QStringLiteral(TILLOWAVE_CLI), args);
}

// Looks for part of the message only, because some messages continue with details. The first line
// break must also be the last character, which is what limits the output to one line.
void expect_one_line_error(const CliRun &run, const std::string &text)
{
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

} // namespace

TEST(CliWorkbook, ChecksTheTemplate)
{
    const TempDir dir;
    const std::string path = dir.file("template.xlsx");
    ASSERT_EQ(run_cli({ "menu-template", path }).status, 0);
    const CliRun run = run_cli({ "check-menu", path });
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(run.out);
    ASSERT_EQ(result["rows"].size(), 3u);
    // Prices and rates are strings with two decimals, and a row without a picture has a null
    // source, not an empty one.
    EXPECT_EQ(result["rows"][0], json::parse(R"({"name": "Masala Tea", "category": "Tea", "price": "20.00",
                                                "gst_rate": "5.00", "image_source": null})"));
    EXPECT_EQ(result["messages"].size(), 3u);
    EXPECT_EQ(result["shop_gst_rate"], "5.00");
}

TEST(CliWorkbook, RefusesWithOneLine)
{
    const TempDir dir;
    // Plain text under an .xlsx name: the refusal has to come from the content, as the ending is
    // right.
    QFile text(QString::fromStdString(dir.file("menu.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Item Name,Price\n");
    text.close();
    expect_one_line_error(run_cli({ "check-menu", dir.file("menu.xlsx") }),
        "Could not read Excel file: the file is not an Excel workbook (.xlsx): ");
    expect_one_line_error(run_cli({ "check-menu" }), "check-menu");
    expect_one_line_error(run_cli({ "export-menu", dir.file("out.xlsx") }), "--db PATH is required");
    expect_one_line_error(
        run_cli({ "export-menu", "--db", dir.file("none.db"), dir.file("out.xlsx") }), "no database file at");
    // The "missing" folder is never created, so the workbook cannot be saved there.
    expect_one_line_error(
        run_cli({ "menu-template", dir.file("missing/t.xlsx") }), "Could not save Excel file: ");
}

TEST(CliWorkbook, ExportsTheActiveItemsWithTheirPhotos)
{
    const TempDir dir;
    const std::string db_path = dir.file("data/brewnest.db");
    const std::string photo = dir.file("tea.jpg");
    // The temporary object creates an empty file and closes it again at once. An empty photo is
    // enough, since only its copying and its path are checked.
    QFile(QString::fromStdString(photo)).open(QIODevice::WriteOnly);
    {
        LocalDB db(db_path);
        // The shop's rate stands in for an item without its own: Masala Tea is exported with
        // 18.00, while Samosa keeps its 12.00.
        db.set_setting("gst_rate", "18");
        const std::string tea = db.add_local_item("Masala Tea", Decimal::parse("20.50"), "Chai");
        db.set_item_image_path(tea, photo);
        db.add_local_item("Samosa", Decimal(15), "Snacks", Decimal(12));
        // Added and deleted again, so this item must be absent from the exported rows.
        db.delete_item(db.add_local_item("Gone", Decimal(5)));
    }
    const std::string path = dir.file("export/menu.xlsx");
    QDir().mkpath(QString::fromStdString(dir.file("export")));
    const CliRun exported = run_cli({ "export-menu", "--db", db_path, path });
    ASSERT_EQ(exported.status, 0) << exported.err;

    const CliRun run = run_cli({ "check-menu", path });
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(run.out);
    // Has to be worked out after the export, because canonicalFilePath returns an empty string for
    // a file that does not exist. The copy is named after the item, with the space turned into an
    // underscore, and not after tea.jpg.
    const std::string photo_copy
        = QFileInfo(QString::fromStdString(dir.file("export/menu_images/Masala_Tea.jpg")))
              .canonicalFilePath()
              .toStdString();
    EXPECT_EQ(result["rows"],
        json::parse(R"([
        {"name": "Masala Tea", "category": "Chai", "price": "20.50", "gst_rate": "18.00", "image_source": ")"
            + photo_copy + R"("},
        {"name": "Samosa", "category": "Snacks", "price": "15.00", "gst_rate": "12.00", "image_source": null}])"));
    // An exported menu must read back without a single message, unlike the template, which gives
    // three.
    EXPECT_EQ(result["messages"], json::array());
    EXPECT_EQ(result["shop_gst_rate"], "18.00");
}
