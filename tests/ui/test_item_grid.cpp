/*
 * Drives an ItemGrid through its widgets and checks which product cards it shows, in what order,
 * and with what prices, menus and photos. The fixture stores five items and reloads the grid; its
 * helpers then find cards, pills, the search box and the photo button in the widget tree. Tests
 * click and type, or write to the database and session directly, and look the cards up again
 * afterwards because a rebuild may replace them. The thumbnail cache is tested apart from the
 * grid.
 */
#include "billing_fixture.h"

#include "services/item_images.h"
#include "ui/billing/item_grid.h"
#include "ui/theme/theme_lumo.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::child;
using testing::live_children;
using testing::sign_in;

QStringList names(const std::vector<ProductCard *> &cards)
{
    QStringList out;
    for (ProductCard *card : cards)
        out << card->name();
    return out;
}

// An entry that opens a submenu is put in brackets, so a test can tell "[Favourite key]" with its
// submenu from a plain action such as "Edit item".
QStringList action_texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *action : menu.actions())
        out << (action->menu() ? QStringLiteral("[") + action->text() + QStringLiteral("]") : action->text());
    return out;
}

// With All selected the cards come in name order, and the tests index them by it: 0 Bun, 1 Ginger
// Tea, 2 Masala Tea, 3 Samosa, 4 Tea Cake. A changed or added item in SetUp() shifts these
// positions and the row counts.
class ItemGridTest : public BillingTest {
protected:
    void SetUp() override
    {
        item("Masala Tea", "20", "Tea", "1");
        item("Ginger Tea", "18.00", "Tea", "10");
        item("Samosa", "15", "Snacks", "2");
        item("Tea Cake", "25", "Snacks");
        item("Bun", "12", "Snacks");
        // Cards exist for the rows in view, so the size must leave room for both rows that five
        // items take.
        grid.resize(1000, 700);
        grid.reload_categories();
        grid.reload_items();
    }

    // Cards in grid order.
    std::vector<ProductCard *> cards() const
    {
        // Fillers and the "No items found." label share the layout but fail the cast, so the size
        // of the result is the number of real cards. itemAt() counts in the order of insertion.
        std::vector<ProductCard *> found;
        for (int i = 0; i < layout()->count(); ++i)
            if (auto *card = qobject_cast<ProductCard *>(layout()->itemAt(i)->widget()))
                found.push_back(card);
        return found;
    }
    QGridLayout *layout() const { return grid.findChild<QGridLayout *>(); }
    QList<QPushButton *> pills() const { return live_children<QPushButton>(grid, "catPill"); }
    QLineEdit *search() const { return child<QLineEdit>(grid, "posSearch"); }
    QPushButton *photo_btn() const { return child<QPushButton>(grid, "photoViewBtn"); }

    ItemGrid grid { db, session };
};

// The pill positions checked here are used by number in other tests: 0 All, 1 Favourites, 2 Tea, 3
// Snacks, and 4 for a category added later.
TEST_F(ItemGridTest, CategoryBarHasAllFavouritesThenCategoriesAndStartsOnAll)
{
    QStringList texts;
    for (QPushButton *pill : pills())
        texts << pill->text();
    EXPECT_EQ(texts,
        (QStringList { QStringLiteral("All"), QStringLiteral("Favourites"), QStringLiteral("Tea"),
            QStringLiteral("Snacks") }));
    EXPECT_TRUE(pills().front()->isChecked());
    EXPECT_FALSE(grid.current_category_name());

    pills().at(3)->click();
    EXPECT_TRUE(pills().at(3)->isChecked());
    EXPECT_EQ(grid.current_category_name(), std::optional<std::string>("Snacks"));
    // A rebuild (after a menu edit) goes back to all items.
    grid.reload_categories();
    EXPECT_TRUE(pills().front()->isChecked());
    EXPECT_FALSE(grid.current_category_name());
}

TEST_F(ItemGridTest, SearchNarrowsTheCurrentSelectionIgnoringCase)
{
    EXPECT_EQ(names(cards()).size(), 5);
    pills().at(3)->click(); // Snacks
    // The padding and the capitals must not matter. Snacks is selected, so the two teas stay out
    // and Tea Cake is the one match.
    search()->setText(QStringLiteral("  TEA "));
    EXPECT_EQ(names(cards()), QStringList { QStringLiteral("Tea Cake") });
    // The search text stays in force across a change of pill, so All now gives the three names
    // that contain "tea", sorted by name although Masala Tea was stored first.
    pills().at(0)->click(); // All
    EXPECT_EQ(names(cards()),
        (QStringList {
            QStringLiteral("Ginger Tea"), QStringLiteral("Masala Tea"), QStringLiteral("Tea Cake") }));
    search()->setText(QStringLiteral("coffee"));
    EXPECT_TRUE(cards().empty());
    auto *empty = qobject_cast<QLabel *>(layout()->itemAtPosition(0, 0)->widget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No items found."));
}

// The numbers are 1, 2 and 10. Compared as text, "10" would come before "2" and put Ginger Tea
// ahead of Samosa.
TEST_F(ItemGridTest, FavouritesComeInNumberOrder)
{
    pills().at(1)->click();
    EXPECT_EQ(names(cards()),
        (QStringList {
            QStringLiteral("Masala Tea"), QStringLiteral("Samosa"), QStringLiteral("Ginger Tea") }));
}

TEST_F(ItemGridTest, AShortLastRowIsFilledSoCardsKeepTheirWidth)
{
    grid.show();
    ASSERT_EQ(cards().size(), 5u);
    // Five cards in four columns leave one card in column 0 of row 1, so columns 1 to 3 need a
    // filler.
    for (int col = 1; col < ItemGrid::GRID_COLS; ++col) {
        QWidget *filler = layout()->itemAtPosition(1, col)->widget();
        ASSERT_NE(filler, nullptr);
        EXPECT_EQ(qobject_cast<ProductCard *>(filler), nullptr);
        // An expanding filler claims its share of the row; without it the columns could end up
        // with unequal widths.
        EXPECT_EQ(filler->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    QApplication::processEvents();
    EXPECT_EQ(cards().at(4)->width(), cards().at(0)->width());
}

TEST_F(ItemGridTest, CardShowsPriceWithTwoDecimalsAndFavouriteNumber)
{
    pills().at(2)->click(); // Tea: Ginger Tea (18.00, key 10), Masala Tea (20, key 1)
    const auto cards = this->cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->findChild<QLabel *>(QStringLiteral("priceGreen"))->text(), QStringLiteral("₹18.00"));
    EXPECT_EQ(cards[1]->findChild<QLabel *>(QStringLiteral("priceGreen"))->text(), QStringLiteral("₹20.00"));
    EXPECT_EQ(cards[0]->findChild<QLabel *>(QStringLiteral("favKey"))->text(), QStringLiteral("10"));
    pills().at(3)->click();
    EXPECT_EQ(this->cards().at(0)->findChild<QLabel *>(QStringLiteral("favKey")), nullptr); // Bun
}

// Cards may be kept between rebuilds, but never show an item as it was before an edit.
TEST_F(ItemGridTest, RebuiltCardsFollowEditsAndComeBackAfterASearch)
{
    const auto bun = db.find_item_by_name("Bun");
    search()->setText(QStringLiteral("tea"));
    EXPECT_EQ(cards().size(), 3u);
    // Bun is out of the grid while the search reads "tea", and no reload is called after these
    // writes. Clearing the search is the one trigger, so a card kept from before must be brought
    // up to date then.
    db.update_item(bun->id, "Bun Maska", Decimal::parse("14.50"), "Snacks");
    db.set_shortcut_key(bun->id, std::string("5"));
    search()->clear();
    ASSERT_EQ(cards().size(), 5u);
    ProductCard *card = cards().at(0);
    EXPECT_EQ(card->name(), QStringLiteral("Bun Maska"));
    // The grid is not shown in this test, so isVisible() would be false; isVisibleTo() tells
    // whether the card itself was left hidden by the search.
    EXPECT_TRUE(card->isVisibleTo(&grid));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("priceGreen"))->text(), QStringLiteral("₹14.50"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("favKey"))->text(), QStringLiteral("5"));
    // A sign-in changes what the cards offer.
    EXPECT_FALSE(card->context_menu()->actions().isEmpty());
    session.logout();
    grid.reload_items();
    EXPECT_EQ(cards().at(0)->context_menu(), nullptr);
}

// A change committed through another connection (the sync worker's, say) shows at the next
// keystroke too.
TEST_F(ItemGridTest, AChangeFromAnotherConnectionShowsAtTheNextKeystroke)
{
    // A second LocalDB on the same file is a connection of its own, so nothing is written through
    // the db object that the grid holds.
    LocalDB other(db.path());
    other.update_item(db.find_item_by_name("Bun")->id, "Bun Butter", Decimal::parse("16"), "Snacks");
    search()->setText(QStringLiteral("bun"));
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards().at(0)->name(), QStringLiteral("Bun Butter"));
}

// Cards are made for the rows in view only; the wheel and the keys bring other rows into them.
TEST_F(ItemGridTest, OnlyTheRowsInViewHaveCardsAndTheWheelAndKeysScrollByRows)
{
    // Padding to three digits makes name order equal number order, from Zz 000 to Zz 399.
    // Unpadded, Zz 10 would sort before Zz 2.
    for (int i = 0; i < 400; ++i)
        item(QStringLiteral("Zz %1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "10", "Tea");
    grid.show();
    QApplication::processEvents();
    search()->setText(QStringLiteral("zz"));
    auto *area = grid.findChild<QAbstractScrollArea *>();
    ASSERT_NE(area, nullptr);
    const std::size_t in_view = cards().size();
    // Eight cards are two full rows; fewer than 100 out of 400 shows that rows out of view got
    // none.
    EXPECT_GE(in_view, 8u);
    EXPECT_LT(in_view, 100u);
    EXPECT_EQ(cards().front()->name(), QStringLiteral("Zz 000"));

    const QPointF at = area->viewport()->rect().center();
    // An angle delta of -120 is one wheel notch towards the user. It moves the view by one row of
    // four, so Zz 004 becomes the first card.
    QWheelEvent notch(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &notch);
    EXPECT_EQ(cards().front()->name(), QStringLiteral("Zz 004"));
    EXPECT_EQ(live_children<ProductCard>(grid, "productCard").size(), in_view);

    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    cards().at(1)->setFocus(); // Zz 005
    // Down goes to the card below, one row of four further on: 5 + 4 = 9.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    auto *focused = qobject_cast<ProductCard *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->name(), QStringLiteral("Zz 009"));
    // The last item is far out of view, so End must scroll to it before its card can take the
    // focus.
    QTest::keyClick(focused, Qt::Key_End);
    focused = qobject_cast<ProductCard *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->name(), QStringLiteral("Zz 399"));
    EXPECT_EQ(cards().back()->name(), QStringLiteral("Zz 399"));

    // Rows that run past the bottom are cut there, never squeezed onto each other.
    photo_btn()->click();
    QApplication::processEvents();
    const auto shown = cards();
    ASSERT_GT(shown.size(), 8u);
    // Each card is compared with the one above it, four places earlier: its top must not lie above
    // that card's bottom edge.
    for (std::size_t i = ItemGrid::GRID_COLS; i < shown.size(); ++i)
        EXPECT_GE(shown[i]->y(), shown[i - ItemGrid::GRID_COLS]->y() + shown[i - ItemGrid::GRID_COLS]->height())
            << shown[i]->name().toStdString();
}

TEST_F(ItemGridTest, LeftPressAddsTheCardsItem)
{
    QSignalSpy added(&grid, &ItemGrid::add_requested);
    ProductCard *bun = cards().at(0);
    QTest::mousePress(bun, Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(1).toString(), QStringLiteral("Bun"));
    EXPECT_EQ(added.at(0).at(2).value<Decimal>(), Decimal(12));
    QTest::mousePress(bun, Qt::RightButton);
    EXPECT_EQ(added.count(), 1);
}

TEST_F(ItemGridTest, ContextMenuFollowsTheRoleAndTheItemsNumber)
{
    struct Case {
        const char *role; // none: signed out
        QStringList entries;
        QString tooltip;
    };
    const Case cases[] = {
        { nullptr, {}, QStringLiteral("Left click: add to order") },
        { "cashier", { QStringLiteral("[Favourite key]") },
            QStringLiteral("Left click: add to order · Right click: Favourites") },
        { "manager",
            { QStringLiteral("Edit item"), QStringLiteral("Delete item"), QStringLiteral("[Favourite key]") },
            QStringLiteral("Left click: add to order · Right click: Edit / Favourites") },
    };
    for (const Case &c : cases) {
        // Signing out first keeps the role of one case from carrying over into the next, and the
        // reload makes the cards take the new role.
        session.logout();
        if (c.role)
            sign_in(session, server, c.role);
        grid.reload_items();
        ProductCard *bun = cards().at(0);
        EXPECT_EQ(bun->toolTip(), c.tooltip);
        auto menu = bun->context_menu();
        EXPECT_EQ(menu ? action_texts(*menu) : QStringList(), c.entries);
    }

    // Favourites submenu with and without a number.
    auto fav_entries = [](ProductCard *card) {
        // Needs a signed-in user, or there is no menu to open. The loop above ends with a manager,
        // whose last entry is the favourites submenu.
        auto menu = card->context_menu();
        QMenu *fav = menu->actions().last()->menu();
        QStringList out;
        for (QAction *action : fav->actions())
            out << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return out;
    };
    EXPECT_EQ(fav_entries(cards().at(0)),
        (QStringList { QStringLiteral("Add next free number"), QStringLiteral("Enter number (1–99)…") }));
    EXPECT_EQ(fav_entries(cards().at(2)), // Masala Tea, number 1
        (QStringList { QStringLiteral("Current: 1 (off)"), QStringLiteral("Add next free number"),
            QStringLiteral("Enter number (1–99)…"), QStringLiteral("Remove favourite") }));

    QSignalSpy requests(&grid, &ItemGrid::fav_hotkey_requested);
    auto menu = cards().at(2)->context_menu();
    const auto entries = menu->actions().last()->menu()->actions();
    // Masala Tea has a number, so its submenu has four entries: 1 is the next free number and 3
    // the removal. For Bun, without a number, index 1 would be the entry for typing one.
    entries.at(1)->trigger();
    entries.at(3)->trigger();
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(1).toString(), QLatin1String(FAV_REQUEST_NEXT_FREE));
    EXPECT_EQ(requests.at(1).at(1).toString(), QString());
}

TEST_F(ItemGridTest, PhotoViewShowsThumbnailsAndEmptyAreasForMissingFiles)
{
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    const std::string photo = dir.file("samosa.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(photo)));
    const auto samosa = db.find_item_by_name("Samosa");
    db.set_item_image_path(samosa->id, photo);
    db.set_item_image_path(db.find_item_by_name("Bun")->id, dir.file("missing.jpg"));

    photo_btn()->click();
    EXPECT_TRUE(photo_btn()->isChecked());
    EXPECT_EQ(photo_btn()->toolTip(), QStringLiteral("Hide images"));
    const auto cards = this->cards();
    auto photo_of = [&](int i) { return cards.at(static_cast<std::size_t>(i))->findChild<QLabel *>(QStringLiteral("productPhoto")); };
    // The label is there although Bun's file is missing; just its pixmap is empty, so cards with
    // and without a picture keep the same build.
    ASSERT_NE(photo_of(0), nullptr);
    EXPECT_TRUE(photo_of(0)->pixmap().isNull()); // Bun: file missing
    const QPixmap shown = photo_of(3)->pixmap();  // Samosa
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.toImage(), product_thumb_pixmap(photo, CARD_PHOTO_SIZE)->toImage());
    EXPECT_GE(cards.at(0)->minimumHeight(), 188);

    photo_btn()->click();
    EXPECT_EQ(photo_btn()->toolTip(), QStringLiteral("Show images"));
    EXPECT_EQ(this->cards().at(3)->findChild<QLabel *>(QStringLiteral("productPhoto")), nullptr);
}

// Names from the menu show as typed: no markup, no picture read from the disk, no mnemonic.
TEST_F(ItemGridTest, NamesShowAsPlainText)
{
    const QString picture = QStringLiteral("<img src=\"/some/local/file.jpg\" width=\"600\">");
    item(picture.toStdString(), "10", "<h1>Big</h1> & Co");
    item("<h1>Huge</h1>", "10", "Tea");
    grid.reload_categories();
    grid.reload_items();
    auto title_of = [this](const QString &name) -> QLabel * {
        for (ProductCard *card : cards())
            for (QLabel *label : card->findChildren<QLabel *>())
                if (label->text() == name)
                    return label;
        return nullptr;
    };
    QLabel *huge = title_of(QStringLiteral("<h1>Huge</h1>"));
    QLabel *img = title_of(picture);
    QLabel *bun = title_of(QStringLiteral("Bun"));
    ASSERT_TRUE(huge && img && bun);
    for (QLabel *title : { huge, img })
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(huge->sizeHint().height(), bun->sizeHint().height());
    // The markup asks for a width of 600; neither that nor the length of the text may force the
    // card to be that wide.
    EXPECT_LT(img->minimumSizeHint().width(), 600);

    QPushButton *pill = pills().at(4); // after Tea and Snacks
    // A button reads & as a mnemonic mark, so the name's own & has to be escaped. Stripping it
    // leaves the two spaces that stood around it.
    EXPECT_EQ(pill->text().remove(QLatin1Char('&')), QStringLiteral("<h1>Big</h1>  Co"));
    EXPECT_TRUE(QKeySequence::mnemonic(pill->text()).isEmpty());
}

// Under the program's sheet a focused card or pill shows a ring, and pills keep round ends.
TEST_F(ItemGridTest, FocusRingsAndRoundPills)
{
    // The sheet applies to the whole application, so it is taken off again at the end for the
    // tests that follow.
    qApp->setStyleSheet(APP_STYLESHEET);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    QApplication::processEvents();
    QPushButton *all = pills().at(0);
    QPushButton *tea = pills().at(2);
    ProductCard *card = cards().at(1);
    // The focus is parked in the search box, so the reference images show the card and the pill
    // without a ring.
    search()->setFocus();
    const QImage card_plain = card->grab().toImage();
    const QImage pill_plain = tea->grab().toImage();
    card->setFocus();
    EXPECT_NE(card->grab().toImage(), card_plain);
    tea->setFocus();
    EXPECT_NE(tea->grab().toImage(), pill_plain);

    search()->setFocus();
    for (QPushButton *pill : { all, tea }) {
        const QImage shape = pill->grab().toImage();
        // A square pill would draw its border line into the corner.
        EXPECT_NE(shape.pixel(0, 0), shape.pixel(shape.width() / 2, 0)) << pill->text().toStdString();
    }
    qApp->setStyleSheet(QString());
}

TEST(ThumbnailCacheTest, GivesFreshPixelsOnceTheFileChanges)
{
    testing::TempDir dir;
    const QString path = QString::fromStdString(dir.file("p.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    ThumbnailCache cache(CARD_PHOTO_SIZE);
    const QImage first = cache.pixmap(path)->toImage();
    EXPECT_EQ(first, product_thumb_pixmap(path.toStdString(), CARD_PHOTO_SIZE)->toImage());
    EXPECT_EQ(cache.pixmap(path)->toImage(), first);

    // A replaced photo (other size) is prepared again.
    QImage other(80, 40, QImage::Format_RGB32);
    other.fill(Qt::green);
    // The same path now holds other content, so an entry looked up by path alone would return the
    // blue picture.
    ASSERT_TRUE(other.save(path));
    const QImage second = cache.pixmap(path)->toImage();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, product_thumb_pixmap(path.toStdString(), CARD_PHOTO_SIZE)->toImage());

    QFile broken(QString::fromStdString(dir.file("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // A file that is no picture and a path without a file both give an empty result instead of an
    // empty pixmap.
    EXPECT_FALSE(cache.pixmap(broken.fileName()));
    EXPECT_FALSE(cache.pixmap(QString::fromStdString(dir.file("none.png"))));
}

} // namespace
} // namespace brewnest
