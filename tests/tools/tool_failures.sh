#!/usr/bin/env bash
# The tools' failure modes: one command line per row with its exit code and a pattern its standard
# error must match (extended regular expression); a row whose pattern is "^$" wants nothing there.
# Usage: tool_failures.sh BUILD-DIR   (QR_EMULATOR, when set, runs the tools)
# A row this build or machine cannot run (no writable /dev/full, no user namespace for root, a
# sanitizer build that cannot start under a limit of address space) is left out and named at the
# end; with QR_TOOL_FAILURES_EVERY_ROW=1 (CI's stage of tools built without sanitizers) a row left
# out fails the run.
set -uo pipefail
build=$1
run=()
[ -n "${QR_EMULATOR:-}" ] && run=("$QR_EMULATOR")
tmp=$(mktemp -d)
# The signal rows stop the command and let it run in steps, and signal it only while it stands
# still at the point they want, so that no row bets on how fast a command runs.
source "$(dirname "$0")/stepped_signals.sh"
# A run ended early (ctest's limit, an interrupt) leaves no stopped or blocked tool behind.
trap 'end_child; rm -rf "$tmp"' EXIT
res=$build/sample_model.res
qrhost=("${run[@]}" "$build/tools/qrhost")
qrchart=("${run[@]}" "$build/tools/qrchart")
qrpage=("${run[@]}" "$build/tools/qrpage")
qrdecode=("${run[@]}" "$build/tools/qrdecode")
qrtestpage=("${run[@]}" "$build/tools/qrtestpage")
make_sample_model=("${run[@]}" "$build/tools/make_sample_model")
make_fuzz_corpus=("${run[@]}" "$build/tools/make_fuzz_corpus")
opts=(-o MediaType=PlainPaper_Std_Speed -o Color=Color -o HighSpeed=On -o PageSize=custom.4x5in)

# user COMMAND...: runs the command as a user whom file modes bind. Root is not bound by them, so
# it runs the command in a user namespace of its own, where it has no power over the files.
user=()
if [ "$(id -u)" -eq 0 ]; then
  if unshare --user true 2> /dev/null; then user=(unshare --user); else user=(none); fi
fi

# Fixtures: a chart the size of the 4 x 5 in page (the smallest custom size), a smaller one, pages
# with a short pixel block and with no PNM header.
read -r w h < <("${qrhost[@]}" --page-size "${opts[@]}" "$res")
if [ -z "${h:-}" ] || [ "$w" -lt 101 ] || [ "$h" -lt 121 ]; then
  echo "FAILED: qrhost --page-size gave '${w:-} ${h:-}'"
  exit 1
fi
"${qrchart[@]}" "$w" "$h" "$tmp/page.ppm" || exit 1
"${qrchart[@]}" 100 120 "$tmp/small.ppm" || exit 1
head -c 1000 "$tmp/page.ppm" > "$tmp/short.ppm"
echo "not a picture" > "$tmp/text.ppm"
mkdir "$tmp/dir"

failures=0
skipped=()
skip() { skipped+=("$1"); }
# expect CODE PATTERN COMMAND...: the pattern is matched against standard error;
# expect_out CODE PATTERN COMMAND...: against standard output.
check() {
  local stream=$1 code=$2 pattern=$3
  shift 3
  "$@" > "$tmp/out" 2> "$tmp/err"
  local got=$? ok=1
  [ "$got" -eq "$code" ] || ok=0
  if [ "$pattern" = '^$' ]; then
    [ ! -s "$tmp/$stream" ] || ok=0
  else
    grep -Eq -- "$pattern" "$tmp/$stream" || ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    echo "FAILED: $*"
    echo "  exit $got (want $code); $stream (want /$pattern/):"
    sed 's/^/    /' "$tmp/$stream"
    failures=$((failures + 1))
  fi
}
expect() { check err "$@"; }
expect_out() { check out "$@"; }
# expect_full CODE PATTERN COMMAND...: the command's standard output is a full device.
expect_full() {
  local code=$1 pattern=$2
  shift 2
  if [ -w /dev/full ]; then
    expect "$code" "$pattern" bash -c 'exec "$@" > /dev/full' full "$@"
  else
    skip "a full standard output (no writable /dev/full): $*"
  fi
}
# gone_reader COMMAND...: runs the command with its standard output a pipe whose reader has gone
# before it starts (a FIFO opened for writing while the shell held it open for reading, which it
# then closed), so that its first write fails with EPIPE however soon it comes (a reader that
# stops by itself may still be there when a short message is written).
gone_reader() {
  local hold out status
  rm -f "$tmp/gone" && mkfifo "$tmp/gone"
  exec {hold}<> "$tmp/gone" {out}> "$tmp/gone"
  exec {hold}<&-
  "$@" >&"$out"
  status=$?
  exec {out}>&-
  return "$status"
}
# expect_limited CODE PATTERN COMMAND...: under a file-size limit of 8 KiB, once with SIGXFSZ
# ignored by the caller and once with its default action (the tools ignore it themselves, so the
# write fails and is reported either way).
expect_limited() {
  local code=$1 pattern=$2
  shift 2
  expect "$code" "$pattern" bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limit "$@"
  expect "$code" "$pattern" bash -c 'ulimit -f 8; exec "$@"' limit "$@"
}
# first_line PATTERN: the last command's standard error starts with a line matching the pattern
# (no blank line before the message).
first_line() {
  if ! head -n 1 "$tmp/err" | grep -Eq -- "$1"; then
    echo "FAILED: the first line of standard error does not match /$1/:"
    sed 's/^/    /' "$tmp/err"
    failures=$((failures + 1))
  fi
}
# absent FILE: a failed run left no output behind.
absent() {
  if [ -e "$1" ]; then
    echo "FAILED: $1 was left behind"
    failures=$((failures + 1))
  fi
}

# qrhost: usage and options, each checked against the library's lists before the job.
expect 2 '^usage: qrhost' "${qrhost[@]}"
expect 2 'unknown argument "--frobnicate"' "${qrhost[@]}" --frobnicate "$res" "$tmp/page.ppm"
expect 2 'an option is Name=Choice, not "Color"' "${qrhost[@]}" -o Color "$res" "$tmp/page.ppm"
expect 1 'no option "Colour"; did you mean Color' "${qrhost[@]}" "${opts[@]}" -o Colour=Black -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
absent "$tmp/a.prn"
expect 1 'option Color has no choice "Blak"; did you mean Black' "${qrhost[@]}" "${opts[@]}" -o Color=Blak -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
expect 1 'option MediaType has no choice "PlainPaper_Std_Sped"; did you mean PlainPaper_Std_Speed' \
  "${qrhost[@]}" -o MediaType=PlainPaper_Std_Sped -o PageSize=A4_Roll -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
expect 1 'the options do not make a page' "${qrhost[@]}" -o MediaType=PlainPaper_Std_Speed -o PageSize=custom.0x5in -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
absent "$tmp/a.prn"
expect 1 'the options do not make a page: MediaType must be set$' "${qrhost[@]}" -o PageSize=A4_Roll -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
expect 1 'the options do not make a page: MediaType and PageSize must be set$' "${qrhost[@]}" -o Color=Color -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
# A custom size out of the limits is refused with them: rounded to the nearest 1/360 inch, at least
# 1261 x 1800 units (3.503 x 5 in), at most 12960 x 255118 (36 x 708.66 in).
# A size without a unit is in points (1/72 inch), and the message says so: 8.5 x 11 points is far
# too small, 252 points is 1260 units (252.1 is 1260.5 and rounds to 1261).
limits='a custom size is custom.WIDTHxHEIGHT with a unit \(in, cm or mm: custom.4x5in\) or, without one, in points of 1/72 inch \(custom.288x360\), rounded to the nearest 1/360 inch from 1261 x 1800 to 12960 x 255118 units: from 3.503 x 5 in \(88.97 x 127 mm, 252.2 x 360 pt\) to 36 in \(914.4 mm, 2592 pt\) wide and 708.66 in \(18 m, 51023.6 pt\) long'
for size in 3.5x5in 3.501x5in 4x4.998in 36.002x5in 37x5in 4x708.67in 4x709in 0x5in 8.5x11 252x360 2592.1x360; do
  expect 1 "the library refuses PageSize=custom.$size; $limits" \
    "${qrhost[@]}" -o MediaType=PlainPaper_Std_Speed -o PageSize=custom.$size -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
  absent "$tmp/a.prn"
done
# The limits themselves are taken: 36 x 5 in (in centimetres), 3.503 x 708.66 in, and the sizes that
# round to them (3.502 in is 1260.72 units, 4.999 in 1799.64).
expect_out 0 '^10730 1430$' "${qrhost[@]}" --page-size -o MediaType=PlainPaper_Std_Speed -o PageSize=custom.91.44x12.7cm "$res"
# 288 x 360 points is the 4 x 5 in page.
expect_out 0 "^$w $h\$" "${qrhost[@]}" --page-size -o MediaType=PlainPaper_Std_Speed -o PageSize=custom.288x360 "$res"
for size in 3.503x708.66in 3.502x4.999in 88.97x127mm 36.001x5in 252.1x360 2592x51023.6; do
  expect_out 0 '^[0-9]+ [0-9]+$' "${qrhost[@]}" --page-size -o MediaType=PlainPaper_Std_Speed -o PageSize=custom.$size "$res"
done
expect_out 0 'only Black and Black2 on PlainPaper_CAD_Speed' "${qrhost[@]}" --help
expect_out 0 'Color +Color, Black, Black2 or YellowBack' "${qrhost[@]}" --help
expect_out 0 'PageSize also takes custom.WIDTHxHEIGHT' "${qrhost[@]}" --list
expect 0 '^$' "${qrhost[@]}" --list
# With the resource file, the media and colours its model prints (each pair tried as a job): the six
# plain-paper and tracing media in every colour, the six CAD media in black only, nothing else.
expect_out 0 '^  Color, Black, Black2, YellowBack on PlainPaper_Std_Speed, PlainPaper_Std_Quality, PlainPaper_Std_Max, Tracing_Std_Speed, Tracing_Std_Quality, Tracing_Std_Max$' \
  "${qrhost[@]}" --list "$res"
printed=$(sed -n '/prints (Color choices on MediaType choices):$/,$p' "$tmp/out")
if [ "$printed" != "The model in $res prints (Color choices on MediaType choices):
  Color, Black, Black2, YellowBack on PlainPaper_Std_Speed, PlainPaper_Std_Quality, PlainPaper_Std_Max, Tracing_Std_Speed, Tracing_Std_Quality, Tracing_Std_Max
  Black, Black2 on PlainPaper_CAD_Speed, PlainPaper_CAD_Quality, PlainPaper_CAD_Max, Tracing_CAD_Speed, Tracing_CAD_Quality, Tracing_CAD_Max
and no other medium or colour." ]; then
  echo "FAILED: qrhost --list $res names these printed media:"
  echo "$printed" | sed 's/^/    /'
  failures=$((failures + 1))
fi
# A medium or colour the model has no tables for fails at the job's start naming the pair and
# what the model prints, on the message's first line (no blank line first), and leaves no output.
expect 1 'code -1000: the model does not print MediaType=BondPaper_Std_Speed with Color=Color' \
  "${qrhost[@]}" "${opts[@]}" -o MediaType=BondPaper_Std_Speed -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
first_line '^qrhost: starting the job failed'
grep -q '^  Black, Black2 on PlainPaper_CAD_Speed, ' "$tmp/err" || { echo "FAILED: the refusal does not list the printed media"; failures=$((failures + 1)); }
absent "$tmp/a.prn"
expect 1 'the model does not print MediaType=PlainPaper_CAD_Speed with Color=Color' \
  "${qrhost[@]}" "${opts[@]}" -o MediaType=PlainPaper_CAD_Speed -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
expect 1 'the model does not print MediaType=PhotoGloss_Std_Max with Color=Black2' \
  "${qrhost[@]}" --page-size "${opts[@]}" -o MediaType=PhotoGloss_Std_Max -o Color=Black2 "$res"

# qrhost: the resource file.
expect 1 "cannot read $tmp/none.res: No such file or directory" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$tmp/none.res" "$tmp/page.ppm"
expect 1 "cannot read $tmp/dir: not a file" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$tmp/dir" "$tmp/page.ppm"
expect 1 "$tmp/page.ppm is not a resource file" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$tmp/page.ppm" "$tmp/page.ppm"
expect 1 "$tmp/page.ppm is not a resource file" "${qrhost[@]}" --entries "$tmp/page.ppm"
absent "$tmp/a.prn"

# qrhost: the pages, all checked before the job starts.
expect 1 "cannot read $tmp/none.ppm: No such file or directory" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/page.ppm" "$tmp/none.ppm"
expect 1 "short.ppm: the pixel data is short: $w x $h pixels need [0-9]+ bytes" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/short.ppm"
expect 1 "text.ppm: not a P5 or P6 PNM file" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/text.ppm"
absent "$tmp/a.prn"

# qrhost: the output, with the system's reason; a failed run removes what it wrote.
expect 1 "cannot write $tmp/none/a.prn: No such file or directory" "${qrhost[@]}" "${opts[@]}" -O "$tmp/none/a.prn" "$res" "$tmp/page.ppm"
expect 1 "cannot write $tmp/dir: Is a directory" "${qrhost[@]}" "${opts[@]}" -O "$tmp/dir" "$res" "$tmp/page.ppm"
if [ -w /dev/full ]; then
  expect 1 '^qrhost: cannot write /dev/full: No space left on device$' "${qrhost[@]}" "${opts[@]}" -O /dev/full "$res" "$tmp/page.ppm"
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi
# A file-size limit makes the writes fail part way (with the signal ignored, as EFBIG).
expect 1 "^qrhost: cannot write $tmp/a.prn: File too large\$" \
  bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limit "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
absent "$tmp/a.prn"
if [ "${user[*]}" != none ]; then
  touch "$tmp/locked.prn" && chmod 0444 "$tmp/locked.prn"
  expect 1 "cannot write $tmp/locked.prn: Permission denied" "${user[@]}" "${qrhost[@]}" "${opts[@]}" -O "$tmp/locked.prn" "$res" "$tmp/page.ppm"
else
  skip "a file without write permission (root, and no user namespace): qrhost"
fi

# Standard output is checked: a list or a size that cannot be written fails the run.
expect_full 1 '^qrhost: standard output could not be written: No space left on device$' "${qrhost[@]}" --list
expect_full 1 '^qrhost: standard output could not be written: No space left on device$' "${qrhost[@]}" --list "$res"
expect_full 1 '^qrhost: standard output could not be written: No space left on device$' "${qrhost[@]}" --page-size "${opts[@]}" "$res"
expect_full 1 '^qrhost: standard output could not be written: No space left on device$' "${qrhost[@]}" --help
# So is the printer stream there.
expect_full 1 '^qrhost: standard output could not be written: No space left on device$' "${qrhost[@]}" "${opts[@]}" "$res" "$tmp/page.ppm"
# The file-size limit with SIGXFSZ at its default action: the tool ignores it, so it is a failed write.
expect 1 "^qrhost: cannot write $tmp/a.prn: File too large\$" \
  bash -c 'ulimit -f 8; exec "$@"' limit "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
absent "$tmp/a.prn"

# The signal rows count a stop only while the tool has not yet committed its output: a tool stopped
# once it has closed its file, with only its exit left, ends by the signal and keeps the file whole,
# which is right, so the run is run again. A stand-in stands still at both points: on its first run
# with its file put in place whole, on the next holding it open, as a tool writing it does (it
# removes it when signalled). The row must pass on the second run.
cat > "$tmp/stand-in" << 'EOF'
out=$1 ran=$2
if [ ! -e "$ran" ]; then
  : > "$ran"
  echo whole > "$out.new" && mv "$out.new" "$out"
  kill -s STOP $$
  exit 0
fi
trap 'rm -f "$out"; trap - TERM; kill -s TERM $$' TERM
exec 3> "$out"
echo part >&3
kill -s STOP $$
EOF
rm -f "$tmp/stand-in.ran"
interrupt TERM "$tmp/stand-in.out" -1 bash "$tmp/stand-in" "$tmp/stand-in.out" "$tmp/stand-in.ran"

# qrhost interrupted: SIGINT, SIGTERM and SIGHUP while the stream of a large black page is being
# written (a sparse page file of 36 x 24 in) remove the partial stream and end the run by the signal.
read -r bw bh < <("${qrhost[@]}" --page-size "${opts[@]}" -o PageSize=custom.36x24in "$res")
printf 'P6\n%d %d\n255\n' "$bw" "$bh" > "$tmp/black.ppm"
truncate -s $(($(stat -c %s "$tmp/black.ppm") + bw * bh * 3)) "$tmp/black.ppm"
for sig in INT TERM HUP; do
  interrupt "$sig" "$tmp/i.prn" 65536 "${qrhost[@]}" "${opts[@]}" -o PageSize=custom.36x24in -O "$tmp/i.prn" "$res" "$tmp/black.ppm"
done

# qrhost: the page's size, and a page image of another size printed with a warning naming both.
expect 0 '^$' "${qrhost[@]}" --page-size "${opts[@]}" "$res"
if [ "$(cat "$tmp/out")" != "$w $h" ]; then
  echo "FAILED: qrhost --page-size printed '$(cat "$tmp/out")', not '$w $h'"
  failures=$((failures + 1))
fi
expect 1 'the options do not make a page' "${qrhost[@]}" --page-size -o MediaType=PlainPaper_Std_Speed "$res"
expect 0 "warning: .*small.ppm is 100 x 120 pixels but the page is $w x $h" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/small.ppm"
# A normal run says the page's size and nothing else.
expect 0 "^qrhost: the page is $w x $h pixels\$" "${qrhost[@]}" "${opts[@]}" -O "$tmp/a.prn" "$res" "$tmp/page.ppm"
if [ "$(wc -l < "$tmp/err")" -ne 1 ]; then
  echo "FAILED: a normal run printed more than its page size:"
  sed 's/^/    /' "$tmp/err"
  failures=$((failures + 1))
fi

# A signal ignored when the run starts (nohup, a background job of a script) stays ignored: the run
# goes on to its end and keeps its output. The signals reach it once its stream exists, while it
# runs (a run that ends first is started again).
signal_run "INT HUP" 0.01 'rm -f "$tmp/i.prn"' 'test -e "$tmp/i.prn"' \
  bash -c 'trap "" INT HUP; exec "$@"' ignored "${qrhost[@]}" "${opts[@]}" -O "$tmp/i.prn" "$res" "$tmp/page.ppm"
[ "$caught" -eq 1 ] || got="$got, never signalled while it ran ($runs runs)"
# The same job's stream differs only in its clock bytes, so it has the same length.
[ "$(stat -c %s "$tmp/i.prn" 2> /dev/null)" = "$(stat -c %s "$tmp/a.prn")" ] || got="$got, a stream of another length"
if [ "$got" != 0 ]; then
  echo "FAILED: a run with SIGINT and SIGHUP ignored ended with $got"
  failures=$((failures + 1))
fi

# qrchart and qrpage: sizes checked before anything is allocated.
expect 2 '^usage: qrchart' "${qrchart[@]}" 10 10
expect 2 'width and height must be' "${qrchart[@]}" 10x 10 "$tmp/c.ppm"
expect 2 'width and height must be' "${qrchart[@]}" 0 10 "$tmp/c.ppm"
expect 1 'qrchart: too large: 100000 x 1000000 pixels need [0-9]+ MiB' "${qrchart[@]}" 100000 1000000 "$tmp/c.ppm"
expect 2 'width and height must be' "${qrchart[@]}" 12abc 10 "$tmp/c.ppm"
expect 1 "qrchart: cannot write $tmp/none/c.ppm: No such file or directory" "${qrchart[@]}" 10 10 "$tmp/none/c.ppm"
expect 1 "qrchart: cannot write $tmp/dir: Is a directory" "${qrchart[@]}" 10 10 "$tmp/dir"
# Failed writes name the system's reason and leave no partial file.
if [ -w /dev/full ]; then
  expect 1 'qrchart: cannot write /dev/full: No space left on device' "${qrchart[@]}" 100 100 /dev/full
  expect 1 'qrpage: cannot write /dev/full: No space left on device' "${qrpage[@]}" "$res" 40 30 /dev/full
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi
expect_limited 1 "qrchart: cannot write $tmp/c.ppm: File too large" "${qrchart[@]}" 300 300 "$tmp/c.ppm"
absent "$tmp/c.ppm"
expect_limited 1 "qrpage: cannot write $tmp/p.prn: File too large" "${qrpage[@]}" --back-end raster "$res" 300 300 "$tmp/p.prn"
absent "$tmp/p.prn"
# Its message to standard output is checked too: one it cannot write fails the run, and the stream
# goes with it, as after any failed output; so does a reader that stops before the message.
expect_full 1 '^qrpage: standard output could not be written: No space left on device$' "${qrpage[@]}" "$res" 40 30 "$tmp/p.prn"
absent "$tmp/p.prn"
expect 1 '^qrpage: standard output could not be written: Broken pipe$' \
  gone_reader "${qrpage[@]}" --back-end raster "$res" 300 300 "$tmp/p.prn"
absent "$tmp/p.prn"
expect 2 'default page-language-rhv2' "${qrpage[@]}" --back-end paper "$res" 10 10 "$tmp/p.prn"
rm -f "$tmp/p.prn"
for size in "20001 10" "12abc 10" "10 12abc" "0 10" "'' 10" "-5 10" "1e3 10"; do
  eval "set -- $size"
  expect 2 "width and height must be whole numbers from 1 to 20000, not \"$1\" \"$2\"" "${qrpage[@]}" "$res" "$1" "$2" "$tmp/p.prn"
done
absent "$tmp/p.prn"
# The chart is the page, at 300 an inch: on every back end 10,800 pixels (36 in, the printer's
# widest page) are printed and decoded to the page's right edge, and 10,801 are refused before a
# stream is made.
for be in page-language-rhv2 page-language-jpeg raster page-printer; do
  expect 2 "^qrpage: a chart 10801 pixels wide is wider than the printer's widest page: 36 in, 10800 pixels at the chart's 300 an inch\$" \
    "${qrpage[@]}" --back-end "$be" "$res" 10801 60 "$tmp/w.prn"
  absent "$tmp/w.prn"
  expect_out 0 ' bytes; ' "${qrpage[@]}" --back-end "$be" "$res" 10800 60 "$tmp/w.prn"
  case $be in
  page-language-*) expect_out 0 '^page 1: 10800 x 60, 3 channels, ' "${qrdecode[@]}" "$tmp/w.prn" ;;
  raster) expect_out 0 '^pictures: rasters 0 to 49, 21600 positions wide$' "${qrdecode[@]}" --out "$tmp/w" "$tmp/w.prn" ;;
  *) expect 0 '^$' "${qrdecode[@]}" "$tmp/w.prn" ;;
  esac
  rm -f "$tmp/w.prn" "$tmp"/w-*.png
done
# Interrupted while the chart is drawn or the page printed (their files are made first): the file
# goes and the run ends by the signal.
interrupt TERM "$tmp/c.pgm" -1 "${qrchart[@]}" --grey 8000 8000 "$tmp/c.pgm"
interrupt INT "$tmp/c.pgm" -1 "${qrchart[@]}" --grey 8000 8000 "$tmp/c.pgm"
interrupt INT "$tmp/p.prn" -1 "${qrpage[@]}" --back-end raster --resolution 2 "$res" 3000 3000 "$tmp/p.prn"
interrupt TERM "$tmp/p.prn" -1 "${qrpage[@]}" --back-end raster --resolution 2 "$res" 3000 3000 "$tmp/p.prn"
# Its hint needs no flags: the raster stream states its spacings, an interleaved weave's too. The raster
# page is taller than the 35/300 inch its missing top margin costs it, so every ink prints.
expect_out 0 "render with: qrdecode --out page $tmp/p.prn\$" "${qrpage[@]}" --back-end raster --resolution 2 "$res" 40 80 "$tmp/p.prn"
expect_out 0 "render with: qrdecode --out page $tmp/pl.prn\$" "${qrpage[@]}" "$res" 40 30 "$tmp/pl.prn"
# The page-printer stream has no image data, and its hint says so instead of naming pictures.
expect_out 0 "list its commands with: qrdecode $tmp/pp.prn \\(this back end sends no image data\\)\$" \
  "${qrpage[@]}" --back-end page-printer "$res" 40 30 "$tmp/pp.prn"
expect 0 '^$' "${qrdecode[@]}" "$tmp/pp.prn"
# Its page is one sheet without dots, and the report says so.
expect_out 0 '^page 1: no dots$' "${qrdecode[@]}" "$tmp/pp.prn"

# Every tool's --help writes its usage to standard output and exits 0; a wrong command line writes
# it to standard error and exits 2.
expect_out 0 '^usage: qrchart' "${qrchart[@]}" --help
expect_out 0 '^usage: qrpage' "${qrpage[@]}" --help
expect_out 0 '^usage: qrtestpage' "${qrtestpage[@]}" --help
expect_out 0 '^usage: qrhost' "${qrhost[@]}" --help
expect_full 1 'qrtestpage: standard output could not be written: No space left on device' "${qrtestpage[@]}" --help
expect 2 '^usage: qrtestpage' "${qrtestpage[@]}"
# The two generators too, writing nothing for it: no resource file or folder of the option's name
# appears in the folder they run in, and a file of that name there is left as it was. An option
# they do not know is a wrong command line, not a name to write to; a folder that cannot be made
# is a plain failure.
mkdir "$tmp/gen"
echo "a file" > "$tmp/gen/--help"
for tool in make_sample_model make_fuzz_corpus; do
  declare -n cmd=$tool
  for flag in --help -h; do
    expect_out 0 "^usage: $tool" env -C "$tmp/gen" "${cmd[@]}" "$flag"
    expect 0 '^$' env -C "$tmp/gen" "${cmd[@]}" "$flag"
  done
  expect 2 "^usage: $tool" env -C "$tmp/gen" "${cmd[@]}" --out
  expect 2 "^usage: $tool" env -C "$tmp/gen" "${cmd[@]}"
  unset -n cmd
done
if [ "$(ls -A "$tmp/gen")" != "--help" ] || [ "$(cat "$tmp/gen/--help")" != "a file" ]; then
  echo "FAILED: --help, -h or a wrong command line wrote into the folder: $(ls -A "$tmp/gen")"
  failures=$((failures + 1))
fi
expect 1 '^make_fuzz_corpus: cannot make the folder \./--help/[a-z_]+: Not a directory$' \
  env -C "$tmp/gen" "${make_fuzz_corpus[@]}" ./--help
# make_fuzz_corpus keeps none of its seeds after a failed write (the message names the seed and
# the system's reason) or a signal: not on a full device (its last seed a link to /dev/full, which
# stays), under a file-size limit, nor after SIGINT, SIGTERM or SIGHUP once half its seeds are made.
seeds_left() { find "$tmp/fc" -type f 2> /dev/null | wc -l; }
no_seeds() {
  if [ "$(seeds_left)" -ne 0 ]; then
    echo "FAILED: make_fuzz_corpus $1 left $(seeds_left) seeds behind"
    failures=$((failures + 1))
  fi
}
if [ -w /dev/full ]; then
  rm -rf "$tmp/fc" && mkdir -p "$tmp/fc/host_api" && ln -s /dev/full "$tmp/fc/host_api/seed-disorder"
  expect 1 "^make_fuzz_corpus: cannot write $tmp/fc/host_api/seed-disorder: No space left on device\$" \
    "${make_fuzz_corpus[@]}" "$tmp/fc"
  no_seeds "on a full device"
  [ -L "$tmp/fc/host_api/seed-disorder" ] || { echo "FAILED: the link to /dev/full went"; failures=$((failures + 1)); }
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi
rm -rf "$tmp/fc"
expect_limited 1 "^make_fuzz_corpus: cannot write $tmp/fc/[a-z_]+/seed-[a-z0-9-]+: File too large\$" \
  "${make_fuzz_corpus[@]}" "$tmp/fc"
no_seeds "under a file-size limit"
# Its seeds are closed one by one but kept only at its end, so they are not committed while some are
# still to make: a stop once every seed is made may fall after the run has kept them (it has ended
# its work, and only its exit is left), and such a run is run again, as one that ends before the
# signal is.
rm -rf "$tmp/fc"
"${make_fuzz_corpus[@]}" "$tmp/fc"
all_seeds=$(seeds_left)
for sig in INT TERM HUP; do
  rm -rf "$tmp/fc"
  interrupt_uncommitted='[ "$(seeds_left)" -lt "$all_seeds" ]' quick_reset="$tmp/fc" \
    interrupt "$sig" "$tmp/fc/zrk_job/seed-packed2" -1 "${make_fuzz_corpus[@]}" "$tmp/fc"
  no_seeds "stopped by SIG$sig"
done

# make_sample_model writes the model beside its path and renames it there once complete: every
# message names the tool, the path and the system's reason, and a failed write or a signal leaves
# neither a partial model nor anything beside it, while a model already at the path stays as it was.
mkdir "$tmp/ms"
"${make_sample_model[@]}" "$tmp/ms/m.res" && cp "$tmp/ms/m.res" "$tmp/good.res" ||
  { echo "FAILED: make_sample_model did not write a model"; failures=$((failures + 1)); }
model_kept() {
  if [ "$(ls -A "$tmp/ms")" != m.res ] || ! cmp -s "$tmp/ms/m.res" "$tmp/good.res"; then
    echo "FAILED: make_sample_model $1 left in its folder: $(ls -A "$tmp/ms"), the model $(cmp -s "$tmp/ms/m.res" "$tmp/good.res" && echo kept || echo changed)"
    failures=$((failures + 1))
  fi
}
expect 1 "^make_sample_model: cannot write $tmp/none/m.res: No such file or directory\$" "${make_sample_model[@]}" "$tmp/none/m.res"
expect 1 "^make_sample_model: cannot write $tmp/dir: Is a directory\$" "${make_sample_model[@]}" "$tmp/dir"
# A full device, through a link (a tool that removed its failed output as root would otherwise
# take /dev/full with it): the device and the link stay.
if [ -w /dev/full ]; then
  ln -s /dev/full "$tmp/full.res"
  expect 1 "^make_sample_model: cannot write $tmp/full.res: No space left on device\$" "${make_sample_model[@]}" "$tmp/full.res"
  [ -L "$tmp/full.res" ] && [ -c /dev/full ] || { echo "FAILED: the link to /dev/full or the device went"; failures=$((failures + 1)); }
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi
expect_limited 1 "^make_sample_model: cannot write $tmp/ms/m.res: File too large\$" "${make_sample_model[@]}" "$tmp/ms/m.res"
model_kept "under a file-size limit"
expect_limited 1 "^make_sample_model: cannot write $tmp/ms/new.res: File too large\$" "${make_sample_model[@]}" "$tmp/ms/new.res"
model_kept "under a file-size limit, writing a new model,"
# SIGINT, SIGTERM and SIGHUP while the new model is made: the run (a few milliseconds) is stopped
# and let run in steps of a fraction of a millisecond until its new file is there beside the old
# one, and the signal reaches it there; a run that ends first is started again.
# True when the run has put a file beside the model in its folder.
new_file_beside_model() {
  local entries
  shopt -s nullglob
  entries=("$tmp/ms"/* "$tmp/ms"/.[!.]*)
  shopt -u nullglob
  [ "${#entries[@]}" -gt 1 ]
}
for sig in INT TERM HUP; do
  want=$((128 + $(kill -l "$sig")))
  # Only the run can add a file to the folder (a signal to the shell's child before it starts the
  # tool would end that child by the script's own exit trap).
  signal_run "$sig" 0.0002 'rm -rf "$tmp/ms" && mkdir "$tmp/ms" && cp "$tmp/good.res" "$tmp/ms/m.res"' \
    new_file_beside_model "${make_sample_model[@]}" "$tmp/ms/m.res"
  if [ "$caught" -eq 0 ] || [ "$got" -ne "$want" ]; then
    echo "FAILED: SIG$sig to make_sample_model while it made its model: exit $got (want $want), caught: $caught in $runs runs"
    sed 's/^/    /' "$tmp/err"
    failures=$((failures + 1))
  fi
  model_kept "stopped by SIG$sig"
done
expect 2 '^usage: qrtestpage' "${qrtestpage[@]}" --mode grey "$tmp/t.prn"

# qrtestpage: the guarantees of the other tools. Its stream is made first and removed after a
# failed write (with the system's reason), a file-size limit, a message it cannot write or a signal.
if [ -w /dev/full ]; then
  expect 1 'qrtestpage: cannot write /dev/full: No space left on device' "${qrtestpage[@]}" /dev/full
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi
expect 1 "qrtestpage: cannot write $tmp/none/t.prn: No such file or directory" "${qrtestpage[@]}" "$tmp/none/t.prn"
expect_limited 1 "qrtestpage: cannot write $tmp/t.prn: File too large" "${qrtestpage[@]}" "$tmp/t.prn"
absent "$tmp/t.prn"
expect_full 1 '^qrtestpage: standard output could not be written: No space left on device$' "${qrtestpage[@]}" "$tmp/t.prn"
absent "$tmp/t.prn"
expect 1 '^qrtestpage: standard output could not be written: Broken pipe$' \
  gone_reader "${qrtestpage[@]}" "$tmp/t.prn"
absent "$tmp/t.prn"
interrupt INT "$tmp/t.prn" -1 "${qrtestpage[@]}" "$tmp/t.prn"
interrupt TERM "$tmp/t.prn" -1 "${qrtestpage[@]}" "$tmp/t.prn"
interrupt HUP "$tmp/t.prn" -1 "${qrtestpage[@]}" "$tmp/t.prn"
expect_out 0 "^qrdecode --start -?[0-9]+ --out page $tmp/t.prn\$" "${qrtestpage[@]}" "$tmp/t.prn"
[ -s "$tmp/t.prn" ] || { echo "FAILED: qrtestpage left no stream"; failures=$((failures + 1)); }
# Its stream states the units its spacings are counted in, so the command it prints needs no
# spacing and draws the test page whole: 900 rasters of 720 dots, nothing placed twice.
read -r -a hint < "$tmp/out"
expect_out 0 '^pictures: rasters 0 to 899, 720 positions wide$' "${qrdecode[@]}" "${hint[@]:1:2}" --out "$tmp/tp" "$tmp/t.prn"
grep -q ' [1-9][0-9]* placed twice' "$tmp/out" && { echo "FAILED: qrtestpage's page decoded with dots placed twice"; failures=$((failures + 1)); }
rm -f "$tmp"/tp-*.png

# qrdecode: the pictures are PNG (PNM with --pnm), and a normal run says nothing on standard error.
expect 0 '^$' "${qrdecode[@]}" --out "$tmp/page" "$tmp/p.prn"
expect 0 '^$' "${qrdecode[@]}" --pnm --out "$tmp/page" "$tmp/p.prn"
expect 0 '^$' "${qrdecode[@]}" --out "$tmp/pl" "$tmp/pl.prn"
expect 0 '^$' "${qrdecode[@]}" --pnm --out "$tmp/pl" "$tmp/pl.prn"
for f in page-c0.png page-c3.png page-composite.png pl-page1.png page-c0.pgm page-composite.ppm pl-page1.ppm; do
  [ -s "$tmp/$f" ] || { echo "FAILED: qrdecode did not write $f"; failures=$((failures + 1)); }
done
# A raster job led by the wake-up preamble (16384 bytes 11 before the packet-mode exit, sent for a
# model that asks for it where the job is not framed by the host) decodes as the job alone does.
{ head -c 16384 /dev/zero | tr '\0' '\021'; cat "$tmp/p.prn"; } > "$tmp/dc1.prn"
expect_out 0 "^$("${qrdecode[@]}" "$tmp/p.prn" | grep '^pictures: ')\$" "${qrdecode[@]}" "$tmp/dc1.prn"
expect_out 0 '^ +0 +16384  DC1 +16384 bytes 11$' "${qrdecode[@]}" "$tmp/dc1.prn"
for f in page-c0.png page-composite.png pl-page1.png; do
  [ "$(head -c 8 "$tmp/$f" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { echo "FAILED: $f is not a PNG file"; failures=$((failures + 1)); }
done
# ESC ( D spaces the nozzle rows in fractions of an inch, and only ESC ( U says how many rasters
# those are: a raster command after ESC ( D with no ESC ( U before it is refused, a spacing given
# or not (its rows were drawn 1 raster apart while the page bounds took 2400 an inch); with the
# units stated, before or after ESC ( D, the rows lie 4 rasters apart.
d_rows='\x1b(D\x04\x00\xb0\x04\x04\x01'           # rows 4/1200 in, dots 1/1200 in apart
u_1200='\x1b(U\x05\x00\x01\x01\x01\xb0\x04'       # units of 1/1200 in
two_rows='\x1bi\x00\x00\x01\x01\x00\x02\x00\x80\x80\x0d' # one dot in each of two rows, then CR
printf "$d_rows$two_rows" > "$tmp/d-alone.prn"
for pitch in "" "--nozzle-pitch 4"; do
  expect 1 "^qrdecode: $tmp/d-alone.prn, page 1: ESC i places rows that ESC \\( D spaces 4/1200 inch apart \\(dots 1/1200\\), but no ESC \\( U has stated the units to count them in at byte 9\$" \
    "${qrdecode[@]}" $pitch --out "$tmp/d-alone" "$tmp/d-alone.prn"
done
absent "$tmp/d-alone-c0.png"
for stream in "$u_1200$d_rows$two_rows" "$d_rows$u_1200$two_rows"; do
  printf "$stream" > "$tmp/d-unit.prn"
  expect_out 0 '^pictures: rasters -600 to -596, 1 positions wide$' "${qrdecode[@]}" --out "$tmp/d-unit" "$tmp/d-unit.prn"
done
rm -f "$tmp"/d-unit-*.png
# A given spacing the stream contradicts is reported, not drawn.
expect 1 "^qrdecode: $tmp/p.prn, page 1: ESC \\( D spaces the nozzle rows 4/1200 inch apart \\(4 units\\); they are decoded 3 apart" \
  "${qrdecode[@]}" --nozzle-pitch 3 --out "$tmp/d" "$tmp/p.prn"
expect 2 '^usage: qrdecode' "${qrdecode[@]}"
expect 2 'qrdecode: --nozzle-pitch must be a whole number from 1, not "4x"' "${qrdecode[@]}" --nozzle-pitch 4x "$tmp/p.prn"

# qrdecode: streams it cannot read or decode. Every failing message names the stream, and the page
# where one was being read or drawn (a byte no command begins with begins a page, as any command
# that is not the job's framing does).
: > "$tmp/empty.prn"
expect 1 "^qrdecode: cannot read $tmp/none.prn: No such file or directory\$" "${qrdecode[@]}" --out "$tmp/d" "$tmp/none.prn"
expect 1 "^qrdecode: cannot read $tmp/dir: Is a directory\$" "${qrdecode[@]}" --out "$tmp/d" "$tmp/dir"
expect 1 "^qrdecode: $tmp/empty.prn is empty\$" "${qrdecode[@]}" --out "$tmp/d" "$tmp/empty.prn"
expect 1 "^qrdecode: $tmp/text.ppm, page 1: unknown byte 6E at byte 0\$" "${qrdecode[@]}" --out "$tmp/d" "$tmp/text.ppm"
absent "$tmp/d-c0.png"

# qrdecode: pictures it cannot write, with the system's reason; a failed run removes every picture
# it made.
expect 1 "^qrdecode: $tmp/p.prn, page 1: cannot write $tmp/none/d-c0.png: No such file or directory\$" \
  "${qrdecode[@]}" --out "$tmp/none/d" "$tmp/p.prn"
mkdir "$tmp/d-composite.png"
expect 1 "^qrdecode: $tmp/p.prn, page 1: cannot write $tmp/d-composite.png: Is a directory\$" "${qrdecode[@]}" --out "$tmp/d" "$tmp/p.prn"
absent "$tmp/d-c0.png"
absent "$tmp/d-c3.png"
expect 1 "^qrdecode: $tmp/p.prn, page 1: cannot write $tmp/big-[a-z0-9]+\\.p[gp]m: File too large\$" \
  bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limit "${qrdecode[@]}" --pnm --out "$tmp/big" "$tmp/p.prn"
absent "$tmp/big-c0.pgm"
if [ "${user[*]}" != none ]; then
  touch "$tmp/locked-c0.png" && chmod 0444 "$tmp/locked-c0.png"
  expect 1 "^qrdecode: $tmp/p.prn, page 1: cannot write $tmp/locked-c0.png: Permission denied\$" \
    "${user[@]}" "${qrdecode[@]}" --out "$tmp/locked" "$tmp/p.prn"
else
  skip "a file without write permission (root, and no user namespace): qrdecode"
fi

# qrdecode: pages are numbered as printed. A job of a printed page, a blank one and a printed one
# gives pictures for pages 1 and 3 and says page 2 has no dots.
{ printf 'P6\n100 120\n255\n'; head -c 36000 /dev/zero | tr '\0' '\377'; } > "$tmp/white.ppm"
"${qrhost[@]}" "${opts[@]}" -O "$tmp/three.prn" "$res" "$tmp/small.ppm" "$tmp/white.ppm" "$tmp/small.ppm" 2> /dev/null ||
  { echo "FAILED: qrhost did not print the three-page job"; failures=$((failures + 1)); }
expect_out 0 '^page 2: no dots$' "${qrdecode[@]}" --out "$tmp/three" "$tmp/three.prn"
for f in three-page1-c0.png three-page1-composite.png three-page3-c0.png three-page3-composite.png; do
  [ -s "$tmp/$f" ] || { echo "FAILED: qrdecode did not write $f"; failures=$((failures + 1)); }
done
absent "$tmp/three-page2-c0.png"
absent "$tmp/three-page2-composite.png"
cmp -s "$tmp/three-page1-c0.png" "$tmp/three-page3-c0.png" ||
  { echo "FAILED: pages 1 and 3 of one picture differ"; failures=$((failures + 1)); }
# So does a stream of one blank page, which has no pictures: the host's white page (no raster
# command) and a page whose one raster command places no dot.
"${qrhost[@]}" "${opts[@]}" -O "$tmp/white.prn" "$res" "$tmp/white.ppm" 2> /dev/null ||
  { echo "FAILED: qrhost did not print the white page"; failures=$((failures + 1)); }
printf '\x1bi\x00\x00\x01\x01\x00\x01\x00\x00\x0d\x0c' > "$tmp/no-dot.prn"
for blank in white no-dot; do
  expect_out 0 '^page 1: no dots$' "${qrdecode[@]}" --out "$tmp/$blank" "$tmp/$blank.prn"
  for f in "$tmp/$blank"-*; do absent "$f"; done
done
# A stream in which a second page began names its pictures and its report by page, whether or not
# that page could be read: a fault at page 2's first command (cut inside it, or a command the
# decoder does not know) or inside its first raster command fails the run and keeps page 1's
# pictures as page1-*, as a fault on page 3 does, and page 2 keeps its number in the report ("page
# 2: no dots"). A job of one page whose framing after the page (the remote-mode block) is cut short
# keeps one page's names and begins no page 2.
"${qrhost[@]}" "${opts[@]}" -O "$tmp/two.prn" "$res" "$tmp/small.ppm" "$tmp/small.ppm" 2> /dev/null &&
  "${qrhost[@]}" "${opts[@]}" -O "$tmp/one.prn" "$res" "$tmp/small.ppm" 2> /dev/null ||
  { echo "FAILED: qrhost did not print the jobs of one and two pages"; failures=$((failures + 1)); }
# (The offsets of page 1's form feed and of page 2's first raster command, from the report.)
ff=$("${qrdecode[@]}" "$tmp/two.prn" | awk '$3 == "FF" { print $1; exit }')
esc_i=$("${qrdecode[@]}" "$tmp/two.prn" | awk -v ff="$ff" '$1 > ff && $3 == "ESC" && $4 == "i" { print $1; exit }')
ff_one=$("${qrdecode[@]}" "$tmp/one.prn" | awk '$3 == "FF" { print $1; exit }')
head -c $((ff + 4)) "$tmp/two.prn" > "$tmp/f-cut-first.prn"
cp "$tmp/two.prn" "$tmp/f-unknown-first.prn"
printf Z | dd of="$tmp/f-unknown-first.prn" bs=1 seek=$((ff + 2)) conv=notrunc status=none
head -c $((esc_i + 20)) "$tmp/two.prn" > "$tmp/f-cut-raster.prn"
head -c $((ff_one + 10)) "$tmp/one.prn" > "$tmp/f-cut-framing.prn"
partial=' \(--partial decodes what it holds\)$'
# The message names page 2 where that page began, and no page in the framing after page 1.
for job in "cut-first page truncated: short ESC \\( command at byte $((ff + 1))$partial" \
  "unknown-first page unknown command ESC 5A at byte $((ff + 1))\$" \
  "cut-raster page truncated: ESC i .* at byte $esc_i$partial" \
  "cut-framing one truncated: ESC \\( R parameters past the end at byte $((ff_one + 3))$partial"; do
  read -r name kind message <<< "$job"
  rm -f "$tmp/f-$name"-*
  where=$([ "$kind" = page ] && echo ", page 2")
  expect 1 "^qrdecode: $tmp/f-$name.prn$where: $message" "${qrdecode[@]}" --out "$tmp/f-$name" "$tmp/f-$name.prn"
  if [ "$kind" = page ]; then
    named=(page1-c0 page1-c3 page1-composite) absent_names=(c0 composite page2-c0) label='page 1 '
  else
    named=(c0 c3 composite) absent_names=(page1-c0 page1-composite) label=''
  fi
  for f in "${named[@]}"; do
    [ -s "$tmp/f-$name-$f.png" ] || { echo "FAILED: qrdecode did not write f-$name-$f.png"; failures=$((failures + 1)); }
  done
  for f in "${absent_names[@]}"; do absent "$tmp/f-$name-$f.png"; done
  grep -q "^${label}colour 0: " "$tmp/out" ||
    { echo "FAILED: qrdecode's report of f-$name.prn does not count '${label}colour 0'"; failures=$((failures + 1)); }
  if [ "$kind" = page ]; then
    grep -q '^page 2: no dots$' "$tmp/out" ||
      { echo "FAILED: qrdecode's report of f-$name.prn does not say 'page 2: no dots'"; failures=$((failures + 1)); }
  elif grep -q '^page 2' "$tmp/out"; then
    echo "FAILED: qrdecode's report of f-$name.prn names a page 2"
    failures=$((failures + 1))
  fi
done
# So does a page-language page cut short inside its first image's data: page 2 of four pages of one
# object each is made (its make command was read) and holds no object, so it has no picture and the
# report says it has no dots (not a page of 0 x 0).
"${run[@]}" "$build/tests/hostile_streams" pages4 "$tmp/pl4.prn" || { echo "FAILED: hostile_streams pages4"; failures=$((failures + 1)); }
dsnd2=$("${qrdecode[@]}" "$tmp/pl4.prn" | awk '$3 == "dsnd" { if (++n == 3) { print $1; exit } }')
head -c $((dsnd2 + 40)) "$tmp/pl4.prn" > "$tmp/pl-cut2.prn"
rm -f "$tmp/pl-cut2"-*
expect 1 "^qrdecode: $tmp/pl-cut2.prn, page 2: truncated: dsnd data past the end at byte $dsnd2$partial" \
  "${qrdecode[@]}" --out "$tmp/pl-cut2" "$tmp/pl-cut2.prn"
grep -q '^page 1: 9000 x 9000, 3 channels, 1 objects$' "$tmp/out" && grep -q '^page 2: no dots$' "$tmp/out" &&
  ! grep -q '^page 2: .* x ' "$tmp/out" ||
  { echo "FAILED: qrdecode's report of pl-cut2.prn:"; sed 's/^/    /' "$tmp/out" | grep '^    page'; failures=$((failures + 1)); }
[ -s "$tmp/pl-cut2-page1.png" ] || { echo "FAILED: qrdecode did not write pl-cut2-page1.png"; failures=$((failures + 1)); }
absent "$tmp/pl-cut2-page2.png"
# Cut right after page 1's end, in the page language: no page is open and none began, so the
# message names none and the report speaks of page 1 only.
endp1=$("${qrdecode[@]}" "$tmp/pl4.prn" | awk '$3 == "endp" { print $1 + $2; exit }')
head -c "$endp1" "$tmp/pl4.prn" > "$tmp/pl-end1.prn"
expect 1 "^qrdecode: $tmp/pl-end1.prn: truncated: stream ends in the page language at byte $endp1$partial" \
  "${qrdecode[@]}" "$tmp/pl-end1.prn"
grep -q '^page 1: 9000 x 9000, 3 channels, 1 objects$' "$tmp/out" && ! grep -q '^page 2' "$tmp/out" ||
  { echo "FAILED: qrdecode's report of pl-end1.prn:"; sed 's/^/    /' "$tmp/out" | grep '^    page'; failures=$((failures + 1)); }


# qrdecode: standard input, from a file or a pipe, gives what the file gives; --out DIR/ writes
# into the folder (which must exist).
mkdir "$tmp/into"
expect 0 '^$' "${qrdecode[@]}" --out "$tmp/into/" "$tmp/p.prn"
for f in c0.png c3.png composite.png; do
  cmp -s "$tmp/page-$f" "$tmp/into/$f" || { echo "FAILED: --out DIR/ did not write $f into it"; failures=$((failures + 1)); }
done
mkdir "$tmp/folder"
expect 0 '^$' "${qrdecode[@]}" --pnm --out "$tmp/folder" "$tmp/pl.prn"
[ -s "$tmp/folder/page1.ppm" ] || { echo "FAILED: --out FOLDER did not write page1.ppm into it"; failures=$((failures + 1)); }
expect 0 '^$' "${qrdecode[@]}" --out "$tmp/stdin" - < "$tmp/p.prn"
cmp -s "$tmp/page-composite.png" "$tmp/stdin-composite.png" ||
  { echo "FAILED: qrdecode - read another page"; failures=$((failures + 1)); }
expect 0 '^$' bash -c 'cat "$1" | "${@:2}"' pipe "$tmp/pl.prn" "${qrdecode[@]}" --out "$tmp/pipe" -
cmp -s "$tmp/pl-page1.png" "$tmp/pipe-page1.png" ||
  { echo "FAILED: qrdecode - from a pipe read another page"; failures=$((failures + 1)); }
expect 1 'standard input is empty' "${qrdecode[@]}" - < /dev/null
expect 1 "cannot write $tmp/nodir/c0.png: No such file or directory" "${qrdecode[@]}" --out "$tmp/nodir/" "$tmp/p.prn"

# qrdecode: a job's stream cut short (as an interrupted host leaves it) is truncated, not decoded
# quietly: inside a command, inside a page, or after the page without the job's trailer. Its
# pictures show what it holds; --partial accepts it with a warning.
# The last form feed, then the trailer: a reset and a remote block (ESC ( R) with LD and JE.
ff=$(grep -a -b -o $'\x0c\x1b@\x1b(R' "$tmp/three.prn" | tail -n 1 | cut -d: -f1)
head -c $((ff + 1)) "$tmp/three.prn" > "$tmp/noend.prn"
expect 1 "^qrdecode: $tmp/noend.prn: truncated: the stream ends without its job trailer \\(--partial" "${qrdecode[@]}" "$tmp/noend.prn"
head -c $((ff + 1 - 200)) "$tmp/three.prn" > "$tmp/cut.prn"
expect 1 "^qrdecode: $tmp/cut.prn, page 3: truncated: .*(past the end|past the data|ends early|inside page 3)" \
  "${qrdecode[@]}" --out "$tmp/cut" "$tmp/cut.prn"
[ -s "$tmp/cut-page1-c0.png" ] || { echo "FAILED: the truncated stream's first page was not drawn"; failures=$((failures + 1)); }
head -c 2000 "$tmp/three.prn" > "$tmp/start.prn"
expect 1 "^qrdecode: $tmp/start.prn, page 1: truncated: .*(past the end|past the data|ends early|inside page 1)" \
  "${qrdecode[@]}" "$tmp/start.prn"
expect 0 "^qrdecode: warning: $tmp/cut.prn, page 3: truncated: " "${qrdecode[@]}" --partial --out "$tmp/cut" "$tmp/cut.prn"
expect 0 '^$' "${qrdecode[@]}" "$tmp/three.prn"

# qrdecode: a report it cannot write fails the run and takes the pictures with it.
if [ -w /dev/full ]; then
  expect 1 "^qrdecode: $tmp/p.prn: cannot write the report: No space left on device\$" bash -c '"$@" > /dev/full' full "${qrdecode[@]}" --out "$tmp/full" "$tmp/p.prn"
  absent "$tmp/full-c0.png"
  absent "$tmp/full-composite.png"
else
  skip "a full device (no writable /dev/full) at line $LINENO"
fi

# qrdecode: SIGINT or SIGTERM while it writes its pictures removes those it made and ends it as
# the signal does. A FIFO in the second picture's place holds it there, after the first is made.
# (env --default-signal undoes the SIGINT a background job of a script starts with ignored.)
if env --default-signal=INT true 2> /dev/null; then
  for sig in INT TERM; do
    rm -f "$tmp/sig-"*
    mkfifo "$tmp/sig-c1.png"
    env --default-signal=INT "${qrdecode[@]}" --out "$tmp/sig" "$tmp/p.prn" > /dev/null 2>&1 &
    pid=$! child=$!
    wait_until "$pid" '[ -e "$tmp/sig-c0.png" ]' ||
      { echo "FAILED: SIG$sig: qrdecode never began its pictures"; failures=$((failures + 1)); }
    kill -s "$sig" "$pid" 2> /dev/null
    wait "$pid"
    got=$? child=
    want=$((128 + $(kill -l "$sig")))
    [ "$got" -eq "$want" ] || { echo "FAILED: SIG$sig: qrdecode ended with $got, not $want"; failures=$((failures + 1)); }
    absent "$tmp/sig-c0.png"
    absent "$tmp/sig-composite.png"
  done
else
  skip "qrdecode stopped by a signal (env has no --default-signal)"
fi

# qrdecode: a file-size limit (with SIGXFSZ ignored or at the default action a shell leaves it at)
# and a reader that stops before the report is written are failed writes as a full device is:
# exit 1, the system's reason, and every picture of the run removed.
expect_limited 1 "^qrdecode: $tmp/a.prn, page 1: cannot write $tmp/lim-[a-z0-9]+\\.png: File too large\$" \
  "${qrdecode[@]}" --out "$tmp/lim" "$tmp/a.prn"
expect_limited 1 "^qrdecode: $tmp/a.prn, page 1: cannot write $tmp/lim-[a-z0-9]+\\.p[gp]m: File too large\$" \
  "${qrdecode[@]}" --pnm --out "$tmp/lim" "$tmp/a.prn"
expect 1 "^qrdecode: $tmp/a.prn: cannot write the report: Broken pipe\$" \
  gone_reader "${qrdecode[@]}" --out "$tmp/lim" "$tmp/a.prn"
for f in "$tmp"/lim-*; do absent "$f"; done
# The tools share the rule: the host's stream to a reader that stops early fails as well.
expect 1 '^qrhost: standard output could not be written: Broken pipe$' \
  gone_reader "${qrhost[@]}" "${opts[@]}" "$res" "$tmp/page.ppm"
# --help is asked for: usage and options on standard output, exit 0.
expect_out 0 '^usage: qrdecode' "${qrdecode[@]}" --help
expect 0 '^$' "${qrdecode[@]}" --help
expect_full 1 '^qrdecode: standard output could not be written: No space left on device$' "${qrdecode[@]}" --help
# An image object that no page image could hold is refused at its first data, before its data's
# sizes are believed (the stream of the fuzz target's regression input, without its selector byte).
tail -c +2 "$(dirname "$0")/../fuzz/corpus/stream_decoders/regress-object-wider-than-a-page" > "$tmp/wide.prn"
expect 1 "^qrdecode: $tmp/wide.prn, page 1: image object at byte 65 \\(0, 0, 687865862 x 2\\) wider than the printer's widest page: 36 in, 43200 pixels at 1200 an inch at byte 119$" \
  "${qrdecode[@]}" --out "$tmp/wide" "$tmp/wide.prn"

# qrdecode holds only the rows the head can still reach: 4000 rasters of 207,360 dot positions (a
# dot at the right end of each, ten rasters a pass; the widest page, 36 in, at the 5760 an inch
# ESC ( U states, the finest unit it takes) take 198 MiB held whole, and are decoded within 70 MB
# of address space (about 8 MB resident). A sanitizer build cannot start under such a limit: there
# the row is left out, and CI runs it on a build without sanitizers.
{
  printf '\x1b\x28\x76\x04\x00\x0a\x00\x00\x00\x1b\x69\x00\x01\x02\x80\xca\x0a\x00'
  for _ in $(seq 10); do
    for _ in $(seq 404); do printf '\x81\x00'; done
    printf '\x82\x00\x00\x03'
  done
  printf '\x0d'
} > "$tmp/pass.bin"
{
  printf '\x1b\x28\x55\x05\x00\x01\x01\x01\x80\x16'
  for _ in $(seq 400); do cat "$tmp/pass.bin"; done
} > "$tmp/tall.prn"
# lim COMMAND...: the command under a limit of 70 MB of address space, where the build can start
# under one (not a sanitizer build); empty elsewhere.
lim=()
if [[ "$(bash -c 'ulimit -v 70000; exec "$@"' limit "${qrdecode[@]}" - 2>&1 < /dev/null)" == *"standard input is empty"* ]]; then
  lim=(bash -c 'ulimit -v 70000; exec "$@"' limit)
fi
if [ ${#lim[@]} -gt 0 ]; then
  expect_out 0 '^colour 0: 4000 dots, 0 placed twice$' "${lim[@]}" "${qrdecode[@]}" "$tmp/tall.prn"
  expect_out 0 '^pictures: rasters -590 to 3409, 207360 positions wide$' "${lim[@]}" "${qrdecode[@]}" "$tmp/tall.prn"
  # The same page as the second job of a stream whose first is a page-language job (a host that
  # changes the back end between jobs) is read as a raster page, within the same memory, and
  # counted as the second sheet: a reader that took the whole stream for the page language's held
  # it whole and never reported it.
  "${run[@]}" "$build/tests/hostile_streams" pl-sparse "$tmp/pl-first.prn" ||
    { echo "FAILED: hostile_streams pl-sparse"; failures=$((failures + 1)); }
  { cat "$tmp/pl-first.prn" "$tmp/tall.prn"; printf '\x0c\x1b@\x1b(R\x08\x00\x00REMOTE1LD\x00\x00\x1b\x00\x00\x00'; } > "$tmp/mixed-tall.prn"
  expect_out 0 '^page 2 colour 0: 4000 dots, 0 placed twice$' "${lim[@]}" "${qrdecode[@]}" "$tmp/mixed-tall.prn"
  grep -q '^page 1: 400 x 3000, 3 channels, 1 objects$' "$tmp/out" ||
    { echo "FAILED: qrdecode's report of mixed-tall.prn has no page 1"; failures=$((failures + 1)); }
  expect 0 '^$' "${lim[@]}" "${qrdecode[@]}" --out "$tmp/mixed-tall" "$tmp/mixed-tall.prn"
  [ -s "$tmp/mixed-tall-page1.png" ] && [ -s "$tmp/mixed-tall-page2-c0.png" ] ||
    { echo "FAILED: qrdecode did not draw both pages of mixed-tall.prn"; failures=$((failures + 1)); }
  rm -f "$tmp"/mixed-tall*
else
  skip "qrdecode's head reach within 70 MB (the build cannot start under a limit of address space)"
fi

# qrdecode on small streams that ask much of it (tests/tools/hostile_streams.cpp writes them): a
# page-language A1 page at 600 an inch with one small object is decoded; twelve pages of 9,000 x
# 9,000 are decoded one at a time; a dot at horizontal position 1,048,575 (437 in at 2400 an inch)
# is refused at once, naming the bound. Where the build can start under a limit of address space
# (not a sanitizer build), each runs within 70 MB, and so do a mebibyte of form feeds, two of
# carriage returns and one run-length command of 39 MB of dots (the head's reach of 1,800 rasters of
# 36 in is held, its decoded data is not), which took 2.8 GB, 266 MB, 333 MB and 80 MB when the
# pages, the report and the decoded command were held whole.
hostile=("${run[@]}" "$build/tests/hostile_streams")
for n in a1 pages12 wide feeds returns dense; do
  "${hostile[@]}" "$n" "$tmp/h-$n.prn" || { echo "FAILED: hostile_streams $n"; failures=$((failures + 1)); }
done
expect_out 0 '^page 1: 14040 x 19860, 3 channels, 1 objects$' "${lim[@]}" "${qrdecode[@]}" "$tmp/h-a1.prn"
expect_out 0 '^page 12: 9000 x 9000, 3 channels, 1 objects$' "${lim[@]}" "${qrdecode[@]}" "$tmp/h-pages12.prn"
expect 1 "^qrdecode: $tmp/h-wide.prn, page 1: ESC i places a dot at position 1048575, beyond the printer's widest page: 36 in, 86400 positions at 2400 an inch \\(no ESC \\( U states the units\\) at byte 28$" \
  "${lim[@]}" "${qrdecode[@]}" --out "$tmp/h-wide" "$tmp/h-wide.prn"
if [ ${#lim[@]} -gt 0 ]; then # under a sanitizer these take a minute
  expect_out 0 '^page 1048576: no dots$' "${lim[@]}" "${qrdecode[@]}" "$tmp/h-feeds.prn"
  expect_out 0 '^colour 0: 1 dots, 0 placed twice$' "${lim[@]}" "${qrdecode[@]}" "$tmp/h-returns.prn"
  expect_out 0 '^colour 0: 155520000 dots, 0 placed twice$' "${lim[@]}" "${qrdecode[@]}" "$tmp/h-dense.prn"
  # The A1 page's picture is drawn within the limit too.
  expect 0 '^$' "${lim[@]}" "${qrdecode[@]}" --pnm --out "$tmp/h-a1" "$tmp/h-a1.prn"
  [ "$(head -n 2 "$tmp/h-a1-page1.ppm")" = $'P6\n14040 19860' ] || { echo "FAILED: the A1 page's picture"; failures=$((failures + 1)); }
else
  skip "qrdecode's small hostile streams within 70 MB (the build cannot start under a limit of address space)"
fi

# The pictures of a page may hold no more pixels than --max-pixels: by default every named paper
# size at every mode of the sample model (its largest, A0+, at 1200 x 1200 in eight inks and the
# composite), and no bound holds for a run of many pages. A row without dots is white paper and a
# run of such rows costs next to nothing in a PNG, so a stream under 1 KB whose dots lie far apart
# ends within seconds: a dot at the widest page's last position and one 20,000 rasters below it
# (86,400 x 20,001, which took 37 s drawn pixel by pixel), or two dots 659 nozzle rows of 255
# rasters apart in one raster command (86,400 x 168,046) are drawn. Beyond the bound a page is
# refused before any picture is drawn, naming the bound: the same dots 1,700,000 rasters apart
# (about 80 minutes drawn pixel by pixel); rows narrower than 2048 count as 2048, so twenty colours
# of one position by a million rasters are refused too. PNM files hold every pixel, so there the
# default is a 12 x 18 in page at 1200 an inch in four inks. Units finer than the printer's finest
# (1/5760 in: ESC ( U of base 65,535, a page at make's D 65,535) are refused, where a few bytes
# made a page of weeks. Where the build can start under a limit of address space, the drawn ones
# run within 70 MB. (`timeout` only stops a run that hangs.)
for n in tall longest pitch fine pl-fine a0plus narrow; do
  "${hostile[@]}" "$n" "$tmp/h-$n.prn" || { echo "FAILED: hostile_streams $n"; failures=$((failures + 1)); }
done
# png_size FILE: the width and height a PNG's header gives.
png_size() { od -An -tu1 -j16 -N8 "$1" 2> /dev/null | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
expect_out 0 '^pictures: rasters -600 to 19400, 86400 positions wide$' timeout 120 "${lim[@]}" "${qrdecode[@]}" --out "$tmp/h-tall" "$tmp/h-tall.prn"
[ "$(png_size "$tmp/h-tall-c0.png")" = "86400 20001" ] && [ "$(png_size "$tmp/h-tall-composite.png")" = "86400 20001" ] ||
  { echo "FAILED: the tall stream's pictures are $(png_size "$tmp/h-tall-c0.png") and $(png_size "$tmp/h-tall-composite.png")"; failures=$((failures + 1)); }
expect_out 0 '^pictures: rasters -600 to 167445, 86400 positions wide$' timeout 120 "${lim[@]}" "${qrdecode[@]}" --out "$tmp/h-pitch" "$tmp/h-pitch.prn"
[ "$(png_size "$tmp/h-pitch-composite.png")" = "86400 168046" ] ||
  { echo "FAILED: the pitch stream's picture is $(png_size "$tmp/h-pitch-composite.png")"; failures=$((failures + 1)); }
rm -f "$tmp"/h-tall-*.png "$tmp"/h-pitch-*.png
page_bound="the pictures of a page may hold \\(--max-pixels N raises the bound\\)\$"
expect 1 "^qrdecode: $tmp/h-longest.prn, page 1: the pictures of the page hold 293760172800 pixels, more than the 32000000000 $page_bound" \
  timeout 120 "${qrdecode[@]}" --out "$tmp/h-longest" "$tmp/h-longest.prn"
expect 1 "^qrdecode: $tmp/h-narrow.prn, page 1: the pictures of the page hold 43008043008 pixels \\(a row counted as 2048 pixels wide\\), more than the 32000000000 $page_bound" \
  timeout 120 "${qrdecode[@]}" --out "$tmp/h-narrow" "$tmp/h-narrow.prn"
expect 1 "^qrdecode: $tmp/h-tall.prn, page 1: the pictures of the page hold 3456172800 pixels, more than the 2000000000 $page_bound" \
  timeout 120 "${qrdecode[@]}" --pnm --out "$tmp/h-tall" "$tmp/h-tall.prn"
for n in longest narrow tall; do
  absent "$tmp/h-$n-c0.png"
  absent "$tmp/h-$n-c0.pgm"
  absent "$tmp/h-$n-composite.png"
done
expect 1 "^qrdecode: $tmp/h-fine.prn, page 1: ESC \\( U states a page unit of 1/65535 inch, finer than the printer's finest, 1/5760 inch at byte 0\$" \
  "${qrdecode[@]}" --out "$tmp/h-fine" "$tmp/h-fine.prn"
expect 1 "^qrdecode: $tmp/h-pl-fine.prn, page 1: make at byte 8 states 65535 units an inch, finer than the printer's finest, 5760 an inch at byte 8\$" \
  "${qrdecode[@]}" --out "$tmp/h-pl-fine" "$tmp/h-pl-fine.prn"
absent "$tmp/h-fine-c0.png"
absent "$tmp/h-pl-fine-page1.png"
# Two pages of the largest named size at the finest mode in eight inks (the extent of their dots is
# that of a printed page: a dot of each ink in two corners) are drawn by default, each page's nine
# pictures 43,200 x 60,760.
expect 0 '^$' timeout 120 "${lim[@]}" "${qrdecode[@]}" --out "$tmp/h-a0" "$tmp/h-a0plus.prn"
for page in 1 2; do
  for c in c0 c1 c2 c3 c4 c5 c7 c11 composite; do
    [ "$(png_size "$tmp/h-a0-page$page-$c.png")" = "43200 60760" ] ||
      { echo "FAILED: the A0+ page $page's $c picture is $(png_size "$tmp/h-a0-page$page-$c.png")"; failures=$((failures + 1)); }
  done
done
rm -f "$tmp"/h-a0-*.png
# The bound is the page's: the A1 page's 279 million pixels fit the default but not a bound of 200
# million; twelve pages of 81 million are drawn one after another as one is. --help names the
# defaults.
expect_out 0 'default' "${qrdecode[@]}" --help
grep -q '32000000000' "$tmp/out" && grep -q '2000000000 with --pnm' "$tmp/out" ||
  { echo "FAILED: qrdecode --help does not name the default bounds"; failures=$((failures + 1)); }
expect 1 "^qrdecode: $tmp/h-a1.prn, page 1: the pictures of the page hold 278834400 pixels, more than the 200000000 $page_bound" \
  "${qrdecode[@]}" --max-pixels 200000000 --out "$tmp/h-a1b" "$tmp/h-a1.prn"
absent "$tmp/h-a1b-page1.png"
expect 0 '^$' timeout 120 "${lim[@]}" "${qrdecode[@]}" --out "$tmp/h-p12" "$tmp/h-pages12.prn"
[ "$(png_size "$tmp/h-p12-page12.png")" = "9000 9000" ] || { echo "FAILED: the twelfth page's picture"; failures=$((failures + 1)); }
rm -f "$tmp"/h-p12-*.png
expect 2 '^qrdecode: --max-pixels must be a whole number from 1, not "0"$' "${qrdecode[@]}" --max-pixels 0 "$tmp/h-a1.prn"

# What users print decodes by default: four A4 colour pages at 600 x 600, an A2 black page on the
# CAD medium at 600 x 1200 and a 12 x 18 in page in four inks at 1200 x 1200, each printed by qrhost
# from a white page with a cyan, a magenta, a yellow and a black row at its top and its bottom, so
# that every colour's picture spans the page as a printed chart's does (under a bound of 500,000,000
# pixels for the whole run the first failed at its fourth page, the others at once).
# edged_page WIDTH HEIGHT FILE
edged_page() {
  local w=$1 h=$2 f=$3
  edge() { for rgb in '\x00\xff\xff' '\xff\x00\xff' '\xff\xff\x00' '\x00\x00\x00'; do printf "$rgb%.0s" $(seq "$w"); done; }
  {
    printf 'P6\n%d %d\n255\n' "$w" "$h"
    edge
    head -c $((w * (h - 8) * 3)) /dev/zero | tr '\0' '\377'
    edge
  } > "$f"
}
for job in "a4 4 A4_Sheet PlainPaper_Std_Speed Color 4820x6876 c0 c1 c2 c3" \
  "a2 1 A2_Sheet PlainPaper_CAD_Quality Black 9782x27784 c0" \
  "p1218 1 custom.12x18in PlainPaper_Std_Max Color 14120x21320 c0 c1 c2 c3"; do
  read -r name pages size medium colour extent planes <<< "$job"
  uopts=(-o MediaType="$medium" -o Color="$colour" -o PageSize="$size")
  read -r uw uh < <("${qrhost[@]}" --page-size "${uopts[@]}" "$res")
  edged_page "$uw" "$uh" "$tmp/u-$name.ppm"
  "${qrhost[@]}" "${uopts[@]}" -O "$tmp/u-$name.prn" "$res" $(for ((k = 0; k < pages; ++k)); do echo "$tmp/u-$name.ppm"; done) 2> /dev/null ||
    { echo "FAILED: qrhost did not print the $name job"; failures=$((failures + 1)); }
  rm -f "$tmp/u-$name.ppm"
  expect 0 '^$' timeout 300 "${qrdecode[@]}" --out "$tmp/u-$name" "$tmp/u-$name.prn"
  [ "$pages" -gt 1 ] && several=(page1- page2- page3- page4-) || several=("")
  for page in "${several[@]}"; do
    for c in $planes composite; do
      [ "$(png_size "$tmp/u-$name-$page$c.png")" = "${extent/x/ }" ] ||
        { echo "FAILED: the $name job's $page$c picture is $(png_size "$tmp/u-$name-$page$c.png"), not $extent"; failures=$((failures + 1)); }
    done
  done
  rm -f "$tmp/u-$name"*
done

# qrdecode: a stream file that another process cuts short while it is read ends the run with a
# message, and the pictures made so far are removed. A FIFO in the second picture's place holds
# the run there, once the first is made, while the file is cut.
rm -f "$tmp/cut-"*
cp "$tmp/p.prn" "$tmp/shrinking.prn"
mkfifo "$tmp/cut-c1.png"
"${qrdecode[@]}" --out "$tmp/cut" "$tmp/shrinking.prn" > /dev/null 2> "$tmp/cut.err" &
pid=$! child=$!
if wait_until "$pid" '[ -e "$tmp/cut-c0.png" ]'; then
  truncate -s 4096 "$tmp/shrinking.prn"
  cat "$tmp/cut-c1.png" > /dev/null
else
  echo "FAILED: qrdecode never began its pictures of the stream to be cut"
  failures=$((failures + 1))
fi
wait "$pid"
got=$? child=
[ "$got" -eq 1 ] || { echo "FAILED: qrdecode on a stream cut short while read ended with $got"; failures=$((failures + 1)); }
grep -Eq "^qrdecode: $tmp/shrinking.prn, page 1: the file changed while it was read \\(it was cut short\\)\$" "$tmp/cut.err" ||
  { echo "FAILED: qrdecode did not say the stream changed:"; sed 's/^/    /' "$tmp/cut.err"; failures=$((failures + 1)); }
absent "$tmp/cut-c0.png"
absent "$tmp/cut-composite.png"

if [ ${#skipped[@]} -gt 0 ]; then
  echo "${#skipped[@]} rows left out on this build or machine:"
  printf '  %s\n' "${skipped[@]}"
  if [ "${QR_TOOL_FAILURES_EVERY_ROW:-0}" = 1 ]; then
    echo "FAILED: QR_TOOL_FAILURES_EVERY_ROW=1 wants every row run"
    failures=$((failures + 1))
  fi
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all tool failure cases passed"
