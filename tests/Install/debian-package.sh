#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack, lists it, and
# as root installs it with dpkg, runs the installed program's --version,
# removes it again and checks that none of its files is left behind.
# Exits 77 (skipped) for the part that needs root when not root, or when a
# deruzev package is installed already (it is not touched).
#   debian-package.sh <build folder>
set -euo pipefail
build=$1
id=com.zelbrantovik.deruzev

work=$(mktemp -d)
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        dpkg -P deruzev >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failures" >&2
        exit 1
    fi
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: cpack made no single .deb" >&2
    exit 1
fi
deb=${debs[0]}

# What the package holds.
dpkg-deb --contents "$deb" >"$work/contents"
for file in ./usr/bin/Deruzev ./usr/bin/deruzev ./usr/libexec/deruzev/DeruzevHelper \
    ./usr/libexec/deruzev/deruzev-enable-helper ./usr/libexec/deruzev/deruzev-maintenance \
    ./usr/libexec/deruzev/deruzev-remove-package ./usr/lib/systemd/system/$id.helper.socket \
    ./usr/lib/systemd/system/$id.helper.service ./usr/lib/tmpfiles.d/deruzev.conf \
    ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/polkit-1/actions/$id.policy ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/icons/hicolor/256x256/apps/$id.png ./usr/bin/DuruzivOza_DuruzivOza.bundle/en.lproj/Localizable.strings \
    ./usr/bin/DuruzivOza_DeruzevApp.bundle/Mark.svg; do
    grep -q " $file\( -> .*\)\?$" "$work/contents" || fail "the package lacks $file"
done
if awk '{print $2}' "$work/contents" | grep -qv '^root/root$'; then fail "a file of the package is not root's"; fi
if grep -q '\.a$' "$work/contents"; then fail "the package holds static libraries"; fi
if grep -q ' \./usr/local/' "$work/contents"; then fail "the package installs below /usr/local"; fi

# Its control data: the program's own version, the runtime packages, the
# maintainer scripts.
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
for package in qt6-qpa-plugins qt6-image-formats-plugins fonts-dejavu-core fonts-wqy-microhei libqt6widgets6 \
    libqt6svg6 libqt6dbus6 libplist polkitd; do
    case "$depends" in
        *"$package"*) ;;
        *) fail "the package does not depend on $package: $depends" ;;
    esac
done
recommends=$(dpkg-deb -f "$deb" Recommends)
case "$recommends" in
    *qt6-translations-l10n*) ;;
    *) fail "the package does not recommend Qt's translations: $recommends" ;;
esac
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "no $script"
done
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
grep -qx "ExecStart=/usr/libexec/deruzev/DeruzevHelper" "$work/tree/usr/lib/systemd/system/$id.helper.service" ||
    fail "the packaged service does not start /usr/libexec/deruzev/DeruzevHelper"
grep -q ">/usr/libexec/deruzev/deruzev-maintenance</annotate>" "$work/tree/usr/share/polkit-1/actions/$id.policy" ||
    fail "the packaged policy does not name /usr/libexec/deruzev/deruzev-maintenance"

if [ "$(id -u)" -ne 0 ]; then
    finish
    echo "the package was built and listed; installing it needs root: skipped"
    exit 77
fi
if dpkg-query -W -f='${Status}' deruzev 2>/dev/null | grep -q "ok installed"; then
    finish
    echo "a deruzev package is installed on this machine already; it is left alone: skipped"
    exit 77
fi

# One test at a time changes the machine's package database: the package
# tools lock it and give up at once when another holds it.
exec 9>"${TMPDIR:-/tmp}/deruzev-tests-package-database.lock"
flock 9

# Installed, run, removed: nothing of it stays.
installed=yes
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log" >&2
    fail "dpkg -i failed"
    finish
fi
answer=$(/usr/bin/deruzev --version) || fail "the installed program's --version failed"
[ "$answer" = "Deruzev $version" ] || fail "the installed program says \"$answer\", the package is $version"
dpkg -L deruzev >"$work/files"
dpkg -r deruzev >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r failed"; }
installed=no
while read -r path; do
    if [ -L "$path" ] || [ -f "$path" ]; then
        fail "$path is left behind"
    fi
done <"$work/files"
[ ! -e /etc/systemd/system/sockets.target.wants/$id.helper.socket ] || fail "the socket's enabling link is left behind"
status=$(dpkg-query -W -f='${db:Status-Status}' deruzev 2>/dev/null || echo not-installed)
case "$status" in
    not-installed | config-files) ;;
    *) fail "after removal the package is $status" ;;
esac
dpkg -P deruzev >/dev/null 2>&1 || true
finish
echo "the package $version installs, runs and leaves nothing behind"
