# What differs between the platforms the program is built for.

# The raw standard streams: POSIX descriptors, or the Windows C runtime's
# descriptors in the text mode a console program starts in.
if(WIN32)
  set(COFACTOR_STANDARD_STREAMS driver/standard_streams_windows.cpp)
else()
  set(COFACTOR_STANDARD_STREAMS driver/standard_streams_posix.cpp)
endif()

if(MINGW)
  # Users get one .exe to copy; nothing of the MinGW runtime (libgcc,
  # libstdc++, winpthread DLLs) may be needed beside it.
  add_link_options(-static)

  # GCC cannot align the stack beyond 16 bytes on Windows (GCC bug 54412),
  # yet spills AVX registers with aligned moves; the assembler turns every
  # aligned vector move into an unaligned one, which costs nothing on
  # aligned data and cannot fault on unaligned.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move COFACTOR_HAS_UNALIGNED_VECTOR_MOVE)
  if(COFACTOR_HAS_UNALIGNED_VECTOR_MOVE)
    add_compile_options(-Wa,-muse-unaligned-vector-move)
  endif()
endif()
