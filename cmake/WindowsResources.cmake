# Version information and the icon for the Windows programs: a resource script configured
# from host/lumenmere.rc.in for each program, compiled with windres. The icon is drawn from
# the desktop entry's picture (packaging/lumenmere.svg) at build time.
set(LUMENMERE_VERSION 2.02)
set(LUMENMERE_VERSION_COMMAS 2,2,0,0)

find_program(MAGICK_CONVERT convert REQUIRED)
set(LUMENMERE_ICON ${PROJECT_BINARY_DIR}/lumenmere.ico)
add_custom_command(OUTPUT ${LUMENMERE_ICON}
  COMMAND ${MAGICK_CONVERT} -background none ${PROJECT_SOURCE_DIR}/packaging/lumenmere.svg
          -define icon:auto-resize=48,32,16 ${LUMENMERE_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/lumenmere.svg
  COMMENT "Drawing the program icon"
  VERBATIM)
add_custom_target(lumenmere_icon DEPENDS ${LUMENMERE_ICON})

function(lumenmere_windows_resources target description)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(LUMENMERE_DESCRIPTION "${description}")
  set(LUMENMERE_INTERNAL_NAME ${target})
  set(LUMENMERE_FILE_NAME ${target}${suffix})
  set(rc ${PROJECT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/host/lumenmere.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon when it compiles the script.
  add_dependencies(${target} lumenmere_icon)
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${LUMENMERE_ICON})
endfunction()
