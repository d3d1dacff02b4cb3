# Writes the launcher entry at install time, so that its Exec line names the
# executable where this install puts it: the prefix given to
# `cmake --install … --prefix <P>` (or the configured one), never a staging
# folder given as DESTDIR. Run by the install script of src/app with
#   QV_ENTRY_TEMPLATE  the entry with @QV_APP_EXECUTABLE@ in its Exec line
#   QV_ENTRY_STAGING   a folder of the build tree to write it in first
#   QV_ENTRY_BINDIR, QV_ENTRY_DATADIR  the install folders (relative to the
#                      prefix, or absolute)

foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${QV_ENTRY_${dir}}")
    set(${dir} "${QV_ENTRY_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${QV_ENTRY_${dir}}")
  endif()
endforeach()

# One argument of an Exec line: in double quotes (with \ " ` $ escaped) when
# it holds a character the launcher reads specially; % doubled; then the
# escapes of a desktop entry's string value.
set(argument "${BINDIR}/quorvane-app")
if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  string(REPLACE "\"" "\\\"" argument "${argument}")
  string(REPLACE "`" "\\`" argument "${argument}")
  string(REPLACE "$" "\\$" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
string(REPLACE "%" "%%" argument "${argument}")
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "\n" "\\n" argument "${argument}")
string(REPLACE "\t" "\\t" argument "${argument}")
string(REPLACE "\r" "\\r" argument "${argument}")
set(QV_APP_EXECUTABLE "${argument}")

configure_file("${QV_ENTRY_TEMPLATE}" "${QV_ENTRY_STAGING}/quorvane-app.desktop" @ONLY)
file(INSTALL DESTINATION "${DATADIR}/applications" TYPE FILE FILES "${QV_ENTRY_STAGING}/quorvane-app.desktop")
