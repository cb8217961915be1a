#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch directory and checks that it
# holds the programs (stripped), the menu entry, the icons, the compressed man pages, the
# copyright file and the changelog, declares its dependencies and its Installed-Size as dpkg
# counts it, and that lintian finds no error and no warning in it.
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed: scripts/setup lintian (./test installs it)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/luxtool_*.deb)
listing=$(dpkg-deb -c "$deb")
for path in usr/bin/luxtool usr/bin/luxctl usr/bin/luxsim usr/share/applications/luxtool.desktop \
            usr/share/icons/hicolor/16x16/apps/luxtool.png usr/share/icons/hicolor/24x24/apps/luxtool.png \
            usr/share/icons/hicolor/32x32/apps/luxtool.png usr/share/icons/hicolor/48x48/apps/luxtool.png \
            usr/share/pixmaps/luxtool.png \
            usr/share/man/man1/luxtool.1.gz usr/share/man/man1/luxctl.1.gz usr/share/man/man1/luxsim.1.gz \
            usr/share/doc/luxtool/copyright usr/share/doc/luxtool/changelog.gz; do
    grep -q " \./$path\$" <<<"$listing" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 libqt6printsupport6 libmosquitto1 qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei; do
    grep -q "$dep" <<<"$depends" || { echo "dependency not declared: $dep"; exit 1; }
done

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
for program in luxtool luxctl luxsim; do
    if readelf -S "$tree/usr/bin/$program" | grep -qE '\.debug_|\.symtab'; then
        echo "not stripped: usr/bin/$program"; exit 1
    fi
done
for page in luxtool luxctl luxsim; do
    gzip -t "$tree/usr/share/man/man1/$page.1.gz" || { echo "not a gzip file: $page.1.gz"; exit 1; }
    # What man prints on a terminal of 80 columns: no troff warning, no word broken at a hyphen.
    shown=$(MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$shown" ] || { echo "man $page: $shown"; exit 1; }
    if MANWIDTH=80 man -l "$tree/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q '‐$'; then
        echo "man $page hyphenates: $(MANWIDTH=80 man -l "$tree/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -m3 '‐$')"; exit 1
    fi
done
zcat "$tree/usr/share/man/man1/luxtool.1.gz" | sed -n '/^\.SH SEE ALSO/,$p' | grep -q '^\.BR luxctl (1)' \
    || { echo "man luxtool: SEE ALSO does not name luxctl(1)"; exit 1; }
# dpkg-gencontrol's count: each file in whole KiB rounded up, each directory or link 1 KiB.
counted=$(cd "$tree" && find . -mindepth 1 -printf '%y %s\n' | awk '$1 == "f" { k += int(($2 + 1023) / 1024); next } { k += 1 } END { print k }')
declared=$(dpkg-deb -f "$deb" Installed-Size)
[ "$declared" = "$counted" ] || { echo "Installed-Size is $declared, the files take $counted KiB"; exit 1; }

# Errors and warnings fail; informational tags are shown (README, Package).
report=$(lintian --display-level '>=info' "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
    echo "lintian: errors or warnings in $(basename "$deb")"; exit 1
fi
echo "package ok: $(basename "$deb"), Installed-Size $declared KiB, lintian: no errors or warnings"
