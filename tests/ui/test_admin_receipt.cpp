// The Admin page's receipt and printer cards: receipt settings saved locally and to the
// service (and kept locally when it is down), the template choice, the printer list, the
// printer card and the test print off Windows.

#include "admin_fixture.h"
#include "loopback_printer.h"
#include "manual_clock.h"
#include "modal_answers.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/escpos.h"
#include "services/printer.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/admin_receipt_panel.h"
#include "workflows/receipt_printer_settings.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Contains the shop id that bind() gives the page, so the two must change together.
constexpr const char *OWNER_PATH = "/api/v1/owner/shops/S1/receipt-settings";

// Each test calls bind() itself, so it can store settings beforehand and choose between a scripted
// service and a port that refuses connections.
class ReceiptPanelTest : public ::testing::Test {
protected:
    void bind(const std::string &base_url)
    {
        // The role is set before binding, so the page already acts for an owner when it loads.
        page.set_actor_role("owner");
        page.bind(std::make_shared<ApiClient>(base_url, std::string("tok")), "S1", &db);
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(page, name); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(page, name); }
    void choose_template(const char *value) const
    {
        // Looks the entry up by its stored value and not its label. An unknown value gives index
        // -1, which leaves the combo box without a selection.
        combo("receiptTemplate")->setCurrentIndex(combo("receiptTemplate")->findData(QLatin1String(value)));
    }
    // Sets the text in one go without key events; tests that depend on typing use QTest::keyClicks
    // instead.
    void fill(const char *name, const char *text) const { field(name)->setText(QString::fromUtf8(text)); }
    // The "<missing>" default tells a key that was never written from one saved as an empty
    // string.
    std::string setting(const char *key) const { return db.get_setting(key, "<missing>"); }
    QString receipt_hint() const
    {
        // The card's own hint comes first, the template's line second.
        return page.findChild<AdminReceiptPanel *>()
            ->findChildren<QLabel *>(QStringLiteral("sectionHint"))
            .at(1)
            ->text();
    }

    // The order matters on destruction: the page goes first, then the database it points to, then
    // the clock and the folder.
    TempDir dir;
    ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("pos/brewnest.db"), &clock };
    ModalAnswers answers;
    AdminPage page;
};

TEST_F(ReceiptPanelTest, SavesLocallyAndStoresTheServiceAnswerOverIt)
{
    TestHttpServer server;
    // The service trims and keeps its own copy; its answer wins locally.
    server.answer("PUT", OWNER_PATH, ScriptedAnswer::json(200, R"({"receipt_template": "gst_igst",
        "address": "12 MG Road, Bengaluru", "receipt_phone": null, "gstin": "29ABCDE1234F1Z5", "gst_rate": "12.5"})"));
    bind(server.base_url());
    choose_template("gst_igst");
    // The spaces and the lower-case GSTIN below are there to be cleaned up by the page before
    // anything is sent.
    fill("receiptAddress", "  12 MG Road  ");
    fill("receiptPhone", "   ");
    fill("receiptGstin", " 29abcde1234f1z5 ");
    fill("receiptGstRate", " 12.5 ");
    // The answer must be queued before the click: the message box is modal, and click() returns
    // only once it has been closed.
    answers.box();
    button_with_text(page, QStringLiteral("Save receipt settings"))->click();

    // The request must show the page's own clean-up: trimmed texts, a GSTIN in capitals, and null
    // for the phone field that held only spaces. The untouched UPI fields go out as null and
    // false.
    ASSERT_EQ(server.requests_to(OWNER_PATH).size(), 1u);
    EXPECT_EQ(
        Json::parse(server.requests_to(OWNER_PATH)[0].body), Json::parse(R"({"receipt_template": "gst_igst",
        "address": "12 MG Road", "receipt_phone": null, "gstin": "29ABCDE1234F1Z5", "gst_rate": "12.5",
        "upi_vpa": null, "upi_payee_name": null, "upi_qr_every_bill": false})"));
    // The page sent "12 MG Road", so the longer address can only have come from the service's
    // answer.
    EXPECT_EQ(setting("shop_address"), "12 MG Road, Bengaluru");
    // A null in the answer is stored as an empty string; the key does not stay missing.
    EXPECT_EQ(setting("receipt_phone"), "");
    EXPECT_EQ(setting("gstin"), "29ABCDE1234F1Z5");
    EXPECT_EQ(setting("gst_rate"), "12.5");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Saved"));
    EXPECT_EQ(answers.seen()[0].text,
        QStringLiteral("Receipt settings saved. They will print on bills from this POS."));
    EXPECT_THAT(label_texts(page, "kvValue").toStdString(), HasSubstr("GST \u2014 IGST"));
    EXPECT_EQ(field("receiptAddress")->text(), QStringLiteral("12 MG Road, Bengaluru"))
        << "the fields show what is stored";
    // The service took the settings, so nothing is left for a later sync.
    EXPECT_EQ(db.queued_receipt_settings_count(), 0);
}

TEST_F(ReceiptPanelTest, KeepsAndQueuesTheLocalSaveWhenTheServiceIsDown)
{
    // Connections to this address are refused, which stands for a service that is down.
    RefusingPort down;
    bind(down.base_url());
    choose_template("gst_cgst_sgst");
    fill("receiptAddress", "Station Road");
    fill("receiptGstin", "29abcde1234f1z5");
    fill("receiptGstRate", "");
    answers.box();
    button_with_text(page, QStringLiteral("Save receipt settings"))->click();

    // With no answer to store over them, the page's own cleaned-up values are what the database
    // keeps.
    EXPECT_EQ(setting("receipt_template"), "gst_cgst_sgst");
    EXPECT_EQ(setting("shop_address"), "Station Road");
    EXPECT_EQ(setting("gstin"), "29ABCDE1234F1Z5");
    EXPECT_EQ(setting("gst_rate"), "5") << "an empty rate field saves 5";
    EXPECT_EQ(field("receiptGstin")->text(), QStringLiteral("29ABCDE1234F1Z5"));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Saved"));
    EXPECT_EQ(answers.seen()[0].text,
        QStringLiteral(
            "Receipt settings saved on this PC. They will be sent to the cloud service with the next sync."));
    // The queue is read by shop id. Its payload holds the GSTIN in capitals, so what is queued is
    // the cleaned-up form and not the typed one.
    const auto queued = db.queued_receipt_settings("S1");
    ASSERT_TRUE(queued.has_value());
    EXPECT_EQ(Json::parse(queued->payload)["gstin"], "29ABCDE1234F1Z5");
}

TEST_F(ReceiptPanelTest, UpiIdIsCheckedAndSavedWithThePayeeAndTheEveryBillChoice)
{
    TestHttpServer server;
    server.answer("PUT", OWNER_PATH, ScriptedAnswer::json(200, R"({"receipt_template": "simple",
        "address": null, "receipt_phone": null, "gstin": null, "gst_rate": "5",
        "upi_vpa": "chai.corner@okaxis", "upi_payee_name": "Chai Corner", "upi_qr_every_bill": true})"));
    bind(server.base_url());
    // One case each for no @, a space inside the name, and a second @.
    for (const char *vpa : { "chaicorner", "chai corner@okaxis", "chai@ok@axis" }) {
        fill("receiptUpiVpa", vpa);
        // Every refused save opens its own box, so each round queues one answer. seen() keeps
        // growing through the loop, which is why the checks look at back().
        answers.box();
        button_with_text(page, QStringLiteral("Save receipt settings"))->click();
        ASSERT_FALSE(answers.seen().empty());
        EXPECT_EQ(answers.seen().back().title, QStringLiteral("UPI ID")) << vpa;
        EXPECT_THAT(answers.seen().back().text.toStdString(), HasSubstr("name@bank")) << vpa;
    }
    // The check runs before both the request and the local save, so a refused id leaves no trace
    // in either place.
    EXPECT_TRUE(server.requests_to(OWNER_PATH).empty());
    EXPECT_EQ(setting("upi_vpa"), "<missing>");

    // Spaces around an otherwise valid id are trimmed and not refused, unlike the space inside the
    // second case above.
    fill("receiptUpiVpa", " chai.corner@okaxis ");
    fill("receiptUpiPayee", " Chai Corner ");
    // A check box reacts only to clicks on its indicator and label, not across the full width a
    // layout may give it. Eight pixels from the left at half height lands on the indicator.
    QTest::mouseClick(child<QCheckBox>(page, "receiptUpiEveryBill"), Qt::LeftButton, {},
        QPoint(8, child<QCheckBox>(page, "receiptUpiEveryBill")->height() / 2));
    answers.box();
    button_with_text(page, QStringLiteral("Save receipt settings"))->click();
    ASSERT_EQ(server.requests_to(OWNER_PATH).size(), 1u);
    const Json sent = Json::parse(server.requests_to(OWNER_PATH)[0].body);
    EXPECT_EQ(sent["upi_vpa"], "chai.corner@okaxis");
    EXPECT_EQ(sent["upi_payee_name"], "Chai Corner");
    EXPECT_EQ(sent["upi_qr_every_bill"], true);
    EXPECT_EQ(setting("upi_vpa"), "chai.corner@okaxis");
    EXPECT_EQ(setting("upi_payee_name"), "Chai Corner");
    // The JSON true is stored as the text "1".
    EXPECT_EQ(setting("upi_qr_every_bill"), "1");
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Saved"));

    // Loaded back as stored.
    db.set_setting("upi_qr_every_bill", "0");
    // The stored value was just changed to "0" while the box is still ticked, so an unticked box
    // after the forced refresh proves that it was loaded from the database.
    page.refresh(true);
    EXPECT_EQ(field("receiptUpiVpa")->text(), QStringLiteral("chai.corner@okaxis"));
    EXPECT_FALSE(child<QCheckBox>(page, "receiptUpiEveryBill")->isChecked());
}

TEST_F(ReceiptPanelTest, ARefusalOfTheServiceIsToldAndNothingStaysQueued)
{
    TestHttpServer server;
    // The address is refused with a validation error; its "msg" text is what the user must get to
    // read.
    server.answer("PUT", OWNER_PATH,
        ScriptedAnswer::json(422, R"({"detail": [{"type": "string_too_long", "loc": ["body", "address"],
            "msg": "String is too long"}]})"));
    bind(server.base_url());
    fill("receiptAddress", "Station Road");
    answers.box();
    button_with_text(page, QStringLiteral("Save receipt settings"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Receipt settings"));
    // The box has to say both things: that the settings stayed on this PC, and why the service
    // refused them.
    EXPECT_THAT(answers.seen()[0].text.toStdString(), HasSubstr("saved on this PC only"));
    EXPECT_THAT(answers.seen()[0].text.toStdString(), HasSubstr("String is too long"));
    // The refusal does not undo the local save.
    EXPECT_EQ(setting("shop_address"), "Station Road");
    EXPECT_EQ(db.queued_receipt_settings_count(), 0) << "sending it again cannot help";
}

TEST_F(ReceiptPanelTest, RefusesARateThatIsNoNumberAndSignedOutSaves)
{
    TestHttpServer server;
    bind(server.base_url());
    // "Infinity" and "NaN" are included because number parsers often accept them, yet neither can
    // serve as a rate.
    for (const char *rate : { "abc", "Infinity", "NaN" }) {
        fill("receiptGstRate", rate);
        answers.box();
        button_with_text(page, QStringLiteral("Save receipt settings"))->click();
        ASSERT_FALSE(answers.seen().empty());
        EXPECT_EQ(answers.seen().back().title, QStringLiteral("GST rate")) << rate;
        EXPECT_EQ(answers.seen().back().text, QStringLiteral("Enter a valid GST rate (e.g. 5).")) << rate;
    }
    // No request and no stored rate: as with the UPI id, the check comes before any saving.
    EXPECT_TRUE(server.requests_to(OWNER_PATH).empty());
    EXPECT_EQ(setting("gst_rate"), "<missing>");

    // This page is never bound, so it has neither a client nor a database. Saving must end in a
    // message telling the user to sign in.
    AdminPage signed_out;
    answers.box();
    button_with_text(signed_out, QStringLiteral("Save receipt settings"))->click();
    EXPECT_EQ(
        answers.seen().back().text, QStringLiteral("Sign in to a shop as its owner or manager to do this."));
}

TEST_F(ReceiptPanelTest, TemplateChoiceEnablesTheGstFieldsWithoutClearingThem)
{
    // The settings are stored before bind(), which loads them into the fields.
    db.set_setting("receipt_template", "gst_cgst_sgst");
    db.set_setting("gstin", "29ABCDE1234F1Z5");
    db.set_setting("gst_rate", "");
    bind(RefusingPort().base_url());
    EXPECT_EQ(combo("receiptTemplate")->currentData().toString(), QStringLiteral("gst_cgst_sgst"));
    EXPECT_EQ(field("receiptGstRate")->text(), QStringLiteral("5")) << "an empty stored rate loads as 5";
    EXPECT_TRUE(field("receiptGstin")->isEnabled());
    // The hint follows the chosen template; this is the text for the CGST and SGST one.
    EXPECT_THAT(receipt_hint().toStdString(), HasSubstr("Each item uses the GST % from Excel"));

    choose_template("simple");
    EXPECT_FALSE(field("receiptGstin")->isEnabled());
    EXPECT_FALSE(field("receiptGstRate")->isEnabled());
    // The GSTIN stays in the disabled field, so switching back to a GST template does not mean
    // typing it again.
    EXPECT_EQ(field("receiptGstin")->text(), QStringLiteral("29ABCDE1234F1Z5"));
    EXPECT_THAT(receipt_hint().toStdString(), HasSubstr("Simple template \u2014 no GST breakdown."));
    // Nothing has been saved since the choice changed, so this label follows the combo box and not
    // the stored template.
    EXPECT_THAT(label_texts(page, "kvValue").toStdString(), HasSubstr("Simple (no GST)"));

    // A value that is not in the list, such as one no template has, must still leave a usable
    // selection.
    db.set_setting("receipt_template", "fancy");
    page.refresh(true);
    EXPECT_EQ(combo("receiptTemplate")->currentIndex(), 0) << "an unknown template loads as the first entry";
}

TEST_F(ReceiptPanelTest, ALaterRefreshThrowsAwayUnsavedEdits)
{
    db.set_setting("shop_address", "Station Road");
    db.set_setting(SETTING_PRINTER, "Counter");
    bind(RefusingPort().base_url());
    // Both edits stay unsaved: a typed address, and the printer set back to the first entry.
    fill("receiptAddress", "typed but not saved");
    combo("printerChoice")->setCurrentIndex(0);
    // Ten seconds after loading, a plain refresh must leave the edits alone, so someone still
    // typing does not lose their text.
    clock.advance_ms(10000);
    page.refresh();
    EXPECT_EQ(field("receiptAddress")->text(), QStringLiteral("typed but not saved"));
    // Now 30 seconds have passed in all (10000 + 20000 ms), and the same call loads the stored
    // values again. The manual clock makes this instant and exact.
    clock.advance_ms(20000);
    page.refresh();
    EXPECT_EQ(field("receiptAddress")->text(), QStringLiteral("Station Road"));
    EXPECT_EQ(combo("printerChoice")->currentData().toString(), QStringLiteral("Counter"));
}

// The list always has the same shape: the empty name for no printer, the installed printers, a
// saved one that is missing from them, and the network entry last.
TEST(PrinterEntries, KeepsASavedPrinterThatIsNoLongerInstalled)
{
    // Reduces the entries to their names so that whole lists can be compared; the labels are
    // checked separately at the end.
    const auto names = [](const std::vector<PrinterEntry> &entries) {
        std::vector<std::string> out;
        for (const auto &entry : entries)
            out.push_back(entry.name);
        return out;
    };
    const std::string network = NETWORK_PRINTER_PREFIX;
    EXPECT_EQ(names(printer_entries({ "A", "B" }, "")), (std::vector<std::string> { "", "A", "B", network }));
    // "B" is saved and installed, so it must appear once and not be added again.
    EXPECT_EQ(
        names(printer_entries({ "A", "B" }, "B")), (std::vector<std::string> { "", "A", "B", network }));
    // "Gone" is not installed but stays in the list, so that opening the card and saving does not
    // silently drop the printer.
    EXPECT_EQ(
        names(printer_entries({ "A" }, "Gone")), (std::vector<std::string> { "", "A", "Gone", network }));
    EXPECT_EQ(names(printer_entries({ "A" }, "socket://10.0.0.9:9100")),
        (std::vector<std::string> { "", "A", network }))
        << "a saved network printer is the network entry";
    EXPECT_EQ(printer_entries({}, "")[0].label, "None \u2014 save receipt file only");
    EXPECT_EQ(printer_entries({}, "").back().label, "Network printer\u2026");
}

TEST_F(ReceiptPanelTest, PrinterCardSavesOnThisPcOnly)
{
    TestHttpServer server;
    // These stored values test the loading rules: a printer that is not installed, a paper width
    // the card does not offer, and a drawer value other than "1". The cut setting is left out on
    // purpose.
    db.set_setting(SETTING_PRINTER, "Counter TM-T82");
    db.set_setting(SETTING_PAPER, "72");
    db.set_setting(SETTING_DRAWER, "yes");
    bind(server.base_url());

    auto *printer = combo("printerChoice");
    // The test environment points CUPS at a socket that does not exist, so the count is 3 even on
    // a machine with real printers.
    EXPECT_EQ(printer->count(), 3) << "CUPS is not running: 'none', the saved printer and 'Network printer…'";
    EXPECT_EQ(printer->currentText(), QStringLiteral("Counter TM-T82"));
    // The stored "72" is not among the choices, so the card falls back to 58.
    EXPECT_EQ(combo("printerPaper")->currentData().toString(), QStringLiteral("58"));
    auto *cut = child<QCheckBox>(page, "printerCut");
    auto *drawer = child<QCheckBox>(page, "printerDrawer");
    EXPECT_TRUE(cut->isChecked()) << "cutting is on when the key is missing";
    EXPECT_FALSE(drawer->isChecked()) << "ticked only for exactly 1";

    // "None" and Refresh bring the saved printer back.
    printer->setCurrentIndex(0);
    // The choice of "None" was never saved, so refreshing the list returns to the stored printer.
    button_with_text(page, QStringLiteral("Refresh"))->click();
    EXPECT_EQ(printer->currentText(), QStringLiteral("Counter TM-T82"));

    // Index 1 is the 80 entry, as the saved setting below shows.
    combo("printerPaper")->setCurrentIndex(1);
    cut->setChecked(false);
    drawer->setChecked(true);
    answers.box();
    button_with_text(page, QStringLiteral("Save printer settings"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Printer settings saved for this PC."));
    EXPECT_EQ(setting(SETTING_PRINTER), "Counter TM-T82");
    EXPECT_EQ(setting(SETTING_PAPER), "80");
    EXPECT_EQ(setting(SETTING_CUT), "0");
    EXPECT_EQ(setting(SETTING_DRAWER), "1");
    // GET requests are allowed because the page may load data of its own; any other method would
    // mean that settings were sent to the service.
    for (const auto &request : server.requests())
        EXPECT_EQ(request.method, "GET") << "printer settings never leave the PC: " << request.path;

    printer->setCurrentIndex(0);
    answers.box();
    button_with_text(page, QStringLiteral("Save printer settings"))->click();
    // Choosing "None" stores an empty string over the old name, so the former printer does not
    // come back.
    EXPECT_EQ(setting(SETTING_PRINTER), "");
}

TEST_F(ReceiptPanelTest, PrinterCardSetsThisPcsCounterCodeAndRefusesOneThatIsNot)
{
    TestHttpServer server;
    db.set_setting(SETTING_COUNTER_CODE, "A");
    bind(server.base_url());
    QLineEdit *code = field("counterCode");
    EXPECT_EQ(code->text(), QStringLiteral("A"));

    // One case each for a small letter, a punctuation mark, and a capital outside A to Z. They are
    // typed key by key, as a user would enter them.
    for (const char *typed : { "a", "A-", "Ä" }) {
        code->clear();
        QTest::keyClicks(code, QString::fromUtf8(typed));
        answers.box();
        button_with_text(page, QStringLiteral("Save printer settings"))->click();
        ASSERT_FALSE(answers.seen().empty()) << typed;
        EXPECT_EQ(answers.seen().back().icon, QMessageBox::Warning) << typed;
        EXPECT_EQ(answers.seen().back().text,
            QStringLiteral("Counter code must be one to three capital letters or digits"))
            << typed;
        // The stored code must survive every refused attempt, since bill numbers are built from
        // it.
        EXPECT_EQ(setting(SETTING_COUNTER_CODE), "A") << typed;
    }

    code->clear();
    QTest::keyClicks(code, QStringLiteral("B2"));
    answers.box();
    button_with_text(page, QStringLiteral("Save printer settings"))->click();
    EXPECT_EQ(answers.seen().back().text, QStringLiteral("Printer settings saved for this PC."));
    EXPECT_EQ(setting(SETTING_COUNTER_CODE), "B2");
    // The code becomes the prefix of the bill number, and counting starts at 0001 because this
    // database holds no bills.
    EXPECT_EQ(db.next_bill_number(), "B2-0001");
}

TEST_F(ReceiptPanelTest, TestPrintNeedsAPrinterAndSavesTheChoicesEvenWhenItFails)
{
    bind(RefusingPort().base_url());
    answers.box();
    // No printer is stored yet, so the page must ask for one before it tries to print.
    button_with_text(page, QStringLiteral("Test print"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Test print"));
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Choose a printer first."));

    db.set_setting(SETTING_PRINTER, "Counter");
    // The setting was written behind the page's back; the forced refresh brings the printer into
    // the combo box.
    page.refresh(true);
    combo("printerPaper")->setCurrentIndex(1);
    answers.box();
    button_with_text(page, QStringLiteral("Test print"))->click();
    ASSERT_EQ(answers.seen().size(), 2u);
    EXPECT_EQ(answers.seen()[1].icon, QMessageBox::Warning);
    // The socket path in the message is the one set for the whole test program in qt_app_env.cpp,
    // so the two texts must stay the same.
    EXPECT_EQ(answers.seen()[1].text,
        QStringLiteral(
            "Printer not ready (Counter): the CUPS server /nonexistent/tillowave-test-cups.sock is "
            "not running."));
    // The paper width was changed but never saved by its own button. Test print stores the choices
    // first, so they stay even though printing failed.
    EXPECT_EQ(setting(SETTING_PAPER), "80");
}

// A network printer is chosen with the keyboard, its address typed, saved as a socket:// setting
// and test-printed through the same path as the bills; a bad address is refused before saving.
TEST_F(ReceiptPanelTest, NetworkPrinterIsTypedSavedAndTestPrinted)
{
    db.set_setting(SETTING_PRINTER, "Counter TM-T82");
    bind(RefusingPort().base_url());
    // The page is shown so that focus and key presses work as they do for a user.
    page.show();
    auto *printer = combo("printerChoice");
    QLineEdit *address = field("printerAddress");
    EXPECT_TRUE(address->isHidden()) << "the address row shows only for a network printer";

    printer->setFocus();
    // End jumps to the last entry, which is the network printer because printer_entries() puts it
    // last.
    QTest::keyClick(printer, Qt::Key_End);
    ASSERT_EQ(printer->currentText(), QStringLiteral("Network printer\u2026"));
    EXPECT_FALSE(address->isHidden());

    // The space makes this no valid address, so saving must be refused with an example of the
    // right form.
    QTest::keyClicks(address, QStringLiteral("my printer"));
    answers.box();
    QTest::mouseClick(button_with_text(page, QStringLiteral("Save printer settings")), Qt::LeftButton);
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Printer address"));
    EXPECT_EQ(answers.seen()[0].text,
        QStringLiteral("Enter the printer's address, e.g. 192.168.1.50 or 192.168.1.50:9100."));
    EXPECT_EQ(setting(SETTING_PRINTER), "Counter TM-T82") << "nothing saved";

    LoopbackPrinter loopback;
    address->clear();
    // The port is picked at run time, so the address and the expected messages are both built from
    // loopback.port().
    QTest::keyClicks(address, QStringLiteral("127.0.0.1:%1").arg(loopback.port()));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(answers.seen().size(), 1u) << "Enter in the address field saves nothing";
    answers.box();
    QTest::mouseClick(button_with_text(page, QStringLiteral("Test print")), Qt::LeftButton);
    ASSERT_EQ(answers.seen().size(), 2u);
    EXPECT_EQ(answers.seen()[1].icon, QMessageBox::Information);
    EXPECT_EQ(answers.seen()[1].text,
        QStringLiteral("Printed on 127.0.0.1:%1.\nCheck that every line fits on one row.")
            .arg(loopback.port()));
    // Test print has saved the typed address, and it is stored in the form that target() gives.
    EXPECT_EQ(setting(SETTING_PRINTER), loopback.target());
    // The job is expected on the second connection, index 1. The expected bytes are a 32-column
    // test page, and true and false match the card's untouched defaults: cutting on, drawer off.
    EXPECT_EQ(loopback.connections(2).at(1), build_escpos(test_page(32), true, false));

    // Loading again shows the saved address under the network entry.
    address->clear();
    // The field was emptied just before, so the address that returns must come from the stored
    // setting.
    page.refresh(true);
    EXPECT_EQ(printer->currentText(), QStringLiteral("Network printer\u2026"));
    EXPECT_EQ(address->text(), QStringLiteral("127.0.0.1:%1").arg(loopback.port()));

    // Nothing accepts connections on this port. The message must name the address and the refusal,
    // unlike the CUPS message for a local printer.
    RefusingPort gone;
    address->clear();
    QTest::keyClicks(address, QStringLiteral("127.0.0.1:%1").arg(gone.port()));
    answers.box();
    QTest::mouseClick(button_with_text(page, QStringLiteral("Test print")), Qt::LeftButton);
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answers.seen()[2].text,
        QStringLiteral("Printer 127.0.0.1:%1 refused the connection.").arg(gone.port()));
}

} // namespace
} // namespace brewnest::testing
