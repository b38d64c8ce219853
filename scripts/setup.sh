#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine: Debian packages only when
# missing, the source entries the Windows libraries are built from, npm ci, the development keys.
#   scripts/setup.sh            everything
#   scripts/setup.sh static     only what the static checks need (clang-format, npm ci): seconds
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

groups=(static build window windows)
[ "${1:-}" = static ] && groups=(static)
wanted=()
for group in "${groups[@]}"; do
  # shellcheck disable=SC2206
  wanted+=(${korva_packages[$group]})
done
# The machine's own Node.js may not come from Debian; only ask apt for it when there is none at all.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  wanted+=(nodejs npm)
fi
install_missing "${wanted[@]}"
[ "${1:-}" = static ] || add_source_entries

# The interface's build tools and the service need Node.js 20.19 or newer (Debian 12's own nodejs is 18).
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "setup: Node.js $(node --version) is too old; install Node.js 20.19 or newer (https://nodejs.org) and run this again" >&2
  exit 1
fi

if [ -f package-lock.json ]; then
  # Reinstall only when the lock file changed since the last install.
  stamp=node_modules/.korva-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
fi

[ "${1:-}" = static ] && exit 0
# The development key pair that signs launcher updates (made once).
bash scripts/dev-keys.sh
