#pragma once

#include "core/tcolor.h"
#include "core/tfont.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

// Turns the stored colours and fonts into what Qt draws, and a font chooser's answer back into
// a stored font. The stored values stay as they are: a system colour keeps following the
// desktop's palette, and a face name the desktop lacks is kept, not replaced by its stand-in.
namespace Appearance {

// The palette entry that stands in for a system colour index 0..30; others are black.
QColor systemColor(int index, const QPalette &palette);

// A system colour from the given palette (by default the application's), an RGB colour as is.
QColor toQColor(TColor color, const QPalette &palette);
QColor toQColor(TColor color);

TColor fromQColor(const QColor &color);

// The font to draw with. The text colour is not part of a QFont: use toQColor(font.color()).
QFont toQFont(const TFont &font);

// A confirmed font choice applied to the font the chooser started from: face name, height
// and style; the colour only when the user changed it; pitch and character set stay.
TFont fromChosenFont(const TFont &start, const QFont &chosen,
                     std::optional<QColor> changedColor = std::nullopt);

} // namespace Appearance
