#!/usr/bin/env bash
# Installs the application's "Runtime" component into a temporary prefix with
# `cmake --install` and checks the tree: programs, resource bundles, the
# helper's units, the desktop entry, icons, metadata and polkit policy (each
# run through its format's validator where the tool is installed), and the
# polkit programs' refusals.
#   install-tree.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
id=com.zelbrantovik.deruzev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
has() { command -v "$1" >/dev/null 2>&1; }

cmake --install "$build" --prefix "$prefix" --component Runtime >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }

# The tree.
for file in bin/Deruzev libexec/deruzev/DeruzevHelper libexec/deruzev/deruzev-enable-helper \
    libexec/deruzev/deruzev-maintenance libexec/deruzev/deruzev-remove-package; do
    if [ ! -f "$prefix/$file" ] || [ ! -x "$prefix/$file" ]; then fail "$file is not an installed program"; fi
done
[ "$(readlink "$prefix/bin/deruzev")" = Deruzev ] || fail "bin/deruzev does not lead to Deruzev"
for file in bin/DuruzivOza_DuruzivOza.bundle/en.lproj/Localizable.strings bin/DuruzivOza_DeruzevApp.bundle/Mark.svg \
    bin/DuruzivOza_DeruzevApp.bundle/MenuBarIcon.svg lib/systemd/system/$id.helper.socket \
    lib/systemd/system/$id.helper.service lib/tmpfiles.d/deruzev.conf share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml share/polkit-1/actions/$id.policy share/icons/hicolor/scalable/apps/$id.svg; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
if find "$prefix" -name '*.a' | grep -q .; then
    fail "the engine's static libraries belong to the Development component"
fi
grep -qx "ExecStart=$prefix/libexec/deruzev/DeruzevHelper" "$prefix/lib/systemd/system/$id.helper.service" ||
    fail "the service does not start the installed helper"
grep -qx "d /run/deruzev 0755 root root -" "$prefix/lib/tmpfiles.d/deruzev.conf" || fail "the runtime folder rule"

# The helper's service keeps only what the purge needs: systemd's own measure
# of its exposure is 2.5 or less (of 10).
if has systemd-analyze; then
    units=$work/units
    mkdir -p "$units"
    cp "$prefix/lib/systemd/system/$id.helper.service" "$prefix/lib/systemd/system/$id.helper.socket" "$units/"
    if ! (cd "$units" && systemd-analyze security --offline=yes --threshold=25 --no-pager "$id.helper.service" \
        >"$work/security.log" 2>&1); then
        fail "the helper's service is too exposed: $(grep 'Overall exposure' "$work/security.log" || tail -n 5 "$work/security.log")"
    fi
    grep -q "Overall exposure level for $id.helper.service: " "$work/security.log" ||
        fail "systemd-analyze gave no exposure level: $(tail -n 3 "$work/security.log")"
else
    fail "systemd-analyze is not installed; the helper's service was not scored"
fi

# The icons: one PNG per size, drawn at that size from the scalable mark.
for size in 16 22 24 32 48 64 128 256 512; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    if [ ! -f "$png" ]; then
        fail "no ${size}px icon"
        continue
    fi
    dimensions=$(python3 -c 'import struct,sys
data=open(sys.argv[1],"rb").read(24)
assert data[:8]==b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$png") || dimensions=unreadable
    [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}px icon is $dimensions"
done
cmp -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$source/DeruzevApp/Resources/DuruzivOza_DeruzevApp.bundle/Mark.svg" || fail "the scalable icon is not the mark"

# The version the program reports is the metadata's release.
version=$("$prefix/bin/Deruzev" --version) || fail "--version failed"
case "$version" in
    "Deruzev "?*) ;;
    *) fail "--version answered: $version" ;;
esac
upstream=${version#Deruzev }
upstream=${upstream%%-*}
grep -q "<release version=\"$upstream\" date=\"[0-9-]*\"/>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the metadata's release is not $upstream"

# The desktop entry.
entry=$prefix/share/applications/$id.desktop
for line in "Icon=$id" "Exec=Deruzev" "Categories=System;Utility;" "StartupWMClass=Deruzev" "SingleMainWindow=true" \
    "Name=Deruzev"; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
for key in GenericName Comment; do
    count=$(grep -c "^$key\[" "$entry" || true)
    [ "$count" = 11 ] || fail "$key has $count translations, not 11"
done
if has desktop-file-validate; then
    validated=$entry
    # Validators before 0.27 predate desktop entry format 1.5 and its
    # SingleMainWindow key; they check a copy without the two.
    tool_version=$(dpkg-query -W -f='${Version}' desktop-file-utils 2>/dev/null || echo 0.27)
    if dpkg --compare-versions "$tool_version" lt 0.27 2>/dev/null; then
        validated=$work/$id.desktop
        grep -v -e '^SingleMainWindow=' -e '^Version=' "$entry" >"$validated"
    fi
    output=$(desktop-file-validate "$validated" 2>&1) || fail "desktop-file-validate: $output"
    if echo "$output" | grep -q -e error -e warning; then fail "desktop-file-validate: $output"; fi
else
    echo "note: desktop-file-validate is not installed; the desktop entry was not validated"
fi

# The metadata.
if has appstreamcli; then
    output=$(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $output"
else
    echo "note: appstreamcli is not installed; the metadata was not validated"
fi
grep -o '<image>[^<]*</image>' "$prefix/share/metainfo/$id.metainfo.xml" |
    sed 's|<image>.*/\([^/<]*\)</image>|\1|' >"$work/screenshots"
while read -r screenshot; do
    case "$screenshot" in
        *-light-en.png | *-dark-en.png) ;;
        *) fail "screenshot $screenshot is not named like the screens program's English pictures" ;;
    esac
    if [ -d "$build/screens" ] && [ ! -f "$build/screens/$screenshot" ]; then
        fail "the screens program did not draw $screenshot"
    fi
done <"$work/screenshots"
[ -s "$work/screenshots" ] || fail "the metadata shows no screenshot"

# The polkit policy: valid against polkit's DTD, the app's own four actions:
# three naming an installed program of the prefix, and the memory helper's
# purge, allowed without a prompt in an active session only.
policy=$prefix/share/polkit-1/actions/$id.policy
dtd=/usr/share/polkit-1/policyconfig-1.dtd
if has xmllint; then
    if [ -f "$dtd" ]; then
        xmllint --noout --dtdvalid "$dtd" "$policy" || fail "the policy does not follow polkit's DTD"
    else
        echo "note: polkit's DTD is not installed; the policy was only checked to be well-formed"
        xmllint --noout "$policy" || fail "the policy is not well-formed XML"
    fi
    actions=$(xmllint --xpath '//action/@id' "$policy" | tr ' ' '\n' | grep -o '"[^"]*"' | tr -d '"' | sort | tr '\n' ' ')
    [ "$actions" = "$id.install-helper $id.maintenance $id.purge-memory $id.remove-package " ] ||
        fail "the actions are: $actions"
    for action in install-helper:deruzev-enable-helper:auth_admin_keep maintenance:deruzev-maintenance:auth_admin_keep \
        remove-package:deruzev-remove-package:auth_admin purge-memory::yes; do
        name=${action%%:*}
        program=${action#*:}
        active=${program#*:}
        program=${program%%:*}
        path=$(xmllint --xpath "string(//action[@id='$id.$name']/annotate[@key='org.freedesktop.policykit.exec.path'])" "$policy")
        if [ -n "$program" ]; then
            [ "$path" = "$prefix/libexec/deruzev/$program" ] || fail "$name names $path"
        else
            [ -z "$path" ] || fail "$name names a program: $path"
        fi
        for kind in allow_any:no allow_inactive:no allow_active:$active; do
            value=$(xmllint --xpath "string(//action[@id='$id.$name']/defaults/${kind%%:*})" "$policy")
            [ "$value" = "${kind#*:}" ] || fail "$name: ${kind%%:*} is $value"
        done
        messages=$(xmllint --xpath "count(//action[@id='$id.$name']/message)" "$policy")
        [ "$messages" = 12 ] || fail "$name has $messages messages, not 12"
    done
else
    echo "note: xmllint is not installed; the policy was not validated"
fi

# The polkit programs refuse what they were not made for (nothing here runs
# as root through them: every call below is refused before its command).
libexec=$prefix/libexec/deruzev
refused() {
    local expected_refusal=$1
    shift
    if "$@" >/dev/null 2>&1; then
        fail "accepted: $*"
    elif [ $? -ne "$expected_refusal" ]; then
        fail "not refused with $expected_refusal: $*"
    fi
}
for arguments in "" "stop" "enable --now" "enable;reboot"; do
    # shellcheck disable=SC2086
    refused 2 "$libexec/deruzev-enable-helper" $arguments
done
for name in "" "-o" "--purge" "a" "Foo" "foo bar" "foo;rm" "../foo" "foo:" "foo:amd64:x" "foo:AMD64" "foo*"; do
    refused 2 "$libexec/deruzev-remove-package" "$name"
done
refused 2 "$libexec/deruzev-remove-package" foo bar
# The maintenance program checks the batch word by word; a copy that ends
# instead of running find shows what it lets through. These are the words the
# maintenance runner builds (tests/Modules/Maintenance).
sed 's|^exec /usr/bin/find "\$@"$|exit 0|' "$libexec/deruzev-maintenance" >"$work/gate"
grep -q '^exit 0$' "$work/gate" || fail "the maintenance program does not end in find"
good=(/ -maxdepth 0 "(" -exec /usr/bin/resolvectl flush-caches ";" -printf 'dns-cache\n' ")" ","
    "(" -exec /usr/bin/updatedb ";" -printf 'spotlight-index\n' ")")
sh "$work/gate" "${good[@]}" || fail "the maintenance program refuses the runner's batch"
sh "$work/gate" / -maxdepth 0 "(" -exec /usr/sbin/nscd --invalidate=hosts ";" -printf 'dns-cache\n' ")" ||
    fail "the maintenance program refuses nscd"
bad=(
    "/ -maxdepth 1 ( -exec /usr/bin/updatedb ; -printf dns-cache\\n )"
    "/ -maxdepth 0 ( -exec /bin/sh -c id ; -printf dns-cache\\n )"
    "/ -maxdepth 0 ( -exec /usr/bin/resolvectl flush-caches extra ; -printf dns-cache\\n )"
    "/ -maxdepth 0 ( -exec /usr/bin/resolvectl ; -printf dns-cache\\n )"
    "/ -maxdepth 0 ( -exec /usr/bin/updatedb ; -printf %p\\n )"
    "/ -maxdepth 0 ( -exec /usr/bin/updatedb ; -printf dns-cache\\n ) -delete"
    "/ -maxdepth 0 ( -exec /usr/bin/updatedb ; -printf dns-cache\\n ) , ( -printf x\\n )"
    "/ -maxdepth 0 ( -exec /usr/bin/updatedb ; -printf dns-cache\\n"
    "/ -maxdepth 0"
)
for words in "${bad[@]}"; do
    # shellcheck disable=SC2086
    refused 2 sh "$work/gate" $words
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the installed tree is complete and valid"
