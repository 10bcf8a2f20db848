# Install-time step: points the Exec lines of the installed desktop entry (its own and its
# actions', which add arguments) at the executable under the prefix of this install (DESTDIR,
# a staging root, is not part of the name).
# In: MURMEL_DESKTOP_ENTRY, MURMEL_EXECUTABLE (relative to the prefix, or absolute).

foreach(name MURMEL_DESKTOP_ENTRY MURMEL_EXECUTABLE)
  if(NOT IS_ABSOLUTE "${${name}}")
    set(${name} "${CMAKE_INSTALL_PREFIX}/${${name}}")
  endif()
endforeach()
set(entry "$ENV{DESTDIR}${MURMEL_DESKTOP_ENTRY}")

# The Exec rules of the desktop entry format: a path with reserved characters is quoted, and
# inside the quotes " ` $ \ are escaped; % always doubles. Then the value's own escape of \.
set(exec "${MURMEL_EXECUTABLE}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")

# Spliced in as plain text: a regex replacement would take the backslashes for its own escapes.
# The first Exec line is the entry's own; the actions' lines begin with it.
file(READ "${entry}" text)
string(REGEX MATCH "\nExec=[^\n]*" line "${text}")
string(REPLACE "${line}" "\nExec=${exec}" text "${text}")
file(WRITE "${entry}" "${text}")
