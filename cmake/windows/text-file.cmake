# Writes a text file for the Windows package, every line ended by CR LF:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DMANDOC=mandoc] -P text-file.cmake
#
# With MANDOC, INPUT is a manual page (mdoc), rendered as plain text 79
# columns wide, so that no line fills a whole line of an 80-column console
# (which would wrap it and add an empty line): mandoc's ASCII output with its backspace overstrike (bold,
# underline) taken out. Without it, INPUT is copied as it is.
if(DEFINED MANDOC)
  execute_process(COMMAND "${MANDOC}" -T ascii -O width=79 "${INPUT}"
                  OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
