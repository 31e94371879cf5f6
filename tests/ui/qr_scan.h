#pragma once
// Reads a QR code off a grabbed widget with zbar's zbarimg, a decoder we did not write, so a
// test checks what a customer's phone would read rather than what we meant to draw.

#include "cli_run.h"

#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace brewnest::testing {

inline QString zbarimg_program()
{
    return QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
}

// The text of the one code zbarimg finds in `image` (saved as `png`); none when it finds none.
inline std::optional<std::string> scan_qr(const QImage &image, const std::string &png)
{
    if (!image.save(QString::fromStdString(png), "PNG"))
        return std::nullopt;
    CliRun run = run_program(zbarimg_program(), { "--raw", "-q", png });
    if (run.status != 0)
        return std::nullopt;
    if (!run.out.empty() && run.out.back() == '\n')
        run.out.pop_back();
    return run.out;
}

inline std::optional<std::string> scan_qr(QWidget &widget, const std::string &png)
{
    return scan_qr(widget.grab().toImage(), png);
}

} // namespace brewnest::testing
