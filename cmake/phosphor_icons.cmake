# The Phosphor icons the program draws, embedded at build time from the pinned
# npm package that scripts/install-deps.sh puts into third_party/npm/ (never
# committed). Each entry is "<weight>/<file name without .svg>"; the symbol
# table in src/platform/qt/icons.cpp names the same files. The set's MIT
# licence goes in as the resource "Phosphor-LICENSE".
set(TESSELLON_PHOSPHOR_DIR
  ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/@phosphor-icons/core)
set(TESSELLON_PHOSPHOR_ICONS
  # the switch rows and the overlay bar, by their own names
  regular/magnet regular/brain regular/anchor regular/frame-corners regular/picture-in-picture
  # the symbols the status menu and the permission card name
  fill/grid-nine-fill fill/record-fill regular/circle regular/selection regular/layout
  regular/caret-left regular/caret-right regular/arrow-clockwise regular/arrow-circle-down
  regular/power bold/x-bold bold/arrow-down-bold regular/hand-pointing regular/gear)

if(NOT EXISTS ${TESSELLON_PHOSPHOR_DIR}/package.json)
  message(FATAL_ERROR
    "The icon set (npm package @phosphor-icons/core) is missing from third_party/npm/. "
    "Run scripts/install-deps.sh first (make does).")
endif()

set(_phosphor_files)
foreach(icon IN LISTS TESSELLON_PHOSPHOR_ICONS)
  set(_file ${TESSELLON_PHOSPHOR_DIR}/assets/${icon}.svg)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "The icon set has no ${icon}.svg: reinstall it with scripts/install-deps.sh.")
  endif()
  list(APPEND _phosphor_files ${_file})
endforeach()

# Resource paths ":/phosphor/<weight>/<file>.svg" and ":/Phosphor-LICENSE".
qt_add_resources(tessellon_lib phosphor_icons
  PREFIX /phosphor
  BASE ${TESSELLON_PHOSPHOR_DIR}/assets
  FILES ${_phosphor_files})
set_source_files_properties(${TESSELLON_PHOSPHOR_DIR}/LICENSE
  PROPERTIES QT_RESOURCE_ALIAS Phosphor-LICENSE)
qt_add_resources(tessellon_lib phosphor_licence
  PREFIX /
  FILES ${TESSELLON_PHOSPHOR_DIR}/LICENSE)
