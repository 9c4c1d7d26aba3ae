#!/usr/bin/env bash
# clang-tidy with the committed .clang-tidy over every source file of the
# library and the program. A file's result is cached under the build folder,
# keyed by its preprocessed text, its flags and the configuration, so a run
# re-checks only what changed.
# Usage: check_tidy.sh <build dir with compile_commands.json>
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
cache="$build/lint-tidy-cache"
mkdir -p "$cache"
jobs="$(nproc)"

config_hash=$( (cat "$root/.clang-tidy"; clang-tidy --version) | sha256sum | cut -c1-16)

check_one() {
  local file="$1"
  local command key
  # The compile command of the file, made to preprocess only.
  command=$(jq -r --arg f "$root/$file" '.[] | select(.file == $f) | .command' "$build/compile_commands.json" | head -n1)
  if [ -z "$command" ]; then
    echo "no compile command for $file"
    return 1
  fi
  local preprocess
  preprocess=$(printf '%s' "$command" | sed -E 's#^[^ ]*ccache ##; s# -o [^ ]+# -o -#; s# -c # -E -P #')
  key=$( (cd "$build" && eval "$preprocess" 2>/dev/null; echo "$command $config_hash") \
         | sha256sum | cut -c1-32)
  if [ -f "$cache/$key.ok" ]; then return 0; fi
  local out
  out=$(clang-tidy -p "$build" --quiet --warnings-as-errors='*' "$root/$file" 2>/dev/null)
  local status=$?
  if [ $status -eq 0 ]; then
    : > "$cache/$key.ok"
  else
    echo "$out"
  fi
  return $status
}
export -f check_one
export root build cache config_hash

cd "$root"
find src -name '*.cpp' | sort | xargs -P "$jobs" -I{} bash -c 'check_one "$1"' _ {}
