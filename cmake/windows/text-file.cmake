# Writes a text file for the Windows package, every line ended by CR LF:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DMANDOC=mandoc] -P text-file.cmake
#
# With MANDOC, INPUT is a manual page (mdoc) and the text is its Windows
# manual: the page with its register Wi set to 1, which chooses the text in
# Windows terms, rendered as plain text 79 columns wide, so that no line fills
# a whole line of an 80-column console (which would wrap it and add an empty
# line); mandoc's ASCII output with its backspace overstrike (bold,
# underline) taken out, and its heading "TOOL(1) General Commands Manual
# TOOL(1)" replaced by one that names the OUTPUT file. Without MANDOC, INPUT is
# copied as it is.
if(DEFINED MANDOC)
  file(READ "${INPUT}" page)
  string(REGEX MATCH "\n\\.nr Wi 0\n" switch "${page}")
  if(switch STREQUAL "")
    message(FATAL_ERROR "${INPUT} has no line \".nr Wi 0\" to choose its Windows text with")
  endif()
  string(REPLACE "\n.nr Wi 0\n" "\n.nr Wi 1\n" page "${page}")
  get_filename_component(name "${OUTPUT}" NAME)
  set(windows_page "${OUTPUT}.1")
  file(WRITE "${windows_page}" "${page}")
  execute_process(COMMAND "${MANDOC}" -T ascii -O width=79 "${windows_page}"
                  OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${windows_page}")
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
  # The heading: the file's name at both ends, the manual's title between.
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} heading)
  if(NOT heading MATCHES "^[A-Z]+\\(1\\) +General Commands Manual +[A-Z]+\\(1\\)$")
    message(FATAL_ERROR "${INPUT}: unexpected heading \"${heading}\"")
  endif()
  set(title "Board tools manual")
  string(LENGTH "${name}" name_length)
  string(LENGTH "${title}" title_length)
  math(EXPR left "(79 - ${title_length}) / 2 - ${name_length}")
  math(EXPR right "79 - 2 * ${name_length} - ${title_length} - ${left}")
  string(REPEAT " " ${left} left_blanks)
  string(REPEAT " " ${right} right_blanks)
  string(SUBSTRING "${text}" ${end} -1 rest)
  set(text "${name}${left_blanks}${title}${right_blanks}${name}${rest}")
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
