/*
 * Checks the look of the app at three levels: the style sheet applied to real widgets, the small
 * builders for cards and headers, and the brand pictures. The sheet tests share a fixture that
 * puts the sheet on the whole application and gathers Qt's warnings in a global list, so a rule Qt
 * rejects shows up as text in that list. The other tests run without the sheet and check object
 * names, layout positions and geometry. Those names matter because the sheet finds its widgets by
 * them.
 */
#include "ui/theme/brand.h"
#include "ui/theme/design.h"
#include "ui/theme/theme_lumo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <memory>

namespace brewnest {
namespace {

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own. SetUp empties it, so one test's warnings don't fail the next.
QStringList g_warnings;

// Nothing is passed on to the previous handler, so messages stay out of the test output while this
// one is installed.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's own notices are not about the sheet.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("plugin")))
        g_warnings << message;
}

class ThemedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_warnings.clear();
        // The handler goes in before the sheet is set, otherwise warnings from parsing it would be
        // missed.
        previous_ = qInstallMessageHandler(collect);
        // A fixed base style keeps fonts, sizes and painting from depending on the desktop the
        // tests run on. The application takes ownership of the style.
        qApp->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(APP_STYLESHEET);
    }
    void TearDown() override
    {
        // The sheet belongs to the one shared application object, so it is removed here or later
        // tests would be drawn with it.
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous_);
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(ThemedTest, SheetIsFullyFilledAndParsesCleanly)
{
    // A leftover @ would be a placeholder that was not replaced by its value.
    EXPECT_FALSE(APP_STYLESHEET.contains(QLatin1Char('@')));
    // Pictures the sheet names are compiled in.
    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    // The pattern captures all that stands between the parentheses, so a path put in quotes in the
    // sheet would keep them and not be found.
    for (auto it = url.globalMatch(APP_STYLESHEET); it.hasNext();) {
        const QString path = it.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    // Build one widget per styled object name so every rule is parsed and applied.
    QWidget host;
    host.setObjectName(QStringLiteral("root"));
    auto *layout = new QVBoxLayout(&host);
    for (const char *name : { "qtyBtn", "catPill", "photoViewBtn", "payBtn", "payMode", "moreMenuBtn",
             "ghostBtn", "dangerBtn", "adminNavBtn", "adminPrimary" }) {
        auto *button = new QPushButton(QStringLiteral("x"));
        button->setObjectName(QLatin1String(name));
        layout->addWidget(button);
    }
    for (const char *name : { "welcome", "totalBig", "priceGreen", "favKey", "productPhoto", "qtyValue",
             "moreMenuIcon", "moreMenuTitle", "moreMenuChevron", "pageTitle", "pageSub", "sectionTitle",
             "sectionHint", "metricLabel", "metricValue", "heroTotal", "emptyState", "statusOk", "statusWarn",
             "kvLabel", "kvValue", "staffAvatar" }) {
        auto *label = new QLabel(QStringLiteral("x"));
        label->setObjectName(QLatin1String(name));
        layout->addWidget(label);
    }
    host.show();
    // Showing and grabbing polish and paint the widgets, which makes Qt resolve the rules for
    // them. The warnings can only be judged after this.
    host.grab();
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ThemedTest, SectionTitleUsesHeadingLookEverywhere)
{
    QWidget page;
    page.setObjectName(QStringLiteral("root"));
    auto *title = new QLabel(QStringLiteral("Current order"), &page);
    title->setObjectName(QStringLiteral("sectionTitle"));
    page.show();
    // The sheet's font and colours reach a widget when it is polished. Without this call the label
    // could still report its defaults.
    title->ensurePolished();
    EXPECT_EQ(title->font().pixelSize(), 15);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(QLatin1String(INK)));
}

TEST_F(ThemedTest, CheckedPhotoToggleLooksLikeUnchecked)
{
    QPushButton plain(QStringLiteral("Show images"));
    QPushButton checked(QStringLiteral("Show images"));
    for (QPushButton *button : { &plain, &checked }) {
        button->setObjectName(QStringLiteral("photoViewBtn"));
        button->setCheckable(true);
        // Neither button sits in a layout, so both get the same size by hand. With equal text and
        // size, a difference between the two images can only come from the checked state.
        button->resize(160, 40);
    }
    checked.setChecked(true);
    EXPECT_EQ(plain.grab().toImage(), checked.grab().toImage());
}

TEST(DesignKit, SectionCardKeepsEmptyLabelsOutOfTheLayout)
{
    SectionCard bare = section_card();
    // The card has no parent here, so the test must own it.
    std::unique_ptr<QFrame> bare_owner(bare.card);
    EXPECT_EQ(bare.card->objectName(), QStringLiteral("sectionCard"));
    EXPECT_EQ(bare.layout->indexOf(bare.title), -1);
    EXPECT_EQ(bare.layout->indexOf(bare.hint), -1);
    bare.title->setText(QStringLiteral("Later"));
    // Text set later does not bring the title back: it was left out of the layout when the card
    // was built, and showing the card does not show it.
    bare.card->show();
    EXPECT_FALSE(bare.title->isVisible());

    // The third argument replaces the default object name, which gives the card another look in
    // the sheet.
    SectionCard full = section_card(
        QStringLiteral("Staff"), QStringLiteral("Who may sign in"), QStringLiteral("heroMetric"));
    std::unique_ptr<QFrame> full_owner(full.card);
    EXPECT_EQ(full.card->objectName(), QStringLiteral("heroMetric"));
    EXPECT_EQ(full.layout->indexOf(full.title), 0);
    EXPECT_EQ(full.layout->indexOf(full.hint), 1);
    EXPECT_EQ(full.title->objectName(), QStringLiteral("sectionTitle"));
    EXPECT_TRUE(full.hint->wordWrap());
    const QMargins margins = full.layout->contentsMargins();
    EXPECT_EQ(margins, QMargins(16, 14, 16, 14));
}

TEST(DesignKit, PageHeaderReservesEmptySubtitle)
{
    PageHeader header = page_header(QStringLiteral("Admin"));
    std::unique_ptr<QWidget> owner(header.host);
    auto *layout = header.host->layout();
    // Unlike a section card, the header keeps an empty subtitle in its layout, so its place is
    // there before it has text.
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), header.title);
    EXPECT_EQ(layout->itemAt(1)->widget(), header.subtitle);
    EXPECT_EQ(header.title->objectName(), QStringLiteral("pageTitle"));
    EXPECT_EQ(header.subtitle->objectName(), QStringLiteral("pageSub"));
    EXPECT_TRUE(header.subtitle->text().isEmpty());
}

TEST(DesignKit, MetricCardRenamesTheCallersValueLabel)
{
    auto *value = new QLabel(QStringLiteral("₹0.00"));
    std::unique_ptr<QFrame> card(metric_card(QStringLiteral("Cash"), value));
    EXPECT_EQ(card->objectName(), QStringLiteral("metricCard"));
    EXPECT_EQ(value->objectName(), QStringLiteral("metricValue"));
    // The card becomes the label's parent, so deleting the card deletes the label too, and the
    // caller must not.
    EXPECT_EQ(value->parentWidget(), card.get());
    EXPECT_EQ(card->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    auto *caption = qobject_cast<QLabel *>(card->layout()->itemAt(0)->widget());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->objectName(), QStringLiteral("metricLabel"));
    EXPECT_EQ(caption->text(), QStringLiteral("Cash"));

    std::unique_ptr<QLabel> empty(empty_label(QStringLiteral("No staff yet")));
    EXPECT_EQ(empty->objectName(), QStringLiteral("emptyState"));
    EXPECT_TRUE(empty->wordWrap());
}

TEST(BrandGlyphs, GeometryAtTheSizesTheScreensUse)
{
    const PhotoGlyph photo = photo_glyph(22);
    EXPECT_DOUBLE_EQ(photo.pen_width, 1.98);
    // A QRect made from two points includes both corners: 3 to 18 is 16 pixels, not 15.
    EXPECT_EQ(photo.frame, QRect(QPoint(3, 3), QPoint(18, 18)));
    EXPECT_EQ(photo.frame.size(), QSize(16, 16));
    EXPECT_DOUBLE_EQ(photo.radius, 3.08);
    EXPECT_EQ(photo.sun, QRect(5, 5, 3, 3));
    EXPECT_EQ(photo.mountain[0], QPoint(4, 15));
    EXPECT_EQ(photo.mountain[1], QPoint(9, 11));
    EXPECT_EQ(photo.mountain[2], QPoint(17, 15));
    // Small sizes keep the minimum pen.
    EXPECT_DOUBLE_EQ(photo_glyph(10).pen_width, 1.6);

    const UserGlyph user = user_glyph(16);
    EXPECT_DOUBLE_EQ(user.pen_width, 1.6);
    EXPECT_EQ(user.head, QRect(5, 1, 5, 5));
    EXPECT_EQ(user.shoulders, QRect(2, 8, 10, 9));
    // At 16 the pen is a tenth of the size. A tenth of 8 would be 0.8, so the lower limit of 1.3
    // applies.
    EXPECT_DOUBLE_EQ(user_glyph(8).pen_width, 1.3);

    EXPECT_EQ(_user_icon(QLatin1String(PRIMARY)).size(), QSize(16, 16));
    EXPECT_FALSE(_photo_icon(QLatin1String(BRAND_WAVE)).isNull());
}

TEST(BrandGlyphs, WordmarkSpellsTheBrandInTwoColours)
{
    for (bool center : { false, true }) {
        std::unique_ptr<QWidget> mark(_brand_wordmark(28, center));
        auto *row = qobject_cast<QHBoxLayout *>(mark->layout());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->spacing(), 0);
        EXPECT_EQ(row->contentsMargins(), QMargins());
        // When centred, the row holds a stretch, the two labels and another stretch, so the labels
        // start at index 1.
        const int first = center ? 1 : 0;
        ASSERT_EQ(row->count(), center ? 4 : 2);
        auto *tillo = qobject_cast<QLabel *>(row->itemAt(first)->widget());
        auto *wave = qobject_cast<QLabel *>(row->itemAt(first + 1)->widget());
        ASSERT_TRUE(tillo && wave);
        EXPECT_EQ(tillo->text() + wave->text(), QStringLiteral("TilloWave"));
        EXPECT_EQ(tillo->text(), QStringLiteral("Tillo"));
        EXPECT_TRUE(tillo->styleSheet().contains(QLatin1String(BRAND_TILLO)));
        EXPECT_TRUE(wave->styleSheet().contains(QLatin1String(BRAND_WAVE)));
        EXPECT_TRUE(tillo->styleSheet().contains(QStringLiteral("font-size: 28px")));
        if (center) {
            EXPECT_EQ(row->stretch(0), 1);
            EXPECT_EQ(row->stretch(3), 1);
        }
    }
}

TEST(BrandGlyphs, ArtworkLoadsFromTheCheckout)
{
    std::unique_ptr<QLabel> logo(_logo_label(72));
    ASSERT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->pixmap().height(), 72);

    const QIcon icon = app_icon();
    ASSERT_FALSE(icon.isNull());
    // QIcon scales pictures down but not up. Getting the full 256 therefore shows that the artwork
    // is at least that large.
    for (int side : { 16, 32, 256 })
        EXPECT_EQ(icon.pixmap(side, side).width(), side);
}

} // namespace
} // namespace brewnest
