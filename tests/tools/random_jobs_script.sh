#!/usr/bin/env bash
# scripts/random-jobs tells the jobs that failed from those it only shows: with QR_RANDOM_RASTERS=1
# every job's "seed N: ..." line is printed as it is drawn, and only a job gtest reports as failed
# ("Failed", then the job's line and what failed) fails the run and is named. The generators are
# stood in for by a program that prints as tests_random does, its failing seeds given by the row.
# Usage: random_jobs_script.sh
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/random-jobs
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The stand-in: a job line when QR_RANDOM_RASTERS=1 asks for it, a dimension line, gtest's failure
# message for a seed in FAIL_SEEDS.
cat > "$tmp/generator" <<'PROGRAM'
#!/usr/bin/env bash
failed=0
for ((seed = QR_RANDOM_SEED; seed < QR_RANDOM_SEED + QR_RANDOM_JOBS; ++seed)); do
  [ "${QR_RANDOM_RASTERS:-0}" = 1 ] && printf 'seed %d: raster colour 600 x 600, sheet\nraster 12: row 3\n' "$seed"
  printf 'job-dimensions\tback end=raster\n'
  if [[ " ${FAIL_SEEDS:-} " == *" $seed "* ]]; then
    printf 'engine_jobs_test.cpp:2663: Failure\nFailed\nseed %d: raster colour 600 x 600, sheet\n    raster 12 lost\n' "$seed"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo '[  PASSED  ] 1 test.' || echo '[  FAILED  ] 1 test.'
exit "$failed"
PROGRAM
chmod +x "$tmp/generator"

failures=0
# row RASTERS FAIL_SEEDS WANTED_STATUS WANTED_SEEDS: four jobs from seed 100.
row() {
  local rasters=$1 fail=$2 want_status=$3 want_seeds=$4 status named
  QR_RANDOM_RASTERS=$rasters FAIL_SEEDS=$fail QR_RANDOM_PROGRAM="$tmp/generator" QR_RANDOM_MODEL_PROGRAM=none \
    QR_RANDOM_LOGS="$tmp/logs" bash "$script" 4 100 > "$tmp/out" 2>&1
  status=$?
  named=$(sed -n 's/^seed \([0-9]*\):.*/\1/p' "$tmp/out" | sort -n | tr '\n' ' ' | sed 's/ $//')
  if [ "$status" -ne "$want_status" ] || [ "$named" != "$want_seeds" ] ||
    ! grep -q '^jobs finished: 4$' "$tmp/out" ||
    { [ -n "$want_seeds" ] && ! grep -q '^    raster 12 lost$' "$tmp/out"; }; then
    echo "FAILED: QR_RANDOM_RASTERS=$rasters, failing seeds '$fail': exit $status (want $want_status), seeds named '$named' (want '$want_seeds'):"
    sed 's/^/    /' "$tmp/out"
    failures=$((failures + 1))
  fi
}
row 0 "" 0 ""
row 1 "" 0 ""
row 0 "102" 1 "102"
row 1 "102" 1 "102"
row 1 "100 103" 1 "100 103"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all random-jobs rows passed"
