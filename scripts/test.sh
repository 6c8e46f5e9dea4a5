#!/usr/bin/env bash
# Builds the program and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++ cmake make libgtest-dev strace parallel openssh-server openssh-client bash-completion \
  munge slurmctld slurmd slurm-client

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOFACTOR_WARNINGS_AS_ERRORS=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
# The same tests on the Windows, 32-bit x86 and 64-bit Arm builds.
bash scripts/cross-test.sh "$build"
