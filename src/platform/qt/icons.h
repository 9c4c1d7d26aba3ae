// The icon set: the Phosphor icons embedded at build time (the program's
// bundle resources) and the table from the system-symbol names the behaviour
// uses to icons of that set. `symbolImage` stands in for a system symbol;
// `phosphorMenuIcon` is the menus' icon loader: an icon of the set, else a
// file beside the program's working folder, else a symbol, filled with one
// colour. Main thread only (Qt Gui).
#pragma once

#include <QColor>
#include <optional>
#include <span>
#include <string>

#include "platform/qt/ui_image.h"

namespace tessellon::ui {

// One system symbol and the icon of the set that shows it.
struct SymbolIcon {
  const char* symbol;  // "xmark"
  const char* icon;    // "x"
  const char* weight;  // "regular", "bold" or "fill"
};

// Every symbol the program draws, in no particular order.
std::span<const SymbolIcon> symbolIcons();

// The symbol's icon: a 16 x 16 point template image (drawn in the colour of
// where it shows, as system symbols are); null for a symbol the table lacks.
Image symbolImage(const std::string& name);

// The embedded icon "<name>.svg" of the set's regular weight; null when the
// program does not carry it.
Image bundledIcon(const std::string& name);

// The icon named `name` as a `size` x `size` point image filled with `color`
// (its shape and alpha kept), never a template. The source is the first of:
// the embedded icon, "Assets/Phosphor/<name>.svg" under the current working
// folder, the system symbol standing in for it ("circle" for an unknown
// name). None when none of them gives an image.
std::optional<Image> phosphorMenuIcon(const std::string& name, const QColor& color,
                                      double size = 16);

// The icon set's licence text, as it must travel with the icons.
QByteArray phosphorLicenseText();

}  // namespace tessellon::ui
