// The handle type of an accessibility element (the system-wide element, an
// application or a window). Model records hold windows by this handle; the
// element's interface is in platform/ax.h.
#pragma once

#include <memory>

namespace tessellon {

class AXElement;
using AXElementRef = std::shared_ptr<const AXElement>;

}  // namespace tessellon
