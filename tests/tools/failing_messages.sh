#!/usr/bin/env bash
# Counts how many of qrdecode's failing messages name the stream and the page: over streams cut
# short and streams with a byte changed, at every command of the library's jobs (the host's and the
# engine's, raster, page language and page printer, alone and joined as a print queue sends them),
# every run that fails is read for its messages on standard error.
#   failing_messages.sh BUILD-DIR [QRDECODE]   (QRDECODE: another build of the tool to count)
# A message names the stream when it holds the stream's path. Where the stream stops, or the
# changed byte lies, inside a page, it must name that page ("page N", N counting the sheets of
# every job in stream order); the page is found here from the whole stream's command list by the
# rule the README gives (a page begins with its first command that is not the job's framing, or
# with a page-language make, and ends with its form feed, or its end or terminate command; a
# terminate command that does not eject leaves the sheet for the form feed after it), not from
# the decoder's own count. Prints the counts and the first messages that miss, and exits 1 when
# any does.
set -uo pipefail
build=$1
qrdecode=${2:-$build/tools/qrdecode}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
res=$build/sample_model.res
opts=(-o Color=Color -o PageSize=custom.4x5in)

# The streams: the host's jobs (three pages, the middle one blank; Max and Speed), the engine's
# one page on each back end, four page-language pages, and jobs joined as a print queue sends them.
"$build/tools/qrchart" 100 120 "$tmp/small.ppm" || exit 1
{ printf 'P6\n100 120\n255\n'; head -c 36000 /dev/zero | tr '\0' '\377'; } > "$tmp/white.ppm"
"$build/tools/qrhost" -o MediaType=PlainPaper_Std_Speed "${opts[@]}" -O "$tmp/three.prn" "$res" \
  "$tmp/small.ppm" "$tmp/white.ppm" "$tmp/small.ppm" 2> /dev/null || exit 1
for speed in Max Speed; do
  "$build/tools/qrhost" -o MediaType=PlainPaper_Std_$speed "${opts[@]}" -O "$tmp/host-$speed.prn" "$res" \
    "$tmp/small.ppm" 2> /dev/null || exit 1
done
"$build/tools/qrpage" --back-end raster --resolution 2 "$res" 40 40 "$tmp/raster.prn" > /dev/null || exit 1
for back_end in page-language-rhv2 page-language-jpeg page-printer; do
  "$build/tools/qrpage" --back-end $back_end "$res" 40 30 "$tmp/$back_end.prn" > /dev/null || exit 1
done
"$build/tests/hostile_streams" pages4 "$tmp/pages4.prn" || exit 1
cat "$tmp/host-Max.prn" "$tmp/host-Speed.prn" > "$tmp/max-speed.prn"
cat "$tmp/raster.prn" "$tmp/page-language-rhv2.prn" > "$tmp/raster-language.prn"
cat "$tmp/page-language-jpeg.prn" "$tmp/raster.prn" > "$tmp/language-raster.prn"
cat "$tmp/page-printer.prn" "$tmp/three.prn" > "$tmp/printer-three.prn"

# The places to cut or change, each with the page it lies in (0: none), from the stream's commands:
# "cut X PAGE" keeps the first X bytes, "change X PAGE" replaces byte X by an unknown one. A stream
# that stops after a command stops in the page that command left open; a command that is cut or
# refused lies in the open page, or, unless it is the job's framing, begins the next.
places() {
  "$qrdecode" "$1" 2> /dev/null | awk '
    function framing(name) { return name == "NUL" || name == "DC1" || name == "ESC 01" || name == "QJL" ||
                                    name == "ESC @" || name == "ESC ( R" || in_block(name) }
    function in_block(name) { return name == "ESC 00 00 00" || name ~ /^remote / }
    function lies_in(is_framing) { return open ? sheets : is_framing ? 0 : sheets + 1 }
    $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ {
      offset = $1; size = $2
      name = substr($0, 18, 14); sub(/ +$/, "", name)
      text = substr($0, 33)
      if (offset > 0) print "cut", offset, open ? sheets : 0
      if (size > 1) print "cut", offset + int(size / 2), lies_in(framing(name))
      # (A changed first byte is refused as no command, unless a remote block reads it.)
      print "change", offset, lies_in(in_block(name))
      if (name == "ESC ( R" && text ~ /mode switch L3/) language = 1
      else if (name == "ESC @") language = 0
      if (language) {
        if (name == "make") { sheets++; open = 1 }
        else if (name == "endp" || name == "term") { open = 0; held = text ~ /E=0 / }
      } else if (!framing(name)) {
        if (name == "FF") { if (open) open = 0; else if (held) held = 0; else sheets++ }
        else if (!open) { sheets++; open = 1; held = 0 }
      }
    }'
}

runs=0 messages=0 unnamed=0 stream_only=0 page_missing=0 page_wrong=0 neither=0
shown=0
for stream in "$tmp"/{three,host-Max,host-Speed,raster,page-language-rhv2,page-language-jpeg,page-printer,pages4}.prn \
  "$tmp"/{max-speed,raster-language,language-raster,printer-three}.prn; do
  while read -r how at page; do
    case=$tmp/case.prn
    if [ "$how" = cut ]; then
      head -c "$at" "$stream" > "$case"
    else
      cp "$stream" "$case" && printf '\x5a' | dd of="$case" bs=1 seek="$at" conv=notrunc status=none
    fi
    # The case under the stream's own name, so that a message naming the stream can be told.
    named=$tmp/$(basename "$stream" .prn)-$how-$at.prn
    mv "$case" "$named"
    "$qrdecode" "$named" > /dev/null 2> "$tmp/err"
    status=$?
    rm -f "$named"
    runs=$((runs + 1))
    [ "$status" -eq 0 ] && continue
    while IFS= read -r line; do
      case $line in "qrdecode: warning:"*) continue ;; esac
      messages=$((messages + 1))
      has_stream=0 has_page=0 miss=
      [[ "$line" == *"$named"* ]] && has_stream=1
      [[ "$line" =~ page\ ([0-9]+) ]] && has_page=1
      if [ "$page" -ne 0 ] && [ "$has_page" -eq 0 ]; then
        page_missing=$((page_missing + 1)) miss="names no page, wants page $page"
      elif [ "$page" -ne 0 ] && [ "${BASH_REMATCH[1]}" != "$page" ]; then
        page_wrong=$((page_wrong + 1)) miss="names page ${BASH_REMATCH[1]}, wants page $page"
      fi
      [ "$has_stream" -eq 0 ] && unnamed=$((unnamed + 1)) miss="${miss:+$miss; }names no stream"
      [ "$has_stream" -eq 0 ] && [ "$has_page" -eq 0 ] && neither=$((neither + 1))
      if [ -n "$miss" ] && [ "$shown" -lt 20 ]; then
        echo "  $(basename "$stream") $how at $at: $miss: $line"
        shown=$((shown + 1))
      fi
    done < "$tmp/err"
  done < <(places "$stream")
done
echo "$runs runs, $messages failing messages: $neither name neither the stream nor a page," \
  "$unnamed no stream, $page_missing no page where one is open, $page_wrong another page"
[ $((unnamed + page_missing + page_wrong)) -eq 0 ]
