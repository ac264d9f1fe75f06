// The conventions every seeded random test of whole jobs shares (seed and job count from the
// environment, the per-job dimension lines scripts/random-jobs sums, the name of a job the sanitizer
// stops), built into this program for the random model jobs.
#include "random/random_jobs.cpp"
