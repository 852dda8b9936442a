# Installing a program: the program itself into the suite's private folder, beside its
# libraries, plug-ins, catalogues and images, and a relative symbolic link to it in bin/.
#
#   talvora_install_program(target)

function(talvora_install_program target)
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
