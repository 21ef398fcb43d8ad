# cmake -DSOURCE_ROOT=<dir> [-DSTAMP=<file>] -P check_includes.cmake
# Fails when a file under SOURCE_ROOT includes by a path that starts with "..": such a path
# reaches any layer's headers from any other and would slip past the include folders that keep
# the layers apart. Every include names its layer ("engine/node.h").
file(GLOB_RECURSE files "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
set(offenders)
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][ \t]*\\.\\.")
  foreach(line ${lines})
    file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${file}")
    list(APPEND offenders "${shown}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "relative include outside the layer folders:\n  ${listed}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
