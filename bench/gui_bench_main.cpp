// main() for benchmarks that paint text or decode pictures: they need a QGuiApplication.
#include "floor_ratios.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return brewnest::bench::run_with_floor_ratios(argc, argv);
}
