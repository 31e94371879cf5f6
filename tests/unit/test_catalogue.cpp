/*
 * Checks the translation files and the lookup functions built on them. The CatalogueFiles tests
 * read each language's JSON straight from catalogue_folder() and compare it with the key list and
 * placeholder table below, so a missing text shows up without going through tr(). The Catalogue
 * tests call set_lang, tr, en_label and the database helpers instead. Those share one current
 * language for the whole process, so a test that changes it has to leave English behind for the
 * next.
 */
#include "i18n/catalogue.h"

#include "db/local_db.h"

#include "temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace brewnest;

namespace {

// Every key the screens look up.
const char *const SCREEN_KEYS[] = {
    // lang.
    "lang.en",
    "lang.hi",
    "lang.kn",
    "lang.ta",
    // login.
    "login.button",
    "login.exit",
    "login.need_all",
    "login.password",
    "login.password_ph",
    "login.shop_hint",
    "login.shop_id",
    "login.signing_in",
    "login.username",
    "login.username_ph",
    // pos.
    "pos.all",
    "pos.cart_empty_msg",
    "pos.cart_empty_title",
    "pos.cash",
    "pos.clear",
    "pos.clear_tooltip",
    "pos.close_counter",
    "pos.comp",
    "pos.comp_print",
    "pos.comp_tooltip",
    "pos.current_order",
    "pos.favourites",
    "pos.hide_images",
    "pos.logout",
    "pos.logout_tooltip",
    "pos.more",
    "pos.no_items",
    "pos.pay_print",
    "pos.payment",
    "pos.recent_bills",
    "pos.search",
    "pos.show_images",
    "pos.subtotal",
    "pos.sync_data",
    "pos.sync_data_pending",
    "pos.total",
    "pos.upi",
    // staff.
    "staff.add",
    "staff.could_not_add",
    "staff.count",
    "staff.delete",
    "staff.delete_confirm",
    "staff.deleted",
    "staff.edit",
    "staff.edit_title",
    "staff.empty",
    "staff.hint",
    "staff.invalid",
    "staff.name",
    "staff.name_ph",
    "staff.new_password_ph",
    "staff.owner_only",
    "staff.owner_only_msg",
    "staff.password",
    "staff.password_ph",
    "staff.permission",
    "staff.permission_hint",
    "staff.role.cashier",
    "staff.role.cashier_desc",
    "staff.role.manager",
    "staff.role.manager_desc",
    "staff.role.owner",
    "staff.role.owner_desc",
    "staff.save",
    "staff.sign_in",
    "staff.title",
    "staff.updated",
    // close.
    "close.add_expense",
    "close.amount_ph",
    "close.col_amount",
    "close.col_particular",
    "close.counted_desktop",
    "close.expense.milk",
    "close.expense.other",
    "close.expense.sugar",
    "close.expense.tea_powder",
    "close.expense_invalid",
    "close.expense_title",
    "close.expenses",
    "close.expenses_total",
    "close.hint_desktop",
    "close.need_cash",
    "close.notes",
    "close.notes_ph_desktop",
    "close.other_ph",
    "close.save_sync",
    "close.title",
    "close.title_date",
    // void.
    "void.already_msg",
    "void.already_title",
    "void.button",
    "void.cannot",
    "void.col_amount",
    "void.col_bill",
    "void.col_pay",
    "void.col_qty",
    "void.col_status",
    "void.col_time",
    "void.done_msg_desktop",
    "void.done_title",
    "void.hint_cashier_desktop",
    "void.hint_owner_desktop",
    "void.need_qty",
    "void.note_ph",
    "void.reason",
    "void.reason.customer_cancelled",
    "void.reason.duplicate",
    "void.reason.other",
    "void.reason.wrong_item",
    "void.reason.wrong_payment",
    "void.select_msg_desktop",
    "void.select_title",
    "void.title",
};

// The only placeholders a catalogue text may use, by key.
const std::map<std::string, std::set<std::string>> PLACEHOLDERS = {
    { "pos.subtotal", { "amount" } },
    { "pos.pay_print", { "amount" } },
    { "pos.sync_data_pending", { "count" } },
    { "staff.count", { "count" } },
    { "staff.delete_confirm", { "name" } },
    { "close.title_date", { "date" } },
    { "close.expenses_total", { "amount" } },
    { "void.done_msg_desktop", { "bill" } },
};

// Failures are recorded with EXPECT, which does not stop the caller. A file that is missing or
// holds no JSON object therefore comes back as an empty object, and the checks in the calling test
// then fail as well.
QJsonObject read_catalogue(const QString &lang)
{
    QFile file(QDir(catalogue_folder()).filePath(lang + QStringLiteral(".json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_TRUE(doc.isObject()) << lang.toStdString() << ": " << error.errorString().toStdString();
    return doc.object();
}

// Collects names in a set, so a placeholder used twice in one text counts once and the order in
// which a translation places them does not matter.
std::set<std::string> placeholders_of(const QString &text)
{
    std::set<std::string> names;
    // The lookbehind refuses a brace that follows another brace, so the escaped form "{{literal}}"
    // yields no name, while "{count} active" yields "count". An empty pair "{}" yields an empty
    // name, which no entry in PLACEHOLDERS allows.
    static const QRegularExpression placeholder(QStringLiteral("(?<!\\{)\\{([^{}]*)\\}"));
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1).toStdString());
    return names;
}

// The share of texts written in the language's own script.
double in_script(const QJsonObject &catalogue, char16_t first, char16_t last)
{
    int native = 0;
    for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
        const QString text = it.value().toString();
        // One character inside the range is enough for a text to count, so a translation that
        // mixes in digits, Latin words or a placeholder is still native. Comparing single UTF-16
        // units works because the ranges passed in all lie below the surrogates.
        native += std::any_of(
            text.begin(), text.end(), [&](QChar c) { return c.unicode() >= first && c.unicode() <= last; });
    }
    // The empty case is answered first to avoid dividing zero by zero, and its 0.0 fails the
    // caller's threshold.
    return catalogue.isEmpty() ? 0.0 : static_cast<double>(native) / catalogue.size();
}

} // namespace

TEST(CatalogueFiles, EnglishHoldsEveryScreenKey)
{
    const QJsonObject en = read_catalogue(QStringLiteral("en"));
    for (const char *key : SCREEN_KEYS) {
        // An absent key gives an undefined value, for which isString() is false, so absent,
        // non-string and empty texts all fail here. EXPECT lets one run name every bad key.
        const QJsonValue text = en.value(QString::fromLatin1(key));
        EXPECT_TRUE(text.isString() && !text.toString().isEmpty()) << key;
    }
}

TEST(CatalogueFiles, EveryLanguageTranslatesEveryKeyWithTheListedPlaceholdersOnly)
{
    const QJsonObject en = read_catalogue(QStringLiteral("en"));
    // Each range is the Unicode block of the language's script, with both ends included.
    struct Script {
        const char *lang;
        char16_t first, last;
    } scripts[]
        = { { "en", 0, 0x7f }, { "ta", 0x0b80, 0x0bff }, { "hi", 0x0900, 0x097f }, { "kn", 0x0c80, 0x0cff } };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.lang);
        const QJsonObject catalogue = read_catalogue(QString::fromLatin1(script.lang));
        // QJsonObject returns its keys sorted, so the order in the files is irrelevant. Equality
        // catches both a key the translation lacks and one that English does not have.
        EXPECT_EQ(catalogue.keys(), en.keys());
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            const std::string key = it.key().toStdString();
            // ASSERT leaves the whole test, so the remaining keys and languages go unchecked after
            // a value that is not a string.
            ASSERT_TRUE(it.value().isString()) << key;
            EXPECT_FALSE(it.value().toString().isEmpty()) << key;
            const auto allowed = PLACEHOLDERS.find(key);
            const std::set<std::string> used = placeholders_of(it.value().toString());
            // The sets must be equal, so a translation that drops a listed placeholder fails just
            // like one that invents a new one. A key without an entry in PLACEHOLDERS may use
            // none.
            EXPECT_EQ(used, allowed == PLACEHOLDERS.end() ? std::set<std::string> {} : allowed->second)
                << key;
        }
        if (std::string(script.lang) != "en") {
            // The comparison is strict: 190 native texts out of 200 give 0.95 and fail, 191 pass.
            // The remainder leaves room for texts that stay in Latin letters.
            EXPECT_GT(in_script(catalogue, script.first, script.last), 0.95);
        }
    }
}

TEST(Catalogue, LanguageChoice)
{
    // Expects the starting language, so it relies on no earlier test leaving another one set.
    EXPECT_EQ(get_lang(), "en");
    set_lang("ta");
    EXPECT_EQ(get_lang(), "ta");
    EXPECT_EQ(tr("pos.total"), QStringLiteral("\u0bae\u0bca\u0ba4\u0bcd\u0ba4\u0bae\u0bcd"));
    // en_label ignores the current language, which is still Tamil here.
    EXPECT_EQ(en_label("pos.total"), QStringLiteral("Total"));
    // An unknown code switches to English rather than keeping the previous choice, Tamil.
    set_lang("fr");
    EXPECT_EQ(get_lang(), "en");
    EXPECT_EQ(tr("pos.total"), QStringLiteral("Total"));
    // ASSERT protects the LANGS[3] accesses below from reading past the end.
    ASSERT_EQ(LANGS.size(), 4u);
    EXPECT_STREQ(LANGS[3].code, "kn");
    EXPECT_STREQ(LANGS[3].name_key, "lang.kn");
}

TEST(Catalogue, UnknownKeysComeBackAsThemselves)
{
    EXPECT_EQ(tr("pos.no_such_key"), QStringLiteral("pos.no_such_key"));
    // Passing values must not change the result for an unknown key.
    EXPECT_EQ(tr("pos.no_such_key", { { "count", QStringLiteral("3") } }), QStringLiteral("pos.no_such_key"));
    EXPECT_EQ(en_label("void.reason.no_such"), QStringLiteral("void.reason.no_such"));
}

TEST(Catalogue, NamedValues)
{
    // The expected strings are English, so the language is set here rather than inherited from
    // another test.
    set_lang("en");
    EXPECT_EQ(tr("staff.count", { { "count", QString::number(3) } }), QStringLiteral("3 active"));
    EXPECT_EQ(tr("staff.count", { { "count", QStringLiteral("3") }, { "unused", QStringLiteral("x") } }),
        QStringLiteral("3 active"));
    // No values: the raw text, braces and all; a value for another name: also the raw text.
    EXPECT_EQ(tr("staff.count"), QStringLiteral("{count} active"));
    EXPECT_EQ(tr("staff.count", { { "name", QStringLiteral("Ravi") } }), QStringLiteral("{count} active"));
    EXPECT_EQ(tr("void.done_msg_desktop", { { "bill", QStringLiteral("T-0007") } }),
        QStringLiteral("Bill T-0007 updated."));
}

TEST(Catalogue, ReasonAndExpenseIdsHaveEnglishLabels)
{
    // The order is compared too, so reordering the ids fails as well as renaming one.
    ASSERT_EQ(VOID_REASON_IDS,
        (std::vector<std::string> {
            "wrong_item", "duplicate", "customer_cancelled", "wrong_payment", "other" }));
    ASSERT_EQ(CLOSE_EXPENSE_IDS, (std::vector<std::string> { "milk", "sugar", "tea_powder", "other" }));
    // en_label returns the key itself when it finds no text, so a result that differs from the key
    // shows that a label exists.
    for (const std::string &id : VOID_REASON_IDS)
        EXPECT_NE(en_label("void.reason." + id).toStdString(), "void.reason." + id);
    for (const std::string &id : CLOSE_EXPENSE_IDS)
        EXPECT_NE(en_label("close.expense." + id).toStdString(), "close.expense." + id);
}

TEST(Catalogue, StoredLanguageIsAlwaysEnglish)
{
    brewnest::testing::TempDir dir;
    // Declared after dir, so the database object is destroyed before the directory object that
    // supplied its path.
    LocalDB db(dir.file("brewnest.db"));
    db.set_setting(SETTING_UI_LANG, "hi");
    // Stored and current language both start as something other than English, and differ from each
    // other, so neither can be the source of the "en" that load_from_db must return and make
    // current.
    set_lang("kn");
    EXPECT_EQ(load_from_db(db), "en");
    EXPECT_EQ(get_lang(), "en");
    set_lang("hi");
    // Saving "ta" must both store "en" and switch the current language from Hindi to English.
    save_to_db(db, "ta");
    EXPECT_EQ(get_lang(), "en");
    EXPECT_EQ(db.get_setting(SETTING_UI_LANG), std::optional<std::string>("en"));
}
