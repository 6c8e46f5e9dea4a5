# 32-bit x86 Linux program, built with the host compiler in -m32 mode
# (Debian: g++-multilib) and linked statically, so that it needs no 32-bit
# libraries where it runs. Tests run it under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")

# "-cpu max" offers the emulated CPU's every feature, so the kernels that
# need more than the baseline run here too instead of being skipped.
find_program(COFACTOR_QEMU_I386 qemu-i386)
if(COFACTOR_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COFACTOR_QEMU_I386} -cpu max)
endif()
