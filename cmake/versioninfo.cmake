# The programs' icon on Windows, for a program without the widget set and the installer.
set(TESSALOOM_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/src/widgetset/win32/tessaloom.ico)

# tessaloom_version_resource(TARGET DESCRIPTION [ICON]): gives the Windows program TARGET
# its version resource (product, version, company, description: what Explorer's
# properties and the installer show), with the project's version, and ICON as its icon
# when the program has none from elsewhere.
function(tessaloom_version_resource target description)
  set(TESSALOOM_NAME ${target})
  set(TESSALOOM_EXE ${target}.exe)
  set(TESSALOOM_DESCRIPTION ${description})
  set(TESSALOOM_ICON_LINE "")
  if(ARGC GREATER 2)
    set(TESSALOOM_ICON_LINE "1 ICON \"${ARGV2}\"")
  endif()
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
