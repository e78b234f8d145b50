# Cross build for macOS with zig 0.11: its clang compiles, its own linker links against the
# stubs of the macOS libraries that it carries. -DNOZA_MACOS_ARCH=x86_64 or aarch64 picks the
# processor, -DNOZA_ZIG names the zig program, -DNOZA_ZIG_CACHE the folder for its caches.
set(CMAKE_SYSTEM_NAME Darwin)
if(NOZA_MACOS_ARCH STREQUAL aarch64)
  set(CMAKE_SYSTEM_PROCESSOR arm64)
elseif(NOZA_MACOS_ARCH STREQUAL x86_64)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
else()
  message(FATAL_ERROR "NOZA_MACOS_ARCH must be x86_64 or aarch64, not '${NOZA_MACOS_ARCH}'")
endif()
if(NOT NOZA_ZIG OR NOT NOZA_ZIG_CACHE)
  message(FATAL_ERROR "a macOS build needs -DNOZA_ZIG=<zig> and -DNOZA_ZIG_CACHE=<folder>")
endif()
# The checks that CMake compiles on the way read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NOZA_MACOS_ARCH NOZA_ZIG NOZA_ZIG_CACHE)

# CMake runs each tool as one program, and zig's caches belong beside the build rather than in
# the home folder: one small script a tool. The compiler's script drops -Wl,-v, which CMake
# passes on Apple systems while it learns the compiler's search paths and zig's linker refuses.
set(wrappers ${NOZA_ZIG_CACHE}/bin-${NOZA_MACOS_ARCH})
set(environment "ZIG_GLOBAL_CACHE_DIR='${NOZA_ZIG_CACHE}/global' ZIG_LOCAL_CACHE_DIR='${NOZA_ZIG_CACHE}/local'")
file(CONFIGURE OUTPUT ${wrappers}/c++ CONTENT [[#!/bin/sh
for argument do
  shift
  [ "$argument" = -Wl,-v ] || set -- "$@" "$argument"
done
${environment} exec '${NOZA_ZIG}' c++ -target ${NOZA_MACOS_ARCH}-macos "$@"
]])
foreach(tool ar ranlib)
  file(CONFIGURE OUTPUT ${wrappers}/${tool} CONTENT [[#!/bin/sh
${environment} exec '${NOZA_ZIG}' ${tool} "$@"
]])
endforeach()
foreach(tool c++ ar ranlib)
  file(CHMOD ${wrappers}/${tool} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CXX_COMPILER ${wrappers}/c++)
set(CMAKE_AR ${wrappers}/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${wrappers}/ranlib CACHE FILEPATH "")

# The SDK that zig carries has no libiconv: the program links against a stub of the system's,
# with the header from zig's macOS headers (already on the compiler's search path).
get_filename_component(zig_folder ${NOZA_ZIG} DIRECTORY)
set(Iconv_INCLUDE_DIR ${zig_folder}/lib/libc/include/any-macos-any CACHE PATH "")
set(Iconv_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/libiconv.tbd CACHE FILEPATH "")
