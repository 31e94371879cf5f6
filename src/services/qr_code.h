#pragma once
// QR codes of short texts (a UPI payment link) for the screen and the receipt, encoded by
// libqrencode with error correction level M, which survives a creased or smudged slip.

#include <QImage>

#include <string>
#include <vector>

namespace brewnest {

// The square of modules, row by row, without the quiet zone.
struct QrMatrix {
    int size = 0; // modules per side
    std::vector<bool> dark; // size × size

    bool is_dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// Throws UserError when the text does not fit in a QR code.
QrMatrix encode_qr(const std::string &text);

// Black modules of `module_px` pixels on white, with the four-module quiet zone scanners need.
QImage qr_image(const QrMatrix &matrix, int module_px);

} // namespace brewnest
