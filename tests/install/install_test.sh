#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# user see there: both programs, the demo tunes found from any folder, the
# icon, a desktop entry and metainfo that validate, the MIME types, the
# manual pages.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for file in bin/sorvel-cli share/sorvel/demo/demo.nsf share/sorvel/demo/vrc7.nsf \
    share/man/man1/sorvel-cli.1 share/man/man1/sorvel.1 share/mime/packages/sorvel.xml; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
if [ -f "$build/sorvel" ]; then
    for file in bin/sorvel share/applications/org.sorvel.Sorvel.desktop \
        share/metainfo/org.sorvel.Sorvel.metainfo.xml share/icons/hicolor/scalable/apps/sorvel.svg; do
        [ -f "$prefix/$file" ] || fail "$file is not installed"
    done
    for size in 16 22 24 32 48 64 128 256; do
        png=$share/icons/hicolor/${size}x${size}/apps/sorvel.png
        # The PNG header's width and height, big-endian at bytes 16 and 20.
        [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
            fail "$png is not ${size}x${size}"
    done
    xmllint --noout "$share/icons/hicolor/scalable/apps/sorvel.svg"
    desktop-file-validate "$share/applications/org.sorvel.Sorvel.desktop"
    appstreamcli validate --no-net "$share/metainfo/org.sorvel.Sorvel.metainfo.xml" >/dev/null ||
        appstreamcli validate --no-net "$share/metainfo/org.sorvel.Sorvel.metainfo.xml"
fi
for page in sorvel sorvel-cli; do
    [ -z "$(man --warnings -l "$share/man/man1/$page.1" 2>&1 >/dev/null)" ] || fail "$page.1 has warnings"
done

# The MIME database takes the types, and names NSF and NSFe files by content.
update-mime-database "$share/mime"
grep -q '^audio/x-nsf ' "$share/mime/globs2" 2>/dev/null || grep -q 'audio/x-nsf:\*.nsf' "$share/mime/globs" ||
    fail "the MIME database has no audio/x-nsf"
grep -q 'audio/x-nsfe' "$share/mime/magic" || fail "the MIME database has no magic for audio/x-nsfe"

# The installed command-line program finds its demo tune from anywhere.
cd "$prefix"
SORVEL_HOME=$prefix/home "$prefix/bin/sorvel-cli" render demo -o "$prefix/demo.wav" --seconds 1 >/dev/null
[ "$(stat -c %s "$prefix/demo.wav")" = 88256 ] || fail "the installed demo did not render"
SORVEL_HOME=$prefix/home SDL_AUDIODRIVER=dummy "$prefix/bin/sorvel-cli" play demo --seconds 1 </dev/null >/dev/null
echo "install test: passed"
