# 32-bit x86 Linux program, built with Debian's cross compiler for i686
# (g++-i686-linux-gnu) and linked statically, so that it needs no 32-bit
# libraries where it runs. Tests run it under qemu-i386. The cross compiler,
# not the host compiler in -m32 mode: Debian's g++-multilib conflicts with
# every cross compiler, the 64-bit Arm one included, and the two builds are
# tested on one machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "-cpu max" offers the emulated CPU's every feature, so the kernels that
# need more than the baseline run here too instead of being skipped.
find_program(COFACTOR_QEMU_I386 qemu-i386)
if(COFACTOR_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COFACTOR_QEMU_I386} -cpu max)
endif()
