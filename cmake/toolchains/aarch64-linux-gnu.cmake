# 64-bit Arm Linux program, built with Debian's cross compiler
# (g++-aarch64-linux-gnu) and linked statically, so that it runs under
# qemu-aarch64 without Arm libraries, and on an Arm machine as one file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers of the target only, the programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "-cpu max" offers every extension the emulator knows (SVE among them), so
# a kernel needing more than the baseline runs here too instead of being
# skipped.
find_program(COFACTOR_QEMU_AARCH64 qemu-aarch64)
if(COFACTOR_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COFACTOR_QEMU_AARCH64} -cpu max)
endif()
