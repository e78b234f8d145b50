# Fails when a source file includes a header of a layer above its own, when a file of frame/
# names a place on a screen (the run sequence says what is shown, the host's display where), when
# a file of convert/ uses the file services or names a set-up format of its own accord (the
# conversion is handed bytes and the run's images), or when a declaration anywhere, tests among
# them, defaults a song layout (every caller says which format it means).
#   cmake -DROOT=<source dir> [-DPLANT=<scratch dir>] -P tools/check_layers.cmake
# With PLANT, a file of each fault is checked as well, so that a test can see the check catch each.

# Each layer and the layers it may include, its own among them.
set(allowed_base base)
set(allowed_formats base formats)
set(allowed_convert base formats convert)
set(allowed_log base formats convert log)
set(allowed_screen base screen)
set(allowed_frame base formats convert log screen frame)
set(allowed_platform base formats convert log screen frame platform)
set(allowed_web base formats convert log screen frame web)
set(allowed_tools base formats convert log screen frame platform tools)
set(layers base formats convert log screen frame platform web tools)

set(files)
foreach(layer ${layers})
  # A layer's folders of its own (platform/windows) belong to it.
  file(GLOB found ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*/*.h ${ROOT}/${layer}/*/*.cpp)
  list(APPEND files ${found})
endforeach()
file(GLOB tests ${ROOT}/tests/*.cpp ${ROOT}/tests/*/*.h ${ROOT}/tests/*/*.cpp)
if(PLANT)
  file(WRITE ${PLANT}/base/planted.h "#pragma once\n#include \"frame/run_sequence.h\"\n")
  file(WRITE ${PLANT}/frame/planted.cpp "void greet(noza::Screen& screen) {\n    screen.locate (23, 3);\n}\n")
  file(WRITE ${PLANT}/convert/planted.cpp
       "#include \"base/file_services.h\"\nauto& image = noza::cm6Format;\n"
       "int sizeOf(const noza::SongLayout& layout = noza::rcp2Layout);\n")
  list(APPEND files ${PLANT}/base/planted.h ${PLANT}/frame/planted.cpp ${PLANT}/convert/planted.cpp)
endif()

set(faults 0)
# Each line of the file that `pattern` matches is a fault: "<file> <what> (<line>): <why>".
function(forbid path relative pattern what why)
  file(STRINGS ${path} lines REGEX "${pattern}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    message("${relative} ${what} (${line}): ${why}")
    math(EXPR faults "${faults} + 1")
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

foreach(path ${files})
  if(PLANT AND path MATCHES "^${PLANT}/")
    file(RELATIVE_PATH relative ${PLANT} ${path})
  else()
    file(RELATIVE_PATH relative ${ROOT} ${path})
  endif()
  string(REGEX REPLACE "/.*" "" layer ${relative})
  file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" target ${header})
    list(FIND allowed_${layer} ${target} at)
    if(at EQUAL -1)
      message("${relative} includes ${header}: ${layer}/ may use only ${allowed_${layer}}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
  if(layer STREQUAL "convert")
    forbid(${path} ${relative} "#[ \t]*include[ \t]*\"base/file_services.h\"|cm6Format|cm6Image" "reaches past its bytes"
           "convert/ is handed the song's bytes and the run's set-up images")
  endif()
  # Any cursor move (`locate (`, `locate(`) and any field of the progress screen, comments and
  # all: such a line in frame/ is a screen position whatever it is about.
  if(layer STREQUAL "frame")
    forbid(${path} ${relative} "locate[ \t]*\\(|progressField" "names a screen position"
           "frame/ leaves where things are shown to the host's display")
  endif()
endforeach()

# A layout given as a default: `const SongLayout& layout = rcp2Layout` in a parameter list.
foreach(path ${files} ${tests})
  file(RELATIVE_PATH relative ${ROOT} ${path})
  forbid(${path} ${relative} "Layout&[ \t]*[A-Za-z_0-9]*[ \t]*=[ \t]*[A-Za-z_0-9:]*Layout[ \t]*[,)]"
         "defaults a song layout" "every caller says which format it means")
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) of the layers")
endif()
message("every include goes to the file's own layer or one below it, frame/ names no screen position, convert/ "
        "reaches no file and no set-up format, and no declaration defaults a layout")
