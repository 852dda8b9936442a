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

function(talvora_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "" "LIBRARIES")
  talvora_use_installed_rpath(${target})
  foreach(library IN LISTS program_LIBRARIES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_SONAME_FILE:${library}>"
              "$<TARGET_FILE_DIR:${target}>/$<TARGET_SONAME_FILE_NAME:${library}>"
      VERBATIM)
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
