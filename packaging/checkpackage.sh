#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch directory and checks that it
# holds the programs, the menu entry, the icons, the man pages and the copyright file, and declares
# its dependencies.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/luxtool_*.deb)
listing=$(dpkg-deb -c "$deb")
for path in usr/bin/luxtool usr/bin/luxsim usr/share/applications/luxtool.desktop \
            usr/share/icons/hicolor/16x16/apps/luxtool.png usr/share/icons/hicolor/24x24/apps/luxtool.png \
            usr/share/icons/hicolor/32x32/apps/luxtool.png usr/share/icons/hicolor/48x48/apps/luxtool.png \
            usr/share/pixmaps/luxtool.png \
            usr/share/man/man1/luxtool.1 usr/share/man/man1/luxsim.1 usr/share/doc/luxtool/copyright; do
    grep -q " \./$path\$" <<<"$listing" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6serialport6 libqt6charts6 qt6-qpa-plugins fonts-wqy-microhei; do
    grep -q "$dep" <<<"$depends" || { echo "dependency not declared: $dep"; exit 1; }
done
echo "package ok: $(basename "$deb")"
