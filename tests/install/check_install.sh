#!/usr/bin/env bash
# What `cmake --install` puts in place, staged under DESTDIR with the prefix
# /usr as a package would have it. One check per CTest test:
#   check_install.sh stage|unstage|layout|desktop-entry|metainfo|icons|manual-page|doc-files
# The tests set STAGE, BUILD_DIR, SOURCE_DIR, CMAKE, VERSION, BINDIR, LIBDIR,
# DATADIR and MANDIR (the last four as GNUInstallDirs has them).
# scripts/check-package runs the same checks but stage and unstage on the
# Debian package's files (STAGE the unpacked .deb, BUILD_DIR empty: its
# program is stripped, so it is not compared with a build's).
# Exit status 77 means a validator is not installed: CTest counts that as
# skipped.
set -uo pipefail

ID=io.github.nubrel.Nubrel
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The staged path of an install directory GNUInstallDirs gave relative to
# the prefix.
staged() {
  case "$1" in
    /*) echo "$STAGE$1" ;;
    *) echo "$STAGE/usr/$1" ;;
  esac
}

bin=$(staged "$BINDIR")
lib=$(staged "$LIBDIR")
data=$(staged "$DATADIR")
man=$(staged "$MANDIR")
desktop=$data/applications/$ID.desktop
metainfo=$data/metainfo/$ID.metainfo.xml
doc=$data/doc/nubrel

need_tool() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "SKIPPED: $1 is not installed (Debian package $2)"
    exit 77
  fi
}

# desktop_value KEY: the value of KEY in the [Desktop Entry] group.
desktop_value() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$desktop"
}

# png_size FILE: "WIDTHxHEIGHT" from the IHDR chunk, or why it has none.
png_size() {
  local head
  head=$(od -An -tx1 -N24 -v "$1" | tr -d ' \n')
  if [ "${head:0:16}" != 89504e470d0a1a0a ]; then echo "no PNG signature"; return; fi
  if [ "${head:24:8}" != 49484452 ]; then echo "no IHDR chunk first"; return; fi
  echo "$((16#${head:32:8}))x$((16#${head:40:8}))"
}

# gzip_is_reproducible FILE: compressed with -n: no file name, no time stamp.
gzip_is_reproducible() {
  local h
  h=$(od -An -tu1 -N8 -v "$1" | tr -s ' ' | sed 's/^ //')
  read -r m1 m2 method flags t0 t1 t2 t3 <<<"$h"
  [ "$m1 $m2 $method" = "31 139 8" ] && [ $((flags & 8)) -eq 0 ] && [ "$t0$t1$t2$t3" = 0000 ]
}

case "${1:-}" in
  stage)
    rm -rf "$STAGE"
    DESTDIR="$STAGE" "$CMAKE" --install "$BUILD_DIR" --prefix /usr >/dev/null || fail "cmake --install failed"
    ;;

  unstage)
    rm -rf "$STAGE"
    ;;

  layout)
    # Exactly these files, with these modes. A new installed file belongs in
    # this list once it is meant to ship.
    expected=$(sort <<EOF
755 $bin/nubrel
644 $lib/nubrel/atspi.so
644 $desktop
644 $metainfo
644 $data/icons/hicolor/32x32/apps/$ID.png
644 $data/icons/hicolor/48x48/apps/$ID.png
644 $man/man6/nubrel.6.gz
644 $doc/copyright
644 $doc/changelog.gz
EOF
)
    actual=$(find "$STAGE" ! -type d -printf '%m %p\n' | sort)
    if [ "$actual" != "$expected" ]; then
      fail "the staged files (+) differ from the expected ones (-):
$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
    fi
    # The installed program is the one the build made.
    if [ -n "$BUILD_DIR" ]; then
      cmp -s "$bin/nubrel" "$BUILD_DIR/app/nubrel" || fail "$bin/nubrel is not the built program"
    fi
    # The program finds its AT-SPI module where it was installed: the path
    # it holds relative to its own directory (it also holds the configured
    # prefix's absolute one, which it takes when run from that prefix).
    module=$(grep -ao '\.\./[^[:cntrl:]]*/nubrel/atspi\.so' "$bin/nubrel" | head -n1)
    if [ -z "$module" ]; then
      fail "$bin/nubrel names no AT-SPI module"
    elif [ ! -f "$bin/$module" ]; then
      fail "$bin/nubrel looks for its AT-SPI module at $bin/$module, where there is none"
    fi
    ;;

  desktop-entry)
    [ -f "$desktop" ] || { echo "FAIL: no $desktop" >&2; exit 1; }
    need_tool desktop-file-validate desktop-file-utils
    # It fails only on errors; its warnings count here too, its hints do not.
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    if grep -q ': warning: ' <<<"$out"; then fail "desktop-file-validate warns: $out"; fi
    if [ -n "$out" ]; then echo "$out"; fi
    # What the validator cannot know: the keys that tie the entry to this
    # program, its window and its icon.
    while read -r key want; do
      got=$(desktop_value "$key")
      [ "$got" = "$want" ] || fail "$key is '$got', not '$want'"
    done <<EOF
Type Application
Name Nubrel
Exec nubrel
Icon $ID
Terminal false
StartupNotify true
StartupWMClass Nubrel
Categories Game;BoardGame;
EOF
    for key in 'Name[ru]' Comment 'Comment[ru]'; do
      [ -n "$(desktop_value "$key")" ] || fail "$key is missing or empty"
    done
    [ -x "$bin/$(desktop_value Exec)" ] || fail "Exec names no installed program"
    ;;

  metainfo)
    [ -f "$metainfo" ] || { echo "FAIL: no $metainfo" >&2; exit 1; }
    need_tool appstreamcli appstream
    out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
    # The same id everywhere, the program it provides, and the release this
    # build is.
    while IFS='|' read -r tag want; do
      got=$(grep -o "<$tag>[^<]*</${tag%% *}>" "$metainfo" | head -n1 | sed 's/<[^>]*>//g')
      [ "$got" = "$want" ] || fail "<$tag> is '$got', not '$want'"
    done <<EOF
id|$ID
launchable type="desktop-id"|$ID.desktop
binary|nubrel
project_license|MIT
metadata_license|FSFAP
EOF
    latest=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n1 | sed 's/.*version="//; s/"$//')
    [ "$latest" = "$VERSION" ] || fail "the latest release is '$latest', the project's version $VERSION"
    grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "no OARS content rating"
    shot=$(grep -o '<image>[^<]*</image>' "$metainfo" | head -n1 | sed 's/<[^>]*>//g')
    case "$shot" in
      https://*/v"$VERSION"/data/screenshot.png) ;;
      *) fail "the screenshot '$shot' is not data/screenshot.png of release v$VERSION" ;;
    esac
    ;;

  icons)
    for size in 32 48; do
      icon=$data/icons/hicolor/${size}x${size}/apps/$ID.png
      if [ ! -f "$icon" ]; then fail "no $icon"; continue; fi
      got=$(png_size "$icon")
      [ "$got" = "${size}x${size}" ] || fail "$icon is $got, not ${size}x${size}"
    done
    ;;

  manual-page)
    page=$man/man6/nubrel.6.gz
    [ -f "$page" ] || { echo "FAIL: no $page" >&2; exit 1; }
    gzip -t "$page" || fail "$page is not intact gzip"
    gzip_is_reproducible "$page" || fail "$page carries a name or time stamp (gzip without -n)"
    th=$(gzip -dc "$page" | grep -m1 '^\.TH ')
    [[ "$th" == ".TH NUBREL 6 "*"\"Nubrel $VERSION\""* ]] || fail "header '$th' is not for section 6 of Nubrel $VERSION"
    if command -v man >/dev/null 2>&1; then
      # As lintian renders it: every groff warning counts.
      warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "groff warns about the page: $warnings"
    else
      echo "note: man is not installed (Debian package man-db); the page was not rendered"
    fi
    ;;

  doc-files)
    [ -f "$doc/copyright" ] || fail "no $doc/copyright"
    # The licence in the copyright file is LICENSE's, word for word.
    # The second "License: Expat" paragraph holds the text; the first only names it.
    licence=$(awk 'f { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { n++; f = (n == 2) }' "$doc/copyright")
    [ "$licence" = "$(sed -n '5,$p' "$SOURCE_DIR/LICENSE")" ] || fail "the licence in copyright is not LICENSE's"
    changelog=$doc/changelog.gz
    if [ -f "$changelog" ]; then
      gzip_is_reproducible "$changelog" || fail "$changelog carries a name or time stamp (gzip without -n)"
      top=$(gzip -dc "$changelog" | head -n1)
      [[ "$top" == "nubrel ($VERSION) "* ]] || fail "the changelog starts '$top', not with version $VERSION"
    else
      fail "no $changelog"
    fi
    ;;

  *)
    echo "usage: $0 stage|unstage|layout|desktop-entry|metainfo|icons|manual-page|doc-files" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "ok: $1"
