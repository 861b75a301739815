#!/bin/bash
# dravello-cli as a Slurm job array: task I converts shard I/N of the list LIST into the run
# folder RUN_FOLDER, on a file system that every node sees at the same path. A task that is
# preempted, requeued or submitted again resumes: only what the run folder has not finished
# is converted. Documents that failed for a reason a new try may mend (timed out, the engine
# stopped) are tried again; those that failed for good (a password, unreadable, ...) are not.
# Slurm requeues a task (--requeue) only when its node fails or it is preempted, never for
# its exit status: a task that ended 1 (ExitCode 1:0 in sacct) is worth submitting again, one
# that ended 3 (every document ended, some failed for good) or 0 is done; submitting the
# whole array again only resumes the tasks that have something left to do.
#
#   sbatch --array=0-7 --export=ALL,LIST=/archive/documents.txt,RUN_FOLDER=/archive/pages \
#       deploy/slurm/dravello-array.sbatch
#
# The array's tasks are its shards, whatever its indexes: task I converts shard I - FIRST of N,
# FIRST being the array's lowest index and N its number of tasks (--array=1-8 is shards 0-7 of
# 8). To run some tasks again alone, say how many shards the whole run has and its lowest index
# (0 unless told): sbatch --array=3 --export=ALL,SHARDS=8,FIRST=0,... deploy/slurm/dravello-array.sbatch
# Each task's log (one JSON line per document, then the summary) is dravello-JOB_TASK.log.
# DRAVELLO_CLI names the program to run (default: dravello-cli, found on the PATH).
#SBATCH --job-name=dravello
#SBATCH --cpus-per-task=2
#SBATCH --mem=4G
#SBATCH --requeue
#SBATCH --output=dravello-%A_%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit it as a job array: sbatch --array=0-7 ...}"
: "${LIST:?set LIST to the list of documents, one path per line}"
: "${RUN_FOLDER:?set RUN_FOLDER to the run folder that all the tasks share}"
if [ -n "${SHARDS:-}" ]; then
  first=${FIRST:-0}
else
  SHARDS=$SLURM_ARRAY_TASK_COUNT first=$SLURM_ARRAY_TASK_MIN
fi
shard=$((SLURM_ARRAY_TASK_ID - first))
exec "${DRAVELLO_CLI:-dravello-cli}" --list "$LIST" --shard "$shard/$SHARDS" \
  --run-folder "$RUN_FOLDER" --resume --progress jsonl --jobs "${SLURM_CPUS_PER_TASK:-2}"
