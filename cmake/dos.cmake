# Building real-mode DOS executables with the host g++ in -m16 mode.
#
# Every DOS object is compiled freestanding for a 386 in 16-bit mode and
# linked by GNU ld with rt/mz.ld, whose rt/mz_header.ld writes the MZ
# header itself: one segment for code, data and stack, no relocations.

set(DOS_CXX_FLAGS
  -m16 -march=i386 -Oz -mregparm=3 -mpreferred-stack-boundary=2
  -fomit-frame-pointer
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fcf-protection=none -fno-stack-protector -fno-delete-null-pointer-checks
  -fno-threadsafe-statics -fno-use-cxa-atexit -fno-builtin
  -ffunction-sections -fdata-sections
  # Arrays at their type's own alignment: gcc would pad large ones to 32
  # bytes, and in an executable image every padding byte is a file byte.
  -malign-data=abi
  -Wall -Wextra -Wno-unused-parameter)

set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/rt/mz.ld)
# The MZ header that every linker script INCLUDEs (found through -L).
set(DOS_MZ_HEADER ${CMAKE_SOURCE_DIR}/rt/mz_header.ld)

# add_dos_objects(<target> <sources...>)
# An object library of DOS code (C++ and .S with explicit .code16).
function(add_dos_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS} -std=gnu++17>
    $<$<COMPILE_LANGUAGE:ASM>:-m16 -march=i386>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# add_dos_executable(<target> OUTPUT <NAME.EXE> OBJECTS <object libs...>
#                    [STACK <bytes>] [SCRIPT <linker script>])
# Links the object libraries into an MZ executable in the current binary
# directory; a link map goes beside it. SCRIPT replaces rt/mz.ld.
function(add_dos_executable target)
  cmake_parse_arguments(A "" "OUTPUT;STACK;SCRIPT" "OBJECTS" ${ARGN})
  if(NOT A_STACK)
    set(A_STACK 2048)
  endif()
  if(NOT A_SCRIPT)
    set(A_SCRIPT ${DOS_LINKER_SCRIPT})
  endif()
  set(objs)
  foreach(lib ${A_OBJECTS})
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${A_OUTPUT})
  # ld collects unused sections only when it writes ELF, so link to ELF
  # first and let objcopy write the file image (header, code and data).
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections
            --oformat elf32-i386 --no-warn-rwx-segments -z noexecstack
            --defsym=__stack_size=${A_STACK}
            -L ${CMAKE_SOURCE_DIR} -T ${A_SCRIPT} -Map=${out}.map -o ${out}.elf ${objs}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${out}.elf ${out}
    DEPENDS ${A_OBJECTS} ${objs} ${A_SCRIPT} ${DOS_MZ_HEADER}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking DOS executable ${A_OUTPUT}")
  add_custom_target(${target} ALL DEPENDS ${out})
  set_target_properties(${target} PROPERTIES DOS_EXE ${out})
endfunction()
