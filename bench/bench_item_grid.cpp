// Rebuilding the item grid as a search keystroke does: read the store, build every card (with
// its thumbnail in the photo view), lay the grid out and delete the old cards. Offscreen.
#include "db/local_db.h"
#include "ui/billing/item_grid.h"
#include "ui/theme/theme_lumo.h"
#include "workflows/session.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <iterator>
#include <memory>

namespace brewnest {
namespace {

// A store of `count` items in eight categories, each with its own stored photo when asked.
struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<LocalDB> db;

    Shop(int count, bool photos)
    {
        db = std::make_unique<LocalDB>(QDir(dir.path()).filePath(QStringLiteral("brewnest.db")).toStdString());
        for (int i = 0; i < count; ++i) {
            const std::string id = db->add_local_item(
                "Item " + std::to_string(i) + (i % 3 == 0 ? " Tea" : " Snack"), Decimal(10 + i % 40),
                "Category " + std::to_string(i % 8));
            if (photos) {
                QImage picture(320, 320, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
                const std::string path = db->item_image_path(id);
                picture.save(QString::fromStdString(path), "JPG", 90);
                db->set_item_image_path(id, path);
            }
        }
    }
};

// The billing page's left column, shown at 900 × 700. Nobody is signed in: the cards' access
// only changes their tooltip.
struct Page {
    explicit Page(LocalDB &db)
        : session(db)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid = new ItemGrid(db, session));
        window.resize(900, 700);
        window.show();
    }
    // A new grid in place of the current one.
    void rebuild(LocalDB &db)
    {
        delete grid;
        window.layout()->addWidget(grid = new ItemGrid(db, session));
    }
    QLineEdit *search() const { return grid->findChild<QLineEdit *>(QStringLiteral("posSearch")); }
    QPushButton *photo_btn() const { return grid->findChild<QPushButton *>(QStringLiteral("photoViewBtn")); }

    Session session;
    QWidget window;
    ItemGrid *grid = nullptr;
};

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void BM_ReloadItems(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const bool photos = state.range(1) != 0;
    Shop shop(count, photos);
    Page page(*shop.db);
    page.grid->reload_categories();
    if (photos)
        page.photo_btn()->click(); // turns the photo view on; fills the thumbnail cache once
    settle();
    for (auto _ : state) {
        page.grid->reload_items();
        settle();
    }
    state.SetLabel(photos ? "photo view" : "compact");
}
BENCHMARK(BM_ReloadItems)
    ->ArgsProduct({{100, 500}, {0, 1}})
    ->ArgNames({"items", "photos"})
    ->Unit(benchmark::kMillisecond);

// Typing in the search field: each keystroke changes the matching set.
void BM_SearchKeystroke(benchmark::State &state)
{
    const bool photos = state.range(1) != 0;
    Shop shop(static_cast<int>(state.range(0)), photos);
    Page page(*shop.db);
    page.grid->reload_categories();
    if (photos)
        page.photo_btn()->click();
    const QString typed[] = {QStringLiteral("t"), QStringLiteral("te"), QStringLiteral("tea"), QStringLiteral("te"),
        QStringLiteral("t"), QString(), QStringLiteral("s"), QStringLiteral("sn"), QString()};
    for (const QString &text : typed) // every card has been built once
        page.search()->setText(text);
    settle();
    std::size_t i = 0;
    for (auto _ : state) {
        page.search()->setText(typed[i++ % std::size(typed)]); // reloads the grid
        settle();
    }
    state.SetLabel(photos ? "photo view" : "compact");
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgsProduct({{100, 500}, {0, 1}})
    ->ArgNames({"items", "photos"})
    ->Unit(benchmark::kMillisecond);

// The first photo view of a session: every thumbnail is prepared from its file.
void BM_ReloadItemsColdThumbnails(benchmark::State &state)
{
    Shop shop(static_cast<int>(state.range(0)), true);
    Page page(*shop.db);
    for (auto _ : state) {
        state.PauseTiming();
        page.rebuild(*shop.db);
        state.ResumeTiming();
        page.photo_btn()->click();
        settle();
    }
}
BENCHMARK(BM_ReloadItemsColdThumbnails)->Arg(100)->Arg(500)->ArgName("items")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brewnest

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Cards are styled by the application sheet, as in the program.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(brewnest::APP_STYLESHEET);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
