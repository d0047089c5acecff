# The hardening Debian builds its programs with (dpkg-buildflags with
# hardening=+all): fortified libc calls, stack protector, stack clash
# protection, control-flow protection where the target has it, a position
# independent executable, and a read-only relocation table bound at start.
option(ZORVANE_HARDENING "Build with Debian's hardening flags" ON)
if(NOT ZORVANE_HARDENING)
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-Werror=format-security)
# Code generation flags go to the link too: with link-time optimisation the
# code, and the note that marks it control-flow protected, is made there.
set(codegen -fstack-protector-strong)
set(optional -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  list(APPEND optional -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND optional -mbranch-protection=standard)
endif()
# A flag the compiler only warns about (clang: "argument unused") is left out.
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag IN LISTS optional)
  string(MAKE_C_IDENTIFIER "ZORVANE_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    list(APPEND codegen ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(${codegen})
add_link_options(${codegen})
# Fortification needs the optimiser, and would hide from the sanitizers
# the calls they check.
if(NOT ZORVANE_SANITIZE AND NOT ZORVANE_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
