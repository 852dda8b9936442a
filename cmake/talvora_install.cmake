# Installing a program: the program itself into the suite's private folder, beside its
# libraries, plug-ins, catalogues and images, and a relative symbolic link to it in bin/.
#
#   talvora_install_program(target [LIBRARIES suite_library...])
#
# Everything installed carries the installed RPATH ($ORIGIN) from the start
# (talvora_use_installed_rpath), so installing rewrites nothing: CMake's own build-tree
# RPATH ends in an empty entry, room kept for that rewrite, and the loader reads an empty
# entry as the current folder. In the build tree a program finds the suite's libraries
# through symbolic links beside it.

function(talvora_use_installed_rpath target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# A symbolic link to one of the suite's libraries in a build-tree folder of programs: one
# target per folder and library, so that programs sharing a folder never make the same link
# at the same time.
function(talvora_link_library_beside target library)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  string(MD5 key "${folder}/${library}")
  set(link talvora_link_${key})
  if(NOT TARGET ${link})
    add_custom_target(${link}
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_SONAME_FILE:${library}>"
              "${folder}/$<TARGET_SONAME_FILE_NAME:${library}>"
      VERBATIM)
    add_dependencies(${link} ${library})
  endif()
  add_dependencies(${target} ${link})
endfunction()

function(talvora_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "" "LIBRARIES")
  talvora_use_installed_rpath(${target})
  foreach(library IN LISTS program_LIBRARIES)
    talvora_link_library_beside(${target} ${library})
  endforeach()
  install(TARGETS ${target} RUNTIME DESTINATION "${TALVORA_PRIVATE_LIBDIR}")
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  file(RELATIVE_PATH link_target "/prefix/${CMAKE_INSTALL_BINDIR}"
       "/prefix/${TALVORA_PRIVATE_LIBDIR}/${name}")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    message(STATUS \"Installing: \${link} -> ${link_target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)")
endfunction()
