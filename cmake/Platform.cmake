# What differs between the platforms the program is built for.

# The raw standard streams: POSIX descriptors, or the Windows C runtime's
# descriptors in the text mode a console program starts in.
if(WIN32)
  set(COFACTOR_STANDARD_STREAMS driver/streams/standard_streams_windows.cpp)
else()
  set(COFACTOR_STANDARD_STREAMS driver/streams/standard_streams_posix.cpp)
endif()

if(MINGW)
  # Debian's default MinGW-w64 compilers are the win32-threads variant, whose
  # standard library has no std::thread or std::mutex: say so here rather
  # than leave a screen of compiler errors to say it.
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles([[
    #include <condition_variable>
    #include <mutex>
    #include <thread>
    int main() {
      std::mutex mutex;
      std::condition_variable changed;
      std::thread thread([&] { const std::lock_guard lock(mutex); changed.notify_one(); });
      thread.join();
    }]] COFACTOR_HAS_STD_THREADS)
  if(NOT COFACTOR_HAS_STD_THREADS)
    get_filename_component(compiler_name "${CMAKE_CXX_COMPILER}" NAME)
    string(REGEX REPLACE "-win32$" "" posix_compiler "${compiler_name}")
    string(APPEND posix_compiler -posix)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(mingw_toolchain mingw-w64-x86_64.cmake)
    else()
      set(mingw_toolchain mingw-w64-i686.cmake)
    endif()
    message(FATAL_ERROR "${compiler_name} has no std::thread or std::mutex (MinGW-w64's win32-threads variant): "
                        "configure with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/${mingw_toolchain}, "
                        "or -DCMAKE_CXX_COMPILER=${posix_compiler}, in a new build directory")
  endif()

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
