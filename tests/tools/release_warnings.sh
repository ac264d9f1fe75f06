#!/usr/bin/env bash
# The tools' own sources that scripts/run-sample builds (the host, the chart and decoder tools, the
# sample model's writer and the pieces they share) compile without a warning at the Release flags
# it builds them with: a newcomer's first run prints only the build's progress. Some warnings come
# only from the optimiser (GCC 12's -Wrestrict on an inlined chain of string additions), so each
# file is compiled at -O3, not only checked.
# Usage: release_warnings.sh CXX SOURCE-DIR
set -uo pipefail
cxx=$1 src=$2
flags=(-std=c++20 -O3 -DNDEBUG -fPIE -fvisibility=hidden -fvisibility-inlines-hidden -Wall -Wextra
  -Wno-unused-parameter -Werror -I"$src/tools" -I"$src" -I"$src/include" -I"$src/tests")
failures=0
for f in qrhost qrhost_input remove_partial_output picture_file qrchart qrdecode make_sample_model; do
  if ! "$cxx" "${flags[@]}" -c "$src/tools/$f.cpp" -o /dev/null 2> "${TMPDIR:-/tmp}/release_warnings.$$"; then
    echo "FAILED: tools/$f.cpp at the Release flags:"
    sed 's/^/    /' "${TMPDIR:-/tmp}/release_warnings.$$" | head -40
    failures=$((failures + 1))
  fi
done
rm -f "${TMPDIR:-/tmp}/release_warnings.$$"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "the tools compile without a warning at the Release flags"
