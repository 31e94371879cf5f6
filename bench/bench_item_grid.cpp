// The billing grid at 500, 2,000 and 5,000 items, each with its own stored photo: a search
// keystroke, a reload, the photo view's first show, and the start-up of the window to its login
// page, each beside its floor; then the peak memory of the process. Offscreen.
//
// Floors, the same work at the same scale without widgets: a keystroke must at least ask the
// store whether it changed, match every name of the selection against the search and draw the
// cards in view (frame, name, price, photo) straight onto an image the size of the card area; a
// reload must read the selection from the store and match it; the start-up floor opens the store
// and shows a window of the same frame (stack, tabs) with nothing in it.
#include "db/local_db.h"
#include "db_conn.h"
#include "floor_ratios.h"
#include "ui/billing/item_grid.h"
#include "ui/billing/thumbnail_cache.h"
#include "ui/shell/pos_window.h"
#include "ui/theme/theme_lumo.h"
#include "workflows/session.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace brewnest {
namespace {

constexpr int SIZES[] = { 500, 2000, 5000 };

// A store of `count` items in eight categories, each with its own stored photo, written once
// into the bench data folder and copied for each run so that nothing a run does stays.
class Shop {
public:
    explicit Shop(int count)
    {
        const QString kept
            = QDir(QStringLiteral(BENCH_DATA_DIR)).filePath(QStringLiteral("item-grid-%1").arg(count));
        if (!QFile::exists(QDir(kept).filePath(QStringLiteral("done"))))
            write(kept, count);
        // The photo paths stored are those of the kept folder, which runs only read.
        const QString copy = QDir(dir_.path()).filePath(QStringLiteral("brewnest.db"));
        QFile::copy(QDir(kept).filePath(QStringLiteral("brewnest.db")), copy);
        db_ = std::make_unique<LocalDB>(copy.toStdString());
    }
    LocalDB &db() { return *db_; }
    std::string path() const { return db_->path(); }

private:
    static void write(const QString &folder, int count)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        LocalDB db(QDir(folder).filePath(QStringLiteral("brewnest.db")).toStdString());
        testing::db_conn(db).exec("PRAGMA synchronous = OFF");
        for (int i = 0; i < count; ++i) {
            const std::string id
                = db.add_local_item("Item " + std::to_string(i) + (i % 3 == 0 ? " Tea" : " Snack"),
                    Decimal(10 + i % 40), "Category " + std::to_string(i % 8));
            QImage picture(320, 320, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
            const std::string photo = db.item_image_path(id);
            QDir().mkpath(QFileInfo(QString::fromStdString(photo)).path());
            picture.save(QString::fromStdString(photo), "JPG", 90);
            db.set_item_image_path(id, photo);
        }
        QFile done(QDir(folder).filePath(QStringLiteral("done")));
        done.open(QIODevice::WriteOnly);
    }

    QTemporaryDir dir_;
    std::unique_ptr<LocalDB> db_;
};

Shop &shop(int count)
{
    static std::map<int, std::unique_ptr<Shop>> shops;
    auto &found = shops[count];
    if (!found)
        found = std::make_unique<Shop>(count);
    return *found;
}

// The billing page's left column at 1366 × 768 less the order panel. Nobody is signed in: the
// cards' access only changes their tooltip.
struct Page {
    explicit Page(LocalDB &db)
        : session(db)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid = new ItemGrid(db, session));
        window.resize(900, 700);
        window.show();
        grid->reload_categories();
        grid->reload_items();
    }
    QLineEdit *search() const { return grid->findChild<QLineEdit *>(QStringLiteral("posSearch")); }
    QPushButton *photo_btn() const { return grid->findChild<QPushButton *>(QStringLiteral("photoViewBtn")); }

    Session session;
    QWidget window;
    ItemGrid *grid = nullptr;
};

// Runs what is posted (layout, painting, deferred deletes) as the event loop would.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

const QString TYPED[]
    = { QStringLiteral("t"), QStringLiteral("te"), QStringLiteral("tea"), QStringLiteral("te"),
          QStringLiteral("t"), QString(), QStringLiteral("s"), QStringLiteral("sn"), QString() };

// What a reload cannot do without: read the selection from the store and match each name.
std::size_t matches(LocalDB &db, const QString &typed)
{
    const QString query = typed.trimmed().toLower();
    std::size_t kept = 0;
    for (const ItemRow &row : db.list_items(std::nullopt)) {
        Decimal price;
        if ((query.isEmpty() || QString::fromStdString(row.name).toLower().contains(query))
            && Decimal::try_parse(row.price, price))
            ++kept;
    }
    return kept;
}

void label(benchmark::State &state, bool photos)
{
    state.SetLabel(photos ? "photo view" : "compact");
}

void BM_SearchKeystroke(benchmark::State &state)
{
    const bool photos = state.range(1) != 0;
    Page page(shop(static_cast<int>(state.range(0))).db());
    if (photos)
        page.photo_btn()->click();
    for (const QString &text : TYPED) // every thumbnail in view has been prepared once
        page.search()->setText(text);
    settle();
    std::size_t i = 0;
    for (auto _ : state) {
        page.search()->setText(TYPED[i++ % std::size(TYPED)]);
        settle();
    }
    label(state, photos);
}

void BM_SearchKeystrokeFloor(benchmark::State &state)
{
    const bool photos = state.range(1) != 0;
    LocalDB &db = shop(static_cast<int>(state.range(0))).db();
    const std::vector<ItemRow> rows = db.list_items(std::nullopt);
    std::vector<QString> names;
    std::vector<QString> lower;
    for (const ItemRow &row : rows) {
        names.push_back(QString::fromStdString(row.name));
        lower.push_back(names.back().toLower());
    }
    // The card area of the page below, and the rows of cards it holds.
    QImage area(880, 560, QImage::Format_ARGB32_Premultiplied);
    const int card_height = photos ? 188 : 72;
    const int in_view = (area.height() / (card_height + 8) + 1) * 4;
    ThumbnailCache thumbs(CARD_PHOTO_SIZE);
    const QFont title(QStringLiteral("Segoe UI"), 10, QFont::DemiBold);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.version());
        const QString query = TYPED[i++ % std::size(TYPED)].trimmed().toLower();
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < lower.size(); ++k)
            if (query.isEmpty() || lower[k].contains(query))
                kept.push_back(k);
        area.fill(Qt::white);
        QPainter painter(&area);
        const int width = (area.width() - 8 - 3 * 8) / 4;
        for (int c = 0; c < in_view && c < static_cast<int>(kept.size()); ++c) {
            const QRect card(4 + (c % 4) * (width + 8), 4 + (c / 4) * (card_height + 8), width, card_height);
            painter.setPen(QColor(0xE2, 0xE8, 0xF0));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(card, 14, 14);
            QRect text = card.adjusted(8, 8, -8, -8);
            const ItemRow &row = rows[kept[static_cast<std::size_t>(c)]];
            if (photos && row.image_path) {
                if (auto photo = thumbs.pixmap_of(QString::fromStdString(*row.image_path)))
                    painter.drawPixmap(text.x() + (text.width() - CARD_PHOTO_SIZE) / 2, text.y(), *photo);
                text.setTop(text.top() + CARD_PHOTO_SIZE + 4);
            }
            painter.setFont(title);
            painter.setPen(Qt::black);
            painter.drawText(text, Qt::TextWordWrap | Qt::AlignTop, names[kept[static_cast<std::size_t>(c)]]);
            painter.drawText(text, Qt::AlignBottom, QStringLiteral("₹") + QString::fromStdString(row.price));
        }
    }
    label(state, photos);
}

void BM_ReloadItems(benchmark::State &state)
{
    const bool photos = state.range(1) != 0;
    Page page(shop(static_cast<int>(state.range(0))).db());
    if (photos)
        page.photo_btn()->click();
    settle();
    for (auto _ : state) {
        page.grid->reload_items();
        settle();
    }
    label(state, photos);
}

void BM_ReloadItemsFloor(benchmark::State &state)
{
    LocalDB &db = shop(static_cast<int>(state.range(0))).db();
    for (auto _ : state)
        benchmark::DoNotOptimize(matches(db, QString()));
    label(state, state.range(1) != 0);
}

// The first photo view of a session: the thumbnails in view are prepared from their files.
void BM_PhotoViewCold(benchmark::State &state)
{
    LocalDB &db = shop(static_cast<int>(state.range(0))).db();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(db);
        settle();
        state.ResumeTiming();
        page->photo_btn()->click();
        settle();
        state.PauseTiming();
        page.reset();
        settle();
        state.ResumeTiming();
    }
}

// From nothing to the login page drawn: the store opened, the window built and shown. The
// session's resume runs later, on its own timer, and is not part of it.
void BM_StartupToLogin(benchmark::State &state)
{
    const std::string path = shop(static_cast<int>(state.range(0))).path();
    const QString receipts = QDir::temp().filePath(QStringLiteral("tw-bench-receipts"));
    for (auto _ : state) {
        auto db = std::make_unique<LocalDB>(path);
        auto window = std::make_unique<PosWindow>(*db, receipts);
        window->show();
        settle();
        state.PauseTiming();
        window.reset();
        db.reset();
        settle();
        state.ResumeTiming();
    }
}

void BM_StartupToLoginFloor(benchmark::State &state)
{
    const std::string path = shop(static_cast<int>(state.range(0))).path();
    for (auto _ : state) {
        auto db = std::make_unique<LocalDB>(path);
        auto window = std::make_unique<QMainWindow>();
        auto *stack = new QStackedWidget;
        stack->addWidget(new QLabel(QStringLiteral("Sign in")));
        auto *tabs = new QTabWidget;
        for (const char *name : { "Billing", "Live sales", "Admin" })
            tabs->addTab(new QWidget, QLatin1String(name));
        stack->addWidget(tabs);
        window->setCentralWidget(stack);
        window->resize(1200, 760);
        window->show();
        settle();
        state.PauseTiming();
        window.reset();
        db.reset();
        settle();
        state.ResumeTiming();
    }
}

// The photo view at 5,000 items scrolled from top to bottom, so that every thumbnail has been
// prepared once; the figure is the peak resident memory of the whole run so far.
void BM_PeakMemoryPhotoView(benchmark::State &state)
{
    Page page(shop(static_cast<int>(state.range(0))).db());
    page.photo_btn()->click();
    settle();
    auto *area = page.grid->findChild<QAbstractScrollArea *>();
    for (auto _ : state) {
        for (int row = 0; row <= area->verticalScrollBar()->maximum(); ++row) {
            area->verticalScrollBar()->setValue(row);
            settle();
        }
        area->verticalScrollBar()->setValue(0);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void sizes_and_views(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({ "items", "photos" })->Unit(benchmark::kMillisecond);
    for (int count : SIZES)
        for (int photos : { 0, 1 })
            bench->Args({ count, photos });
}

void sizes(benchmark::internal::Benchmark *bench)
{
    bench->ArgName("items")->Unit(benchmark::kMillisecond);
    for (int count : SIZES)
        bench->Arg(count);
}

BENCHMARK(BM_SearchKeystroke)->Apply(sizes_and_views);
BENCHMARK(BM_SearchKeystrokeFloor)->Apply(sizes_and_views);
BENCHMARK(BM_ReloadItems)->Apply(sizes_and_views);
BENCHMARK(BM_ReloadItemsFloor)->Apply(sizes_and_views);
BENCHMARK(BM_PhotoViewCold)->Apply(sizes);
BENCHMARK(BM_StartupToLogin)->Apply(sizes);
BENCHMARK(BM_StartupToLoginFloor)->Apply(sizes);
BENCHMARK(BM_PeakMemoryPhotoView)->Arg(5000)->ArgName("items")->Unit(benchmark::kMillisecond)->Iterations(1);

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
    return brewnest::bench::run_with_floor_ratios(argc, argv);
}
