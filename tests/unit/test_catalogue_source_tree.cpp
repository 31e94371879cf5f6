// Runs from the build folder with a source-tree marker naming tests/fixtures/i18n, so the
// catalogues come from that fixture tree instead of the compiled-in copies.
#include "i18n/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace brewnest;

namespace {

class SourceTreeCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_catalogue_source_tree";
        static char *argv[] = { name, nullptr };
        static QCoreApplication app(argc, argv);
    }
};

} // namespace

TEST_F(SourceTreeCatalogue, FolderBesideTheModuleInTheSourceTree)
{
    EXPECT_EQ(catalogue_folder(), QDir(QStringLiteral(TW_FIXTURES_DIR "/i18n/src/i18n/locales/pos")).path());
}

TEST_F(SourceTreeCatalogue, EmptyOrMissingTextsFallBack)
{
    set_lang("ta");
    EXPECT_EQ(tr("t.plain"), QStringLiteral("தமிழ் உரை"));
    EXPECT_EQ(tr("t.fallback"), QStringLiteral("English fallback"));
    EXPECT_EQ(tr("t.other_name"), QStringLiteral("Hello {name}"));
    EXPECT_EQ(en_label("t.plain"), QStringLiteral("Plain English"));
    // A language whose file is no JSON object, and one without a file, read as empty.
    set_lang("hi");
    EXPECT_EQ(tr("t.plain"), QStringLiteral("Plain English"));
    set_lang("kn");
    EXPECT_EQ(tr("t.plain"), QStringLiteral("Plain English"));
    EXPECT_EQ(tr("t.absent"), QStringLiteral("t.absent"));
}

TEST_F(SourceTreeCatalogue, Placeholders)
{
    set_lang("en");
    const NamedValues three = { { "count", QStringLiteral("3") } };
    struct Case {
        const char *key;
        NamedValues values;
        QString expected;
    } cases[] = {
        { "t.braces", three, QStringLiteral("{literal} and 3") },
        { "t.braces", {}, QStringLiteral("{{literal}} and {count}") },
        { "t.other_name", three, QStringLiteral("Hello {name}") },
        { "t.other_name", { { "name", QStringLiteral("{count}") } }, QStringLiteral("Hello {count}") },
        { "t.unclosed", three, QStringLiteral("Broken {count") },
        { "t.stray", three, QStringLiteral("Stray } {count}") },
        { "t.positional", three, QStringLiteral("Positional {} {count}") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(tr(c.key, c.values), c.expected) << c.key;
}
