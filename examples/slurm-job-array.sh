#!/bin/bash
# One task of a Slurm job array: answers the piece of values its array index
# names. The values are cut into pieces between lines first, one task runs
# per piece, and the answers are joined in piece order once all succeeded:
#
#   split --number=l/8 --numeric-suffixes --suffix-length=3 values.txt pieces/values.
#   sbatch --wait --array=0-7 slurm-job-array.sh pieces \
#     && cat pieces/answers.??? > answers.txt
#
# The folder must be one every node sees at the same path. A task that
# fails (a token that is not a number, an answer that cannot be written)
# leaves the program's message in its log and its status, so `sbatch --wait`
# fails too.
#SBATCH --job-name=cofactor-count
#SBATCH --output=cofactor-count-%A_%a.log
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail

pieces=${1:?usage: sbatch --array=0-LAST slurm-job-array.sh PIECES_FOLDER}
# split's numeric suffixes: values.000, values.001, ...
printf -v suffix '%03d' "$SLURM_ARRAY_TASK_ID"
# As many threads as CPUs the task holds: where Slurm does not bind a task
# to its CPUs, the program would otherwise count the whole node's, which
# other tasks share.
cofactor-count --no-count --threads "${SLURM_CPUS_PER_TASK:-1}" <"$pieces/values.$suffix" >"$pieces/answers.$suffix"
