// Constants that C++ and assembly (.S) files both use, defined once:
//
//   SHARED_CONSTANT(type, name, value)
//   SHARED_GROUP_CONSTANT(group, type, name, value)
//
// are `constexpr type name = value;` in C++, the second inside
// `namespace group`, and `.equ name, value` (`.equ group.name, value`) in
// an .S file that includes the header: bda::kColumns there is
// bda.kColumns. Only the value is shared: an .S file picks its operand
// size itself.
#pragma once

#ifdef __ASSEMBLER__
#define SHARED_CONSTANT(type, name, value) .equ name, value
#define SHARED_GROUP_CONSTANT(group, type, name, value) .equ group.name, value
#else
#include <stdint.h>
#define SHARED_CONSTANT(type, name, value) constexpr type name = value;
#define SHARED_GROUP_CONSTANT(group, type, name, value) \
    namespace group {                                   \
    constexpr type name = value;                        \
    }
#endif
