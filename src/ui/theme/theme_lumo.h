#pragma once
// The application's one light look: the colour palette and the style sheet built from it.
// Screens style their widgets by object name; colours needed in code come from here.

#include <QString>

namespace brewnest {

inline constexpr char PRIMARY[] = "#3B5BD4";
inline constexpr char PRIMARY_FG[] = "#F9FCFF";
inline constexpr char PRIMARY_DARK[] = "#273FA8";
inline constexpr char PRIMARY_SOFT[] = "#EAF2FF";
inline constexpr char BG[] = "#F7FAFE";
inline constexpr char CARD[] = "#FFFFFF";
inline constexpr char TEXT[] = "#101828";
inline constexpr char INK[] = "#0C1323";
inline constexpr char BRAND_TILLO[] = "#0B1B3A";
inline constexpr char BRAND_WAVE[] = "#2F7BFF";
inline constexpr char MUTED[] = "#616D7D";
inline constexpr char BORDER[] = "#E1E7EE";
inline constexpr char SECONDARY[] = "#F0F5FB";
inline constexpr char DANGER[] = "#E7000B";

// Laid over the Fusion style once at start-up, before any window is built.
extern const QString APP_STYLESHEET;

} // namespace brewnest
