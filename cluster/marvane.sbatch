#!/bin/bash
# One shard of a marvane-cli run, as one task of a Slurm job array:
#
#   sbatch --array=1-N [--cpus-per-task=C] cluster/marvane.sbatch [marvane-cli options] INPUT_SPEC OUTPUT_DIR
#
# Task K runs `marvane-cli --shard K/N -j C [options] INPUT_SPEC OUTPUT_DIR`: it lists the input
# files as one run would and does its own share of them, on the C cores Slurm gave the task
# (SLURM_CPUS_PER_TASK; one core when --cpus-per-task is not given). With -l FILE the task
# logs to FILE.K-of-N, and with --report DIR it writes its review into DIR/K-of-N/;
# `marvane-cli --merge-logs FILE N` and `marvane-cli --merge-reports DIR N` join them when every
# task ended (cluster/submit submits that step for you).
#
# N is the array's last task for a whole array 1-N. To rerun some tasks only, name N:
#   sbatch --array=2,5 --export=ALL,MARVANE_SHARDS=8 cluster/marvane.sbatch ...
# MARVANE_CLI names the marvane-cli to run (default: the one on PATH). The task's exit status is
# marvane-cli's: 0 when its share was done, 1 when it stopped at a file that failed.
#SBATCH --job-name=marvane
#SBATCH --output=marvane-%A_%a.out
set -euo pipefail

cli="${MARVANE_CLI:-marvane-cli}"
task="${SLURM_ARRAY_TASK_ID:-}"
if [[ -z "$task" ]]; then
  echo "marvane.sbatch: not a task of a job array; submit it with sbatch --array=1-N" >&2
  exit 2
fi
shards="${MARVANE_SHARDS:-}"
if [[ -z "$shards" ]]; then
  if [[ "${SLURM_ARRAY_TASK_MIN:-}" == 1 && "${SLURM_ARRAY_TASK_COUNT:-}" == "${SLURM_ARRAY_TASK_MAX:-}" ]]; then
    shards="$SLURM_ARRAY_TASK_MAX"
  else
    echo "marvane.sbatch: this array is not 1-N; name N with --export=ALL,MARVANE_SHARDS=N" >&2
    exit 2
  fi
fi

# The cores Slurm gave the task, unless the options name a thread count themselves.
jobs=(-j "${SLURM_CPUS_PER_TASK:-1}")
for arg in "$@"; do
  case "$arg" in
    -j | -j* | --jobs | --jobs=*) jobs=() ;;
  esac
done

exec "$cli" --shard "$task/$shards" "${jobs[@]}" "$@"
