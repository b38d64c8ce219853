#!/bin/sh
# Makes two key pairs, a package and its signatures with the real minisign tool, into the folder given.
set -eu
out="$1"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
minisign -G -W -p good.pub -s good.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null
printf '#!/bin/sh\necho "installing Korva 0.2.0"\n' > package.bin
chmod +x package.bin
# The trusted comment names the version the package installs, as the update service writes it.
minisign -S -s good.key -m package.bin -x prehashed.minisig -t "korva launcher 0.2.0" >/dev/null
minisign -S -l -s good.key -m package.bin -x legacy.minisig -t "korva launcher 0.3.0" >/dev/null
minisign -S -s other.key -m package.bin -x other.minisig -t "korva launcher 0.2.0" >/dev/null
# minisign's own trusted comment (time stamp and file name), which names no version.
minisign -S -s good.key -m package.bin -x unbound.minisig >/dev/null
# minisign itself must accept what the tests call good.
minisign -V -q -p good.pub -m package.bin -x prehashed.minisig
minisign -V -q -p good.pub -m package.bin -x legacy.minisig
