#!/usr/bin/env bash
# Checks that every C++ file under src/, tools/, tests/ and bench/ is formatted as .clang-format says, with
# Debian's clang-format 14; prints each difference and fails on any. Changes no file.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "format-check: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
# Other major versions lay out the same settings differently.
major=$("$format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$major" != 14 ]; then
  echo "format-check: $format is version ${major:-unknown}; the settings are for clang-format 14" >&2
  exit 1
fi

mapfile -d '' files < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)
if "$format" --dry-run --Werror "${files[@]}"; then
  echo "format-check: ${#files[@]} files formatted as .clang-format says"
else
  echo "format-check: the files above differ from .clang-format; \`$format -i FILE...\` rewrites them" >&2
  exit 1
fi
