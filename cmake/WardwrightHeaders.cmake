# wardwright_sources(<target> [INTERNAL] <file>...)
# Adds sources to target. Every header among them is includable inside the project as
# <Wardwright/NAME.h> through a forwarding header in the build tree. Public headers, what
# an application or a design host includes, are installed as include/Wardwright/NAME.h.
# Private headers are named NAME_p.h, so that an include says what it reaches into: the
# libraries, their tests and benchmarks use them, and they are never installed. INTERNAL
# marks a program's own sources, whose headers are not installed either.
include(GNUInstallDirs)

function(wardwright_sources target)
  cmake_parse_arguments(ARG "INTERNAL" "" "" ${ARGN})
  target_sources(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
  foreach(file IN LISTS ARG_UNPARSED_ARGUMENTS)
    if(NOT file MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(name ${file} NAME)
    get_filename_component(path ${file} ABSOLUTE)
    set(forward ${PROJECT_BINARY_DIR}/include/Wardwright/${name})
    get_filename_component(forwardDir ${forward} DIRECTORY)
    file(RELATIVE_PATH relative ${forwardDir} ${path})
    file(CONFIGURE OUTPUT ${forward} CONTENT "#include \"${relative}\"\n")
    if(NOT ARG_INTERNAL AND NOT name MATCHES "_p\\.h$")
      install(FILES ${path} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Wardwright COMPONENT Development)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# wardwright_library(<target> <export name>)
# A shared library of the project (static in the fuzz build) with its version, SONAME and
# C++20 as a public requirement, exported as Wardwright::<export name>. Only what its
# headers mark with WARDWRIGHT_<NAME>_EXPORT (from <Wardwright/wardwright_<name>_export.h>)
# is visible outside it.
include(GenerateExportHeader)

function(wardwright_library target exportName)
  if(WARDWRIGHT_FUZZ)
    add_library(${target} STATIC)
  else()
    add_library(${target} SHARED)
  endif()
  add_library(Wardwright::${exportName} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${exportName}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    # Installed, each library finds the others beside it.
    INSTALL_RPATH "$ORIGIN")
  target_compile_features(${target} PUBLIC cxx_std_20)

  string(TOUPPER ${exportName} upper)
  string(TOLOWER ${exportName} lower)
  set(exportHeader ${PROJECT_BINARY_DIR}/include/Wardwright/wardwright_${lower}_export.h)
  generate_export_header(${target}
    BASE_NAME WARDWRIGHT_${upper}
    EXPORT_FILE_NAME ${exportHeader})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WARDWRIGHT_FUZZ)
    target_compile_definitions(${target} PUBLIC WARDWRIGHT_${upper}_STATIC_DEFINE)
  endif()
  install(FILES ${exportHeader} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Wardwright COMPONENT Development)
  install(TARGETS ${target} EXPORT WardwrightTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
