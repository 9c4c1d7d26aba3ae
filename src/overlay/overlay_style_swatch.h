// The round colour swatch of an overlay style, shown in the settings page's
// style pop-ups.
#pragma once

#include <QImage>
#include <optional>

#include "core/overlay_settings.h"

namespace tessellon {

// Whether the application draws in a dark appearance (light when there is no
// application object yet).
bool isDarkAppearance();

// None for the custom style. Otherwise a size x size image: an oval inset by
// one point, filled with the style's opaque background and outlined with a
// one-point line, white at alpha 0.28 in a dark appearance, else black at 0.2.
std::optional<QImage> colorSwatchImage(OverlayStyle style, double size = 12,
                                       bool darkAppearance = isDarkAppearance());

}  // namespace tessellon
