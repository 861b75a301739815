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
# N is the array's highest index plus one. To run some tasks again alone, say how many shards
# the whole run has: sbatch --array=3 --export=ALL,SHARDS=8,... deploy/slurm/dravello-array.sbatch
# Each task's log (one JSON line per document, then the summary) is dravello-JOB_TASK.log.
#SBATCH --job-name=dravello
#SBATCH --cpus-per-task=2
#SBATCH --mem=4G
#SBATCH --requeue
#SBATCH --output=dravello-%A_%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit it as a job array: sbatch --array=0-7 ...}"
: "${LIST:?set LIST to the list of documents, one path per line}"
: "${RUN_FOLDER:?set RUN_FOLDER to the run folder that all the tasks share}"
SHARDS=${SHARDS:-$((SLURM_ARRAY_TASK_MAX + 1))}
exec dravello-cli --list "$LIST" --shard "$SLURM_ARRAY_TASK_ID/$SHARDS" \
  --run-folder "$RUN_FOLDER" --resume --progress jsonl --jobs "${SLURM_CPUS_PER_TASK:-2}"
