// The application shell's status menu.
#include "app/shell.h"

namespace tessellon {

void Shell::buildMenu() {
  if (statusMenuBuilder_) statusMenuBuilder_();
}

}  // namespace tessellon
