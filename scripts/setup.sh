#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine: Debian packages only when
# missing, the source entries the Windows libraries are built from, npm ci, the development keys.
#   scripts/setup.sh            everything
#   scripts/setup.sh static     what the static checks need: clang-format, the compilers npm ci uses, npm ci
#   scripts/setup.sh packages   the Debian packages and source entries only
#   scripts/setup.sh node       npm ci only (when the lock file changed since the last one)
#   scripts/setup.sh keys       the development key pair only (made once)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

install_packages() {  # GROUP...
  local group wanted=()
  for group in "$@"; do
    # shellcheck disable=SC2206
    wanted+=(${korva_packages[$group]})
  done
  # The machine's own Node.js may not come from Debian; only ask apt for it when there is none at all.
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    wanted+=(nodejs npm)
  fi
  install_missing "${wanted[@]}"
}

install_node_modules() {
  # The interface's build tools and the service need Node.js 20.19 or newer (Debian 12's own is 18).
  if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
    echo "setup: Node.js $(node --version) is too old; install Node.js 20.19 or newer (https://nodejs.org) and run this again" >&2
    exit 1
  fi
  [ -f package-lock.json ] || return 0
  # Reinstall only when the lock file changed since the last install.
  local stamp=node_modules/.korva-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
}

case ${1:-all} in
  all)
    install_packages static build window windows
    add_source_entries
    install_node_modules
    bash scripts/dev-keys.sh
    ;;
  static)
    install_packages static
    install_node_modules
    ;;
  packages)
    install_packages static build window windows
    add_source_entries
    ;;
  node) install_node_modules ;;
  keys) bash scripts/dev-keys.sh ;;
  *)
    echo "setup: unknown part '$1' (static, packages, node, keys; none for everything)" >&2
    exit 2
    ;;
esac
