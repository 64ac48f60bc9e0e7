# The hardening that Debian builds its packages with (dpkg-buildflags with hardening=+all):
# stack protector and stack clash protection, format checks, _FORTIFY_SOURCE, PIE, RELRO with
# immediate binding and, where the compiler has it, control-flow protection. Every flag is
# asked of the compiler or linker first, so g++ and clang each take what they know.
#
# _FORTIFY_SOURCE needs the optimiser to see object sizes and fights the sanitizers' own
# interceptors, so the sanitizer and fuzz builds and the unoptimised ones go without it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(TORQUELL_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT TORQUELL_HARDENING)
  return()
endif()

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(_flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TORQUELL_HAS${_flag}" _var)
  check_cxx_compiler_flag(${_flag} ${_var})
  if(${_var})
    add_compile_options(${_flag})
  endif()
endforeach()
# -Wall brings -Wformat, which the format-security error needs.
add_compile_options(-Werror=format-security)

check_linker_flag(CXX "LINKER:-z,relro,-z,now" TORQUELL_HAS_RELRO_NOW)
if(TORQUELL_HAS_RELRO_NOW)
  add_link_options("LINKER:-z,relro,-z,now")
endif()

if(NOT TORQUELL_SANITIZE AND NOT TORQUELL_FUZZ)
  # Undefined first: a compiler that sets a level of its own would warn of the redefinition.
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
