#!/usr/bin/env bash
# Dependencies point downwards only: a file never includes a header of a
# folder above its own. Backend headers (xcb, Xlib, D-Bus) appear only in
# src/platform/x11/. The composition root (the manager's .cpp) and the program
# entry may know every feature; the features that live in core/ (the layout
# store, the settings) reach other features through the manager in their .cpp
# files, as every feature does, but their headers stay below the features.
set -uo pipefail
cd "$(dirname "$0")/../.."

rank() {
  case "$1" in
    base) echo 0 ;;
    platform) echo 1 ;;
    model) echo 2 ;;
    core) echo 3 ;;
    windows|app|navigator|overlay|status|quota|designer) echo 4 ;;
    selftest) echo 5 ;;
    *) echo 9 ;;
  esac
}

composition_roots=(src/core/tessellon_manager.cpp src/app/entry.cpp src/main.cpp)
failed=0

while IFS= read -r file; do
  folder="${file#src/}"
  folder="${folder%%/*}"
  case "$file" in src/*/*) ;; *) folder=main ;; esac
  own=$(rank "$folder")
  [ "$folder" = main ] && continue
  for root in "${composition_roots[@]}"; do [ "$file" = "$root" ] && continue 2; done
  while IFS= read -r included; do
    dir="${included%%/*}"
    theirs=$(rank "$dir")
    [ "$theirs" = 9 ] && continue
    if [ "$folder" = core ] && [ "${file%.cpp}" != "$file" ] && [ "$theirs" = 4 ]; then
      continue
    fi
    if [ "$theirs" -gt "$own" ]; then
      echo "$file includes \"$included\": $folder/ may not depend on $dir/"
      failed=1
    fi
  done < <(sed -nE 's/^#include "([a-z_]+\/[^"]+)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

backend=$(grep -rlE '#include *[<"](xcb/|X11/|dbus/|QDBus|QtDBus)' src | grep -v '^src/platform/x11/' || true)
if [ -n "$backend" ]; then
  echo "backend headers outside src/platform/x11/:"
  echo "$backend"
  failed=1
fi
exit $failed
