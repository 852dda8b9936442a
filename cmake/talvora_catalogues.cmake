# The catalogue files (resources/catalogues/LANGUAGE.tvaloc) live beside the programs, where
# the built-in translator looks first: copied into a program's build folder when it is built,
# and installed into the folder it is installed into.
#
#   talvora_catalogues_beside(target DESTINATION folder-the-target-installs-into)

file(GLOB TALVORA_CATALOGUES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/resources/catalogues/*.tvaloc")

function(talvora_catalogues_beside target)
  cmake_parse_arguments(PARSE_ARGV 1 beside "" "DESTINATION" "")
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(copies "")
  foreach(catalogue IN LISTS TALVORA_CATALOGUES)
    get_filename_component(name "${catalogue}" NAME)
    add_custom_command(
      OUTPUT "${folder}/${name}"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${catalogue}" "${folder}/${name}"
      DEPENDS "${catalogue}"
      COMMENT "Placing ${name} beside ${target}"
      VERBATIM)
    list(APPEND copies "${folder}/${name}")
  endforeach()
  add_custom_target(${target}_catalogues DEPENDS ${copies})
  add_dependencies(${target} ${target}_catalogues)
  install(FILES ${TALVORA_CATALOGUES} DESTINATION "${beside_DESTINATION}")
endfunction()
