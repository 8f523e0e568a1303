// Subsystem: the main window.
#pragma once
// The one colour type of the window and its gauges, as a form resource keeps colours:
// red in the lowest byte, then green, then blue (a Windows COLORREF's layout). The
// named colours are the ones the form and the gauges use, by their resource names.

#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TColor{red} | TColor{green} << 8 | TColor{blue} << 16;
}
constexpr std::uint8_t RedOf(TColor colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
constexpr std::uint8_t GreenOf(TColor colour) { return static_cast<std::uint8_t>(colour >> 8 & 0xFF); }
constexpr std::uint8_t BlueOf(TColor colour) { return static_cast<std::uint8_t>(colour >> 16 & 0xFF); }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clLime = 0x00FF00;
// The system's 3-D colours: the dark shadow behind the readouts and the fields, and
// the highlight and shadow every bevel is drawn in.
inline constexpr TColor cl3DDkShadow = 0x404040;
inline constexpr TColor clBtnHighlight = 0xFFFFFF;
inline constexpr TColor clBtnShadow = 0x808080;
