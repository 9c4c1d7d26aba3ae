#!/usr/bin/env bash
# Every C++ file of ours follows the committed .clang-format.
set -uo pipefail
cd "$(dirname "$0")/../.."
git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  | xargs -r clang-format --dry-run -Werror
