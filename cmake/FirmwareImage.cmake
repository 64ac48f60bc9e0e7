# The firmware image built into the program. -DTORQUELL_FIRMWARE_HEX=path turns that Intel HEX
# file into the table that "Reload T452" and torquell-cli flash send when no variant file is
# found in the "Hex Files Location" folder; the default build has none.
set(TORQUELL_FIRMWARE_HEX "" CACHE FILEPATH "Intel HEX file built into the program as its firmware image (empty: none)")
if(TORQUELL_FIRMWARE_HEX AND NOT EXISTS "${TORQUELL_FIRMWARE_HEX}")
  message(FATAL_ERROR "TORQUELL_FIRMWARE_HEX: ${TORQUELL_FIRMWARE_HEX} does not exist")
endif()

set(TORQUELL_FIRMWARE_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/download/BuiltInFirmwareTable.cpp)
set(_depends ${CMAKE_SOURCE_DIR}/cmake/HexToTable.cmake)
if(TORQUELL_FIRMWARE_HEX)
  list(APPEND _depends ${TORQUELL_FIRMWARE_HEX})
  message(STATUS "Built-in firmware image: ${TORQUELL_FIRMWARE_HEX}")
endif()
add_custom_command(
  OUTPUT ${TORQUELL_FIRMWARE_TABLE}
  COMMAND ${CMAKE_COMMAND} -DHEX=${TORQUELL_FIRMWARE_HEX} -DOUT=${TORQUELL_FIRMWARE_TABLE}
          -P ${CMAKE_SOURCE_DIR}/cmake/HexToTable.cmake
  DEPENDS ${_depends}
  COMMENT "Built-in firmware table"
  VERBATIM)
