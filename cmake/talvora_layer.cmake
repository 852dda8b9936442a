# The core library is built in layers, one object library per folder of talvora/. A layer
# names the layers it uses; it sees their headers and nothing above it. The layers together
# form one shared library (talvora_core), so every program and plug-in of a process shares
# one copy of the process-wide hooks and caches.
#
#   talvora_add_layer(NAME PREFIX path-under-talvora [ABOVE_CORE]
#                     [USES layer...] [PUBLIC_LIBRARIES lib...] [PRIVATE_LIBRARIES lib...]
#                     SOURCES file...)
#
# PREFIX is the part of the source tree the layer owns: a folder ("data"), or a nested one
# that is a layer of its own ("data/http"); the longest prefix owns a header.
#
# ABOVE_CORE makes a layer that is not part of the core library: a shared library of its
# own (talvora_NAME, beside the core in the private library folder) that links the core
# for the layers it uses. The GUI layer is one: the core never sees a GUI toolkit, while
# the windowed programs and plug-ins share one copy of the GUI layer.

set(TALVORA_LAYER_TABLE "${CMAKE_BINARY_DIR}/talvora_layers.txt")
file(WRITE "${TALVORA_LAYER_TABLE}" "")
set_property(GLOBAL PROPERTY TALVORA_LAYERS "")
set_property(GLOBAL PROPERTY TALVORA_LAYER_PUBLIC_LIBRARIES "")

function(talvora_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "ABOVE_CORE" "PREFIX"
                        "USES;PUBLIC_LIBRARIES;PRIVATE_LIBRARIES;SOURCES")
  set(target talvora_${name})
  foreach(used IN LISTS layer_USES)
    if(NOT TARGET talvora_${used})
      message(FATAL_ERROR "layer ${name} uses ${used}, which is not defined below it")
    endif()
  endforeach()
  if(layer_ABOVE_CORE)
    add_library(${target} SHARED ${layer_SOURCES})
    target_link_libraries(${target} PUBLIC talvora_core)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/${TALVORA_PRIVATE_LIBDIR}"
      VERSION ${PROJECT_VERSION})
    talvora_use_installed_rpath(${target})
    install(TARGETS ${target} LIBRARY DESTINATION "${TALVORA_PRIVATE_LIBDIR}")
  else()
    add_library(${target} OBJECT ${layer_SOURCES})
    foreach(used IN LISTS layer_USES)
      target_link_libraries(${target} PUBLIC talvora_${used})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TALVORA_LAYERS ${name})
    set_property(GLOBAL APPEND PROPERTY TALVORA_LAYER_PUBLIC_LIBRARIES ${layer_PUBLIC_LIBRARIES})
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Calls inside the shared library stay direct, as they were in a static one.
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_include_directories(${target} PUBLIC
    "${PROJECT_SOURCE_DIR}"
    "${PROJECT_BINARY_DIR}/talvora/generated")
  target_link_libraries(${target}
    PUBLIC ${layer_PUBLIC_LIBRARIES}
    PRIVATE ${layer_PRIVATE_LIBRARIES} talvora_warnings)
  add_dependencies(${target} talvora_layering)

  # Every layer below this one, directly or through another.
  set(below ${layer_USES})
  foreach(used IN LISTS layer_USES)
    get_property(used_below GLOBAL PROPERTY TALVORA_LAYER_BELOW_${used})
    list(APPEND below ${used_below})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY TALVORA_LAYER_BELOW_${name} "${below}")
  string(JOIN " " below_text ${below})
  file(APPEND "${TALVORA_LAYER_TABLE}" "${name} ${layer_PREFIX} ${below_text}\n")
endfunction()

# Fails the build when a file of a layer includes a header of a layer it does not use.
function(talvora_add_layering_check)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/talvora/*.hpp" "${PROJECT_SOURCE_DIR}/talvora/*.cpp")
  set(stamp "${CMAKE_BINARY_DIR}/talvora_layering.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_layering.py"
            "${TALVORA_LAYER_TABLE}" "${PROJECT_SOURCE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${files} "${TALVORA_LAYER_TABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_layering.py"
    COMMENT "Checking that each layer includes only the layers it uses"
    VERBATIM)
  add_custom_target(talvora_layering DEPENDS "${stamp}")
endfunction()
