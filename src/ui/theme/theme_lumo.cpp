/*
 * Turns a style sheet template into the finished sheet for the whole application. The template is
 * ordinary Qt style sheet text with @NAME@ where a palette colour belongs; build_stylesheet() puts
 * in the colour constants, and APP_STYLESHEET keeps the result. Many rules select by object name,
 * so a widget gets its look by calling setObjectName() with the same spelling, and a mismatch
 * fails silently. Sizes add up around the content: a text field has 20 px minimum height, twice 8
 * px padding and twice 1 px border, which makes 38 px.
 */
#include "ui/theme/theme_lumo.h"

#include <utility>

namespace brewnest {
namespace {

// Rules in precedence order: where two equal-weight rules set one property, the later wins.
// The combo box pair replaces Fusion's bevelled drop-down button, which drew a dark frame over
// the combo box's rounded border, with a flat chevron; the spin box rules draw its arrows, which
// a styled border otherwise loses. Plain dialog buttons (message boxes included) look like ghost
// buttons and stand as high as the fields beside them (38 px); named buttons keep their own
// rules, which weigh more. The focus rings come last so that they
// win over each button's own border.
constexpr char SHEET_TEMPLATE[] = R"QSS(
QMainWindow, QWidget#root {
    background: @BG@;
    color: @TEXT@;
    font-family: "Inter Tight", "Plus Jakarta Sans", "Segoe UI", sans-serif;
    font-size: 13px;
}
QStatusBar {
    background: @CARD@;
    color: @MUTED@;
    border: none;
    border-top: 1px solid @BORDER@;
}
QLabel#welcome {
    color: @INK@;
    font-size: 13px;
    font-weight: 600;
    background: transparent;
}
QFrame#userPill {
    background: @PRIMARY_SOFT@;
    border-radius: 10px;
}
QLineEdit#posSearch {
    min-width: 200px;
    max-width: 420px;
}
QLabel#totalBig {
    font-size: 28px;
    font-weight: 800;
    color: @TEXT@;
}
QLabel#priceGreen {
    color: @PRIMARY_DARK@;
    font-weight: 700;
}
QLabel#favKey {
    color: @MUTED@;
    font-size: 11px;
    font-weight: 700;
    min-width: 14px;
}
QFrame#headerBar, QFrame#orderPanel, QFrame#loginCard {
    background: @CARD@;
    border: 1px solid @BORDER@;
    border-radius: 14px;
}
QFrame#orderPanel {
    max-width: 480px;
}
QFrame#loginCard {
    min-width: 640px;
    max-width: 820px;
}
QFrame#productCard {
    background: @CARD@;
    border: 1px solid @BORDER@;
    border-radius: 14px;
}
QFrame#productCard:hover {
    border: 2px solid @PRIMARY@;
}
QLabel#productPhoto {
    background: @SECONDARY@;
    border-radius: 10px;
}
QFrame#cartLine {
    background: @BG@;
    border: 1px solid @BORDER@;
    border-radius: 12px;
}
QPushButton#qtyBtn {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 8px;
    font-weight: 700;
    font-size: 16px;
    min-width: 32px;
    max-width: 32px;
    min-height: 32px;
    max-height: 32px;
    padding: 0px;
}
QPushButton#qtyBtn:hover {
    background: @PRIMARY_SOFT@;
    border-color: @PRIMARY@;
}
QPushButton#qtyBtn:disabled {
    color: @MUTED@;
    background: @SECONDARY@;
}
QLabel#qtyValue {
    color: @TEXT@;
    font-weight: 700;
    font-size: 14px;
    min-width: 28px;
}
QPushButton#catPill {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 18px;
    padding: 8px 18px;
    font-weight: 600;
}
QPushButton#catPill:checked {
    background: @PRIMARY@;
    color: @PRIMARY_FG@;
    border: 1px solid @PRIMARY@;
}
QPushButton#photoViewBtn {
    background: @PRIMARY_SOFT@;
    color: @BRAND_WAVE@;
    border: none;
    border-radius: 12px;
    padding: 8px 16px;
    font-size: 15px;
    font-weight: 700;
}
QPushButton#photoViewBtn:hover {
    background: #DDE9FF;
}
QPushButton#photoViewBtn:checked {
    background: @PRIMARY_SOFT@;
    color: @BRAND_WAVE@;
}
QPushButton#photoViewBtn:checked:hover {
    background: #DDE9FF;
}
QPushButton#payBtn {
    background: @PRIMARY@;
    color: @PRIMARY_FG@;
    border: none;
    border-radius: 14px;
    font-size: 16px;
    font-weight: 700;
    padding: 14px;
    min-height: 48px;
}
QPushButton#payBtn:hover {
    background: @PRIMARY_DARK@;
}
QPushButton#payMode {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 10px 12px;
    font-weight: 700;
}
QPushButton#payMode:checked {
    background: @PRIMARY@;
    color: @PRIMARY_FG@;
    border: 1px solid @PRIMARY@;
}
QPushButton#moreMenuBtn {
    background: @CARD@;
    color: @INK@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 0px;
    font-size: 16px;
    font-weight: 800;
    min-width: 36px;
    max-width: 36px;
    min-height: 36px;
    max-height: 36px;
}
QPushButton#moreMenuBtn:hover, QPushButton#moreMenuBtn:checked {
    background: @PRIMARY_SOFT@;
    border-color: @PRIMARY@;
    color: @PRIMARY@;
}
QFrame#moreMenuPopupShell {
    background: transparent;
    border: none;
}
QFrame#moreMenuPopup {
    background: @CARD@;
    border: 1px solid @BORDER@;
    border-radius: 14px;
}
QFrame#moreMenuSep {
    background: @BORDER@;
    border: none;
    max-height: 1px;
    margin: 2px 8px;
}
QFrame#moreMenuRow {
    background: transparent;
    border: none;
    border-radius: 10px;
}
QFrame#moreMenuRow:hover {
    background: @PRIMARY_SOFT@;
}
QLabel#moreMenuIcon {
    color: @PRIMARY@;
    font-size: 14px;
    font-weight: 700;
    background: transparent;
}
QLabel#moreMenuTitle {
    color: @INK@;
    font-size: 14px;
    font-weight: 700;
    background: transparent;
}
QLabel#moreMenuChevron {
    color: @MUTED@;
    font-size: 18px;
    font-weight: 700;
    min-width: 14px;
    background: transparent;
}
QPushButton#ghostBtn {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 8px 10px;
    font-weight: 600;
}
QPushButton#ghostBtn:hover {
    background: @PRIMARY_SOFT@;
    border-color: @PRIMARY@;
}
QPushButton#dangerBtn {
    background: @DANGER@;
    color: white;
    border: none;
    border-radius: 8px;
    font-weight: 700;
    min-width: 32px;
    max-width: 32px;
    min-height: 32px;
    max-height: 32px;
}
QComboBox {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 8px 10px;
    min-height: 20px;
}
QComboBox QAbstractItemView {
    background: @CARD@;
    color: @TEXT@;
    selection-background-color: @PRIMARY@;
    selection-color: @PRIMARY_FG@;
    outline: none;
}
QLineEdit, QSpinBox {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 8px 10px;
    min-height: 20px;
}
QLineEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid @PRIMARY@;
}
QScrollArea {
    border: none;
    background: transparent;
}
QDialog {
    background: @BG@;
}
QTabWidget::pane {
    border: none;
    background: @BG@;
    top: 0px;
    margin-top: 8px;
}
QTabBar {
    background: transparent;
}
QTabBar::tab {
    background: transparent;
    color: @MUTED@;
    border: none;
    border-bottom: 2px solid transparent;
    padding: 10px 16px;
    margin-right: 4px;
    border-top-left-radius: 8px;
    border-top-right-radius: 8px;
    font-weight: 700;
    font-size: 13px;
}
QTabBar::tab:hover {
    color: @TEXT@;
    background: @PRIMARY_SOFT@;
}
QTabBar::tab:selected {
    background: @CARD@;
    color: @PRIMARY@;
    border-bottom: 2px solid @PRIMARY@;
}

QWidget#reportsRoot, QWidget#adminRoot {
    background: @BG@;
}
QLabel#pageTitle {
    font-size: 22px;
    font-weight: 800;
    color: @INK@;
}
QLabel#pageSub {
    color: @MUTED@;
    font-size: 13px;
}
QLabel#sectionTitle {
    font-size: 15px;
    font-weight: 700;
    color: @INK@;
}
QLabel#sectionHint {
    color: @MUTED@;
    font-size: 13px;
}
QLabel#metricLabel {
    color: @MUTED@;
    font-size: 12px;
    font-weight: 600;
    letter-spacing: 0.02em;
}
QLabel#metricValue {
    color: @TEXT@;
    font-size: 20px;
    font-weight: 800;
}
QLabel#heroTotal {
    color: @PRIMARY_DARK@;
    font-size: 36px;
    font-weight: 800;
}
QLabel#emptyState {
    color: @MUTED@;
    font-size: 13px;
    padding: 8px 0px;
}
QLabel#statusOk {
    color: @PRIMARY_DARK@;
    font-weight: 700;
}
QLabel#statusWarn {
    color: #b45309;
    font-weight: 700;
}
QLabel#kvLabel {
    color: @MUTED@;
    font-size: 13px;
}
QLabel#kvValue {
    color: @TEXT@;
    font-size: 13px;
    font-weight: 700;
}
QFrame#sectionCard, QFrame#heroMetric, QFrame#metricCard {
    background: @CARD@;
    border: 1px solid @BORDER@;
    border-radius: 12px;
}
QFrame#adminNav {
    background: @CARD@;
    border: 1px solid @BORDER@;
    border-radius: 12px;
}
QPushButton#adminNavBtn {
    background: transparent;
    color: @TEXT@;
    border: none;
    border-radius: 8px;
    text-align: left;
    padding: 10px 12px;
    font-weight: 600;
}
QPushButton#adminNavBtn:hover {
    background: @PRIMARY_SOFT@;
    color: @PRIMARY_DARK@;
}
QPushButton#adminNavBtn:checked {
    background: @PRIMARY@;
    color: @PRIMARY_FG@;
}
QLabel#staffAvatar {
    background: @PRIMARY_SOFT@;
    color: @PRIMARY_DARK@;
    border-radius: 16px;
    font-weight: 800;
    font-size: 13px;
    min-width: 32px;
    max-width: 32px;
    min-height: 32px;
    max-height: 32px;
}
QFrame#staffRow {
    background: @BG@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
}
QPushButton#adminPrimary {
    background: @PRIMARY@;
    color: @PRIMARY_FG@;
    border: none;
    border-radius: 10px;
    font-weight: 700;
    padding: 10px 14px;
    min-height: 40px;
}
QPushButton#adminPrimary:hover {
    background: @PRIMARY_DARK@;
}
QProgressBar {
    background: @SECONDARY@;
    border: none;
    border-radius: 6px;
    height: 10px;
}
QProgressBar::chunk {
    background: @PRIMARY@;
    border-radius: 6px;
}

QComboBox::drop-down {
    border: none;
    width: 28px;
}
QComboBox::down-arrow {
    image: url(:/brewnest_desktop/assets/chevron-down.png);
    width: 12px;
    height: 8px;
}
QSpinBox {
    padding-right: 28px;
}
QSpinBox::up-button, QSpinBox::down-button {
    subcontrol-origin: border;
    width: 26px;
    border: none;
}
QSpinBox::up-button {
    subcontrol-position: top right;
}
QSpinBox::down-button {
    subcontrol-position: bottom right;
}
QSpinBox::up-arrow {
    image: url(:/brewnest_desktop/assets/chevron-up.png);
    width: 12px;
    height: 8px;
}
QSpinBox::down-arrow {
    image: url(:/brewnest_desktop/assets/chevron-down.png);
    width: 12px;
    height: 8px;
}
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled {
    background: @SECONDARY@;
    color: @MUTED@;
}
QPushButton#payBtn:disabled, QPushButton#adminPrimary:disabled, QPushButton#ghostBtn:disabled,
QPushButton#dangerBtn:disabled {
    background: @SECONDARY@;
    color: @MUTED@;
}
QDialog QPushButton {
    background: @CARD@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    border-radius: 10px;
    padding: 8px 14px;
    min-height: 20px;
    font-weight: 600;
}
QDialog QPushButton:hover {
    background: @PRIMARY_SOFT@;
    border-color: @PRIMARY@;
}
QDialog QPushButton:disabled {
    background: @SECONDARY@;
    color: @MUTED@;
}
QDialog QAbstractItemView QPushButton {
    padding: 0px;
    min-height: 0px;
    border-radius: 8px;
}
QFrame#productCard:focus, QDialog QPushButton:focus {
    border: 2px solid @INK@;
}
QPushButton#catPill:focus, QPushButton#photoViewBtn:focus, QPushButton#qtyBtn:focus, QPushButton#payMode:focus,
QPushButton#payBtn:focus, QPushButton#moreMenuBtn:focus, QPushButton#ghostBtn:focus, QPushButton#dangerBtn:focus,
QPushButton#adminPrimary:focus, QPushButton#adminNavBtn:focus {
    border: 2px solid @INK@;
}
)QSS";

// Fills the template with the palette. A new colour takes three steps: a constant, an entry in the
// table below and its token in the template. A token without an entry stays in the sheet as
// written, where Qt finds no colour. A few shades stand in the template as plain values, such as
// the hover background of photoViewBtn and the text of statusWarn; they do not follow the palette,
// so a change of colours has to visit them by hand.
QString build_stylesheet()
{
    // Both @ signs belong to the token, which keeps names that begin alike apart. "@PRIMARY@" does
    // not occur inside "@PRIMARY_DARK@", so the entries may stand in any order. Were the closing
    // sign left off, replacing "@PRIMARY" first would turn "@PRIMARY_DARK@" into the primary
    // colour followed by "_DARK@", and that rule would lose its colour. The array takes its length
    // from the entries, so there is no count to keep in step.
    const std::pair<const char *, const char *> palette[] = {
        { "@PRIMARY@", PRIMARY },
        { "@PRIMARY_FG@", PRIMARY_FG },
        { "@PRIMARY_DARK@", PRIMARY_DARK },
        { "@PRIMARY_SOFT@", PRIMARY_SOFT },
        { "@BG@", BG },
        { "@CARD@", CARD },
        { "@TEXT@", TEXT },
        { "@INK@", INK },
        { "@BRAND_TILLO@", BRAND_TILLO },
        { "@BRAND_WAVE@", BRAND_WAVE },
        { "@MUTED@", MUTED },
        { "@BORDER@", BORDER },
        { "@SECONDARY@", SECONDARY },
        { "@DANGER@", DANGER },
    };
    // The template is read as Latin-1, one character for each byte, so its text should stay within
    // ASCII: a dash or an accented letter saved as UTF-8 would arrive as two or three wrong
    // characters. The QString is a working copy, and the constant itself is never changed.
    QString sheet = QString::fromLatin1(SHEET_TEMPLATE);
    // Each pass replaces every occurrence of one token, so a single entry recolours all its uses
    // at once: @INK@ sets the page titles, the welcome text and the focus rings together. The
    // match is case-sensitive, so "@ink@" would be left alone. Later passes also run over colours
    // already put in, which means that a colour value must not itself contain a token. The value
    // goes in as it stands, so it has to be something Qt accepts as a colour in a style sheet.
    for (const auto &[token, colour] : palette)
        sheet.replace(QLatin1String(token), QLatin1String(colour));
    // Nothing here checks the syntax; a missing brace or semicolon shows only when Qt parses the
    // sheet.
    return sheet;
}

} // namespace

// Built once, during static initialisation, and constant from then on, so another set of colours
// needs a sheet of its own. The order of initialisation between source files is not fixed: a
// global object elsewhere that reads it in its constructor may find it still empty, while code
// running from main() onwards gets the full text. A const at namespace scope is private to its
// file by default, so other files can use it only through an extern declaration in the header.
const QString APP_STYLESHEET = build_stylesheet();

} // namespace brewnest
