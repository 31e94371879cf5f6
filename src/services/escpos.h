#pragma once
// One receipt text as the complete ESC/POS byte stream of one print job. Pure: reads no
// settings and touches no printer. Text that stays ASCII after a few look-alike
// substitutions prints in the printer's font; anything else is drawn and sent as raster.

#include <map>
#include <string>

namespace brewnest {

// Paper width in millimetres (as text) -> characters per line / print-head dots per line.
extern const std::map<std::string, int> PAPER_COLUMNS;
extern const std::map<std::string, int> PAPER_DOTS;
extern const std::string DEFAULT_PAPER; // "58"

// Command bytes. Jobs are byte strings in std::string.
extern const std::string ESC; // 1B
extern const std::string GS; // 1D
extern const std::string INIT; // ESC @
extern const std::string DRAWER_KICK; // ESC p 0 25 250: pin 2, 50 ms on, 500 ms off
extern const std::string CUT; // GS V 66 0: feed to the cutter, partial cut
extern const std::string ALIGN_CENTRE; // ESC a 1, from the start of the next line
extern const std::string ALIGN_LEFT; // ESC a 0

// Typographic characters with ASCII look-alikes (dashes, rupee sign as "Rs.", curly quotes);
// nothing else is substituted, so a middle dot or an ellipsis sends the text to the image route.
struct AsciiFallback {
    char16_t character;
    const char *replacement;
};
extern const AsciiFallback ASCII_FALLBACKS[7];

// True when the text must be drawn: a character above 127 remains after the fallbacks.
bool needs_image(const std::string &utf8);

// The whole job: init, optional drawer kick, body, four line feeds, optional cut.
// `paper` must be a key of the paper table. A row that is a UPI payment link prints as a QR code:
// the printer's own (escpos_qr, centred) on the text route, drawn into the raster on the image route.
std::string build_escpos(const std::string &utf8, bool cut = true, bool open_drawer = false,
    const std::string &paper = DEFAULT_PAPER);

// The printer's own QR command (GS ( k) for `data`: model 2, error correction M, modules of 6
// dots on 58 mm paper and 8 on 80 mm (a payment link prints 3 to 4 cm wide), then print.
// Throws UserError for data beyond the command's length field.
std::string escpos_qr(const std::string &data, const std::string &paper = DEFAULT_PAPER);

} // namespace brewnest
