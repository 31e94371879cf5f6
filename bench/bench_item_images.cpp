// prepare_product_image of a 1200 x 900 photo at the stored size and at card size, beside the
// floor: Qt's smooth scale of the same photo to cover the square and the cut of its middle.
#include "services/item_images.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A product on a black backdrop that reaches every corner, so the dark fill has work to do.
QImage photo()
{
    QImage img(1200, 900, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(190, 120, 50));
    painter.drawEllipse(QRect(300, 150, 600, 600));
    return img;
}

void BM_PrepareProductImage(benchmark::State &state)
{
    const QImage source = photo();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(brewnest::prepare_product_image(source, size));
}
BENCHMARK(BM_PrepareProductImage)->Arg(320)->Arg(112)->Unit(benchmark::kMillisecond);

void BM_PrepareProductImageFloor(benchmark::State &state)
{
    const QImage source = photo();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const QImage scaled
            = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(
            scaled.copy((scaled.width() - size) / 2, (scaled.height() - size) / 2, size, size));
    }
}
BENCHMARK(BM_PrepareProductImageFloor)->Arg(320)->Arg(112)->Unit(benchmark::kMillisecond);

} // namespace
