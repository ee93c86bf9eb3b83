# Installs the project's build into a temporary prefix, checks that only public headers
# were installed, builds examples/securedmdi against the installed package as an
# application would, runs its check offscreen and compares what it prints with the
# expected states.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DCXX_FLAGS=... -DLINKER_FLAGS=...]
#         -P TestInstalledExample.cmake
# The flags are the project's own, so that a sanitizer build builds the example alike.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Only public headers are installed, and each includes only installed headers: no private
# header (NAME_p.h, the template's storage among them) is there or is reached for.
set(includeDir ${prefix}/include/Wardwright)
file(GLOB installed RELATIVE ${includeDir} ${includeDir}/*)
foreach(name IN LISTS installed)
  if(name MATCHES "_p\\.h$" OR name MATCHES "^(blockarena|blockmemory|nodestorage|securitytemplatereader)")
    message(FATAL_ERROR "A private header is installed: include/Wardwright/${name}")
  endif()
  file(STRINGS ${includeDir}/${name} includes REGEX "^#include <Wardwright/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include <Wardwright/([^>]+)>.*" "\\1" included "${line}")
    if(NOT EXISTS ${includeDir}/${included})
      message(FATAL_ERROR "include/Wardwright/${name} includes <Wardwright/${included}>, which is not installed")
    endif()
  endforeach()
endforeach()
if(NOT EXISTS ${includeDir}/Wardwright.h)
  message(FATAL_ERROR "The umbrella header <Wardwright/Wardwright.h> is not installed")
endif()

# The example includes the umbrella header, so building it compiles the whole public API
# against the installed tree.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/securedmdi -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_CONFIG_HOME} ${WORK_DIR}/config)
execute_process(COMMAND ${WORK_DIR}/build/securedmdi --check ${WORK_DIR}/pictures
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(READ ${SOURCE_DIR}/examples/securedmdi/expected.txt expected)
if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "securedmdi --check ended with ${result}, printing:\n${output}\nexpected:\n${expected}\n${errors}")
endif()
message(STATUS "The example built against the installed package shows the rights of its user:\n${output}")
