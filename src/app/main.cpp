// tillowave-pos: the counter application.
#include "db/local_db.h"
#include "ui/theme/brand.h"
#include "workflows/data_paths.h"
#include "ui/shell/pos_window.h"
#include "ui/theme/theme_lumo.h"
#include "ui/theme/wheel_guard.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStyleFactory>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    using namespace brewnest;
    QApplication app(argc, argv);
    // Fixed once for the run; the executable's folder needs the application object.
    const DataLocations where
        = resolve_data_locations(current_run_place(), QProcessEnvironment::systemEnvironment());

    QApplication::setApplicationName(QStringLiteral("TilloWave POS"));
    QApplication::setWindowIcon(app_icon());
    // The sheet is laid over Fusion, so the style comes first.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(APP_STYLESHEET);
    install_wheel_guard(app);

    LocalDB db(where.db_path.toStdString());
    db.seed_demo_menu_if_empty();

    PosWindow window(db, where.receipts);
    window.showMaximized();
    window.backups().back_up_at_start_up();
    // --check-start: the whole start-up, one turn of the event loop, then where everything was
    // found. Lets an installed copy be checked without a person at the window.
    if (QCoreApplication::arguments().contains(QStringLiteral("--check-start"))) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        const int status = app.exec();
        const QString logo = _asset_path(QStringLiteral("logo.png"));
        QTextStream out(stdout);
        out << "packaged: " << (current_run_place().packaged ? "yes" : "no") << "\n"
            << "data root: " << where.root << "\n"
            << "database: " << where.db_path << "\n"
            << "receipts: " << where.receipts << "\n"
            << "logo: " << (QFileInfo::exists(logo) ? logo : QStringLiteral("missing")) << "\n";
        return status;
    }
    return app.exec();
}
