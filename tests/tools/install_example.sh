#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the example host program against the installed
# tree twice (with `pkg-config --cflags --libs qrell` and with CMake's find_package(Qrell)), runs
# both, and decodes the page they print.
# Usage: install_example.sh SOURCE-DIR BUILD-DIR C-COMPILER "EXTRA-FLAGS"
#   EXTRA-FLAGS are the build's own (sanitizers, -m32); QR_EMULATOR, when set, runs the programs.
set -euo pipefail
src=$1
build=$2
cc=$3
read -r -a flags <<< "${4:-}"
run=()
[ -n "${QR_EMULATOR:-}" ] && run=("$QR_EMULATOR")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
lib=$(find "$prefix" -name libQrell_VX_K5200R.so.1 -type f)
[ -n "$lib" ] || { echo "FAILED: no libQrell_VX_K5200R.so.1 under the prefix"; exit 1; }
libdir=$(dirname "$lib")
[ "$(readlink "$libdir/libQrell_VX_K5200R.so")" = libQrell_VX_K5200R.so.1 ] ||
  { echo "FAILED: libQrell_VX_K5200R.so does not link to the SONAME"; exit 1; }
objdump -p "$lib" | grep -Eq 'SONAME +libQrell_VX_K5200R\.so\.1$' || { echo "FAILED: SONAME"; exit 1; }
for h in qrcg.h qrell.h qrell_records.h; do
  [ -f "$prefix/include/qrell/$h" ] || { echo "FAILED: include/qrell/$h not installed"; exit 1; }
done

# pkg-config, as the README shows it.
export PKG_CONFIG_PATH=$libdir/pkgconfig
read -r -a pc <<< "$(pkg-config --cflags --libs qrell)"
"$cc" -std=c99 -Wall -Wextra -Werror "${flags[@]}" "$src/examples/print_page.c" "${pc[@]}" \
  -Wl,-rpath,"$libdir" -o "$tmp/print_page"
"${run[@]}" "$tmp/print_page" "$build/sample_model.res" "$tmp/page.prn"

# The CMake package.
cmake -S "$src/examples" -B "$tmp/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" > "$tmp/cmake.log"
cmake --build "$tmp/cmake" > "$tmp/build.log"
"${run[@]}" "$tmp/cmake/print_page" "$build/sample_model.res" "$tmp/page2.prn"
cmp "$tmp/page.prn" "$tmp/page2.prn" > /dev/null ||
  # The job header carries the time; the pages must agree past it.
  [ "$(tail -c +200 "$tmp/page.prn" | md5sum)" = "$(tail -c +200 "$tmp/page2.prn" | md5sum)" ] ||
  { echo "FAILED: the two builds print different pages"; exit 1; }

# The page decodes, with dots in each of the four colours.
"${run[@]}" "$build/tools/qrdecode" "$tmp/page.prn" > "$tmp/decode.txt"
colours=$(grep -Ec '^colour [0-3]: [1-9][0-9]* dots, 0 placed twice' "$tmp/decode.txt" || true)
[ "$colours" -eq 4 ] || { echo "FAILED: the decoded page has dots in $colours of 4 colours"; tail "$tmp/decode.txt"; exit 1; }
echo "the example host built against the installed library printed a page that decodes"
