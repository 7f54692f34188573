# What the build needs from the host, looked for once at configure time.
# A missing piece stops the configuration with the Debian package that
# provides it; nothing is left out silently.
#
#   KEP_TESTS (ON): the test suites, which also need GoogleTest and DOSBox.
#   ./run.sh configures its own folder, build-run/, with KEP_TESTS=OFF.

# kep_require(<what> <found> <package>)
function(kep_require what found package)
  if(NOT ${found})
    message(FATAL_ERROR
      "${what} not found: install the Debian package ${package} "
      "(tools/install-deps.sh installs everything the build needs).")
  endif()
endfunction()

# The DOS executables: GNU ld writing i386 ELF and objcopy writing the image.
kep_require("GNU ld (CMAKE_LINKER)" CMAKE_LINKER binutils)
kep_require("objcopy (CMAKE_OBJCOPY)" CMAKE_OBJCOPY binutils)

# The emulated PC: Unicorn, found through pkg-config.
find_package(PkgConfig QUIET)
kep_require("pkg-config" PKG_CONFIG_FOUND pkg-config)
pkg_check_modules(UNICORN QUIET IMPORTED_TARGET unicorn)
kep_require("The Unicorn CPU emulator library (pkg-config module unicorn)" UNICORN_FOUND libunicorn-dev)

option(KEP_TESTS "Build the test suites (needs GoogleTest and DOSBox)" ON)
if(KEP_TESTS)
  find_package(GTest QUIET)
  kep_require("GoogleTest" GTest_FOUND libgtest-dev)
  include(GoogleTest)
  find_program(DOSBOX_PROGRAM dosbox)
  kep_require("DOSBox (the second DOS for the end-to-end tests)" DOSBOX_PROGRAM dosbox)
endif()
