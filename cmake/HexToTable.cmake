# Turns an Intel HEX file into the program's built-in firmware table (g_firmwareImage,
# g_firmwareRecordCount). Run as: cmake -DHEX=<file or empty> -DOUT=<file.cpp> -P HexToTable.cmake
# An empty HEX writes a table without records. Every line must be a record (a colon and
# hexadecimal digits); the program checks the checksums before it sends anything.
if(NOT DEFINED OUT)
  message(FATAL_ERROR "HexToTable: OUT not given")
endif()

set(_body "")
set(_count 0)
if(HEX)
  if(NOT EXISTS "${HEX}")
    message(FATAL_ERROR "HexToTable: ${HEX} does not exist")
  endif()
  file(READ "${HEX}" _text)
  # Only record characters, blanks and line ends: anything else (a list separator, binary
  # data) would not survive the table, and no hex file holds it.
  if(_text MATCHES "[^:0-9A-Fa-f \t\r\n]")
    message(FATAL_ERROR "HexToTable: ${HEX} holds characters that are not part of hex records")
  endif()
  string(REPLACE "\n" ";" _lines "${_text}")
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    if(NOT _line MATCHES "^:[0-9A-Fa-f]+$")
      math(EXPR _at "${_count} + 1")
      message(FATAL_ERROR "HexToTable: ${HEX}: record ${_at} is not a hex record: ${_line}")
    endif()
    string(APPEND _body "    \"${_line}\",\n")
    math(EXPR _count "${_count} + 1")
  endforeach()
  if(_count EQUAL 0)
    message(FATAL_ERROR "HexToTable: ${HEX} holds no records")
  endif()
endif()

if(_count GREATER 0)
  set(_content "// Generated from ${HEX} at build time; do not edit.
#include \"download/BuiltInFirmware.h\"

namespace {
const char* const kRecords[] = {
${_body}};
} // namespace

const char* const* const g_firmwareImage = kRecords;
const int g_firmwareRecordCount = ${_count};
")
else()
  set(_content "// Generated at build time: this build has no built-in firmware image.
#include \"download/BuiltInFirmware.h\"

const char* const* const g_firmwareImage = nullptr;
const int g_firmwareRecordCount = 0;
")
endif()

# Rewritten only when it changes, so that nothing is rebuilt for nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT _old STREQUAL _content)
  file(WRITE "${OUT}" "${_content}")
endif()
