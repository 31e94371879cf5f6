/*
 * Wraps libqrencode for the rest of the program: encode_qr copies the library's symbol into a
 * plain matrix, and qr_image paints such a matrix as pixels with a white margin.
 */
#include "services/qr_code.h"

#include "core/errors.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace brewnest {

namespace {

constexpr int QUIET_MODULES = 4;

} // namespace

QrMatrix encode_qr(const std::string &text)
{
    // Version 0 lets the library pick the smallest symbol that holds the text. The unique_ptr
    // frees it on each way out, also when the vector throws.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        throw UserError("Text too long for a QR code (" + std::to_string(text.size()) + " bytes)");
    QrMatrix matrix;
    matrix.size = code->width;
    const auto cells = static_cast<std::size_t>(code->width) * code->width;
    matrix.dark.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i)
        matrix.dark.push_back((code->data[i] & 1) != 0); // the low bit is the module's colour
    return matrix;
}

QImage qr_image(const QrMatrix &matrix, int module_px)
{
    // The margin counts on both sides: 21 modules at 6 pixels give (21 + 8) * 6 = 174 pixels.
    const int side = (matrix.size + 2 * QUIET_MODULES) * module_px;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.is_dark(x, y))
                continue;
            for (int py = 0; py < module_px; ++py) {
                uchar *row = image.scanLine((y + QUIET_MODULES) * module_px + py);
                std::fill_n(row + (x + QUIET_MODULES) * module_px, module_px, uchar(0));
            }
        }
    }
    return image;
}

} // namespace brewnest
