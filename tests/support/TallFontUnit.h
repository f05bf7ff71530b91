#pragma once

#include <QString>

// A font of one letter whose lines are far taller than those of the test fonts, made
// by the test itself: its single glyph is a solid bar from the lowest descent to the
// highest ascent, so a letter drawn short of its full height shows. Any text view
// that lacks the letter borrows it from this font.
namespace tallFont {

constexpr char32_t letter = 0xE000;

// Adds the font to the application's fonts; returns its family, or an empty string if
// the platform refused it.
QString install();

} // namespace tallFont
