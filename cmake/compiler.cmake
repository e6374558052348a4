# Language, warnings and code generation for everything in the tree.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

# The level that the code is tuned and measured at. Loops that gain from unrolling ask for it.
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -ffunction-sections -fdata-sections)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>")
# Under its sanitizers GCC loses track of whether a std::optional holds a value.
add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Checked>>:-Wno-maybe-uninitialized>)
if(VORN_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# Pixels must not depend on the target, so products and sums are rounded one by one. Nothing reads
# errno, and without it a square root is one instruction.
add_compile_options(-ffp-contract=off -fno-math-errno)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  # The first level with everything that four-lane code needs. Highway would also ask for AES.
  add_compile_options(-march=x86-64-v2)
  # Eight-lane code, chosen at run time, passes 32-byte vectors between inline functions; GCC
  # notes each as a change of calling convention from long ago.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>)
  add_compile_definitions(HWY_DISABLE_PCLMUL_AES)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-march=armv7-a -mfpu=neon $<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>)
endif()
add_compile_definitions(HWY_COMPILE_ONLY_STATIC)

set(VORN_LIBRARY_WARNINGS -Wconversion -Wno-sign-conversion -Wshadow)
