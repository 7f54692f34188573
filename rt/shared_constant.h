// Constants that C++ and assembly (.S) files both use, defined once:
//
//   SHARED_CONSTANT(type, name, value)
//
// is `constexpr type name = value;` in C++ and `.equ name, value` in an .S
// file that includes the header. Only the value is shared: an .S file
// picks its operand size itself.
#pragma once

#ifdef __ASSEMBLER__
#define SHARED_CONSTANT(type, name, value) .equ name, value
#else
#include <stdint.h>
#define SHARED_CONSTANT(type, name, value) constexpr type name = value;
#endif
