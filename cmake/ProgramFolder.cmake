# corvantis_install_if_absent(<file> DESTINATION <folder>)
# Installs a file that people or the programs edit (INI files beside the
# programs) only where the program folder has none yet, so that installing
# again keeps the edited one.
function(corvantis_install_if_absent file)
  cmake_parse_arguments(I "" "DESTINATION" "" ${ARGN})
  get_filename_component(source ${file} ABSOLUTE)
  get_filename_component(name ${file} NAME)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${I_DESTINATION}/${name}\")
    if(EXISTS \"\${target}\")
      message(STATUS \"Kept: \${target}\")
    else()
      file(INSTALL DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${I_DESTINATION}\" TYPE FILE FILES \"${source}\")
    endif()")
endfunction()
