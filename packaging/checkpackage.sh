#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch directory and checks that it
# holds the programs (stripped), the menu entry, the icons, the compressed man pages, the
# copyright file and the changelog, declares its dependencies and its Installed-Size as dpkg
# counts it, that the publisher's systemd template passes systemd-analyze verify, that the
# maintainer scripts make the service's user and keep it at purge, and that lintian finds no
# error and no warning in it.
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
            usr/share/doc/luxtool/copyright usr/share/doc/luxtool/changelog.gz \
            lib/systemd/system/luxctl-publish@.service usr/share/doc/luxtool/examples/publish.conf; do
    grep -q " \./$path\$" <<<"$listing" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 libqt6printsupport6 libmosquitto1 qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei adduser; do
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

# The template as systemd reads it, for one instance, with the staged luxctl and its man page
# (verify runs the unit's ExecStart check and Documentation= through man); a warning fails too.
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed (Debian's systemd)"; exit 1; }
units="$out/units"
mkdir "$units"
sed "s|/usr/bin/luxctl|$tree/usr/bin/luxctl|" "$tree/lib/systemd/system/luxctl-publish@.service" > "$units/luxctl-publish@site1.service"
verified=$(MANPATH="$tree/usr/share/man" systemd-analyze verify "$units/luxctl-publish@site1.service" 2>&1) \
    || { echo "systemd-analyze verify: $verified"; exit 1; }
[ -z "$verified" ] || { echo "systemd-analyze verify: $verified"; exit 1; }
unit="$tree/lib/systemd/system/luxctl-publish@.service"
for line in 'ExecStart=/usr/bin/luxctl publish --config /etc/luxtool/publish-%i.conf' 'Restart=on-failure' \
            'User=luxtool' 'SupplementaryGroups=dialout' 'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' \
            'NoNewPrivileges=yes' 'RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6' 'ReadWritePaths=-/run/lock'; do
    grep -qxF "$line" "$unit" || { echo "luxctl-publish@.service lacks: $line"; exit 1; }
done

# The maintainer scripts as shipped, run against a scratch root (DPKG_ROOT) with adduser and
# its kin replaced by recorders: what each run asked for, in order.
control="$out/control"
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
    sh -n "$control/$script" || { echo "$script: not a valid shell script"; exit 1; }
done
fakes="$out/fakes"; root="$out/root"; asked="$out/asked"
mkdir -p "$fakes" "$root/var/lib/luxtool" "$out/users"
for tool in adduser deluser delgroup systemctl deb-systemd-invoke; do
    cat > "$fakes/$tool" <<FAKE
#!/bin/sh
echo "$tool \$*" >> "$asked"
case "$tool \$*" in
"adduser --system "*) touch "$out/users/passwd-luxtool" "$out/users/group-luxtool" ;;
"deluser --system "*) rm -f "$out/users/passwd-luxtool" ;;
"delgroup --system "*) rm -f "$out/users/group-luxtool" ;;
esac
FAKE
done
cat > "$fakes/getent" <<FAKE
#!/bin/sh
[ -e "$out/users/\$1-\$2" ]
FAKE
chmod +x "$fakes"/*
maintainer() { : > "$asked"; DPKG_ROOT="$root" PATH="$fakes:$PATH" sh -e "$control/$1" "${@:2}" || { echo "$1 $2 failed"; exit 1; }; cat "$asked"; }
expect() {
    [ "$2" = "$3" ] || { printf '%s asked for\n%s\ninstead of\n%s\n' "$1" "$2" "$3"; exit 1; }
}
expect "postinst configure (first install)" "$(maintainer postinst configure '')" \
"adduser --system --group --home /var/lib/luxtool --no-create-home --quiet luxtool
adduser --quiet luxtool dialout"
[ -d "$root/etc/luxtool" ] || { echo "postinst configure did not make /etc/luxtool"; exit 1; }
expect "postinst configure (upgrade, the user there)" "$(maintainer postinst configure 0.0.9)" \
"adduser --quiet luxtool dialout"
touch "$root/etc/luxtool/publish-site1.conf"
expect "prerm remove" "$(maintainer prerm remove)" ""
expect "postrm remove" "$(maintainer postrm remove)" ""
[ -e "$out/users/passwd-luxtool" ] && [ -d "$root/var/lib/luxtool" ] || { echo "postrm remove took the user or its state"; exit 1; }
expect "postrm purge" "$(maintainer postrm purge)" ""
[ -e "$out/users/passwd-luxtool" ] && [ -e "$out/users/group-luxtool" ] || { echo "postrm purge took the user or its group"; exit 1; }
[ ! -e "$root/var/lib/luxtool" ] || { echo "postrm purge left /var/lib/luxtool"; exit 1; }
[ -e "$root/etc/luxtool/publish-site1.conf" ] || { echo "postrm purge took the operator's /etc/luxtool/publish-site1.conf"; exit 1; }

# Errors and warnings fail; informational tags are shown (README, Package).
report=$(lintian --display-level '>=info' "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
    echo "lintian: errors or warnings in $(basename "$deb")"; exit 1
fi
echo "package ok: $(basename "$deb"), Installed-Size $declared KiB, lintian: no errors or warnings"
