#!/usr/bin/env bash
# Makes the development minisign key pair for launcher updates, once: .devkeys/minisign.{pub,key}.
# The stand-in service signs its update packages with the secret key; development builds embed the public key.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f .devkeys/minisign.pub ] && [ -f .devkeys/minisign.key ]; then
  exit 0
fi
if ! command -v minisign >/dev/null; then
  echo "dev-keys: minisign is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
mkdir -p .devkeys
chmod 700 .devkeys
rm -f .devkeys/minisign.pub .devkeys/minisign.key
# -W: no password, so the service can sign without a prompt; the key never leaves this machine.
minisign -G -W -p .devkeys/minisign.pub -s .devkeys/minisign.key >/dev/null
chmod 600 .devkeys/minisign.key
echo "dev-keys: made .devkeys/minisign.pub and .devkeys/minisign.key"
