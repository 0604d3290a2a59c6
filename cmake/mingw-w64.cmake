# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model: GoogleTest needs std::mutex; winpthreads is linked in statically),
# linked against the UCRT C runtime through a specs file, tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 has no -mcrtdll: swap msvcrt for ucrt in the driver's own specs.
set(TARNWICK_UCRT_SPECS "${CMAKE_BINARY_DIR}/ucrt.specs")
if(NOT EXISTS "${TARNWICK_UCRT_SPECS}")
  execute_process(COMMAND x86_64-w64-mingw32-gcc-posix -dumpspecs
                  OUTPUT_VARIABLE _specs COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-lmsvcrt" "-lucrt" _specs "${_specs}")
  file(WRITE "${TARNWICK_UCRT_SPECS}" "${_specs}")
endif()
set(TARNWICK_UCRT_SHIM "${CMAKE_BINARY_DIR}/ucrt_setjmp.o")
if(NOT EXISTS "${TARNWICK_UCRT_SHIM}")
  execute_process(COMMAND x86_64-w64-mingw32-gcc-posix -c "${CMAKE_CURRENT_LIST_DIR}/ucrt_setjmp.S"
                  -o "${TARNWICK_UCRT_SHIM}" COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CMAKE_C_STANDARD_LIBRARIES "\"${TARNWICK_UCRT_SHIM}\"")
set(CMAKE_CXX_STANDARD_LIBRARIES "\"${TARNWICK_UCRT_SHIM}\"")
set(CMAKE_C_FLAGS_INIT "-D_UCRT -specs=${TARNWICK_UCRT_SPECS}")
set(CMAKE_CXX_FLAGS_INIT "-D_UCRT -specs=${TARNWICK_UCRT_SPECS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${TARNWICK_UCRT_SPECS} -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-specs=${TARNWICK_UCRT_SPECS} -static")

find_program(TARNWICK_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNWICK_WINE}")
