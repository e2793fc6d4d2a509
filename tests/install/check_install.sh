#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user
# gets there: the programs, each with its manual page; the desktop entry and
# the metainfo, validated as desktops and software centres do; the icon at
# every size; and the demo, run by the installed tamrin-cli in an empty home.
#
#   check_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
id=io.github.tamrin.Tamrin

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
share=$prefix/share
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install $build" >&2
  exit 1
fi

for program in tamrin tamrin-cli tamrin-dap; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  page=$share/man/man1/$name.1
  if [ ! -f "$page" ]; then
    fail "$name has no manual page"
    continue
  fi
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 || echo "groff ended with $?")
  [ -z "$warnings" ] || fail "groff warns about $name.1: $warnings"
done

desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
  launched=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1)
  [ -x "$prefix/bin/$launched" ] || fail "Exec=$launched is no installed program"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
  for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png is no ${size}x$size PNG"
  done
else
  fail "no desktop entry $id.desktop"
fi

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$tmp/validate.log" 2>&1 ||
    fail "appstreamcli rejects $id.metainfo.xml: $(cat "$tmp/validate.log")"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
else
  fail "no metainfo $id.metainfo.xml"
fi

# The installed programs start; the demo makes its database with the
# embedded engine in the empty home and debugs ORDER_LINES there.
home=$tmp/home
mkdir -p "$home"
run() {
  env -u TAMRIN_USER -u TAMRIN_PASSWORD HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen "$@"
}
for path in "$prefix"/bin/*; do
  program=$(basename "$path")
  usage=$(run "$path" --help 2>&1) || fail "$program --help ended with $?"
  grep -q "^Usage: $program\( \|$\)" <<<"$usage" || fail "$program --help printed: $usage"
done
status=0
run "$prefix/bin/tamrin-cli" demo >"$tmp/demo.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  fail "tamrin-cli demo ended with $status: $(cat "$tmp/demo.log")"
else
  for expected in "Created the demo database $home/data/Tamrin for InterBase/demo.fdb" \
      "#0 LINE_PRICE(1, 250), line 3" "Stopped debugging ORDER_LINES"; do
    grep -qF -- "$expected" "$tmp/demo.log" || fail "tamrin-cli demo did not print: $expected"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install checks passed in $prefix"
