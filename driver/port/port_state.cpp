// The port-layer state: one instance, zero at program start.
#include "driver/port/line.h"

extern "C" {
uint16_t PortBase;
uint8_t ProbeStatus;
uint8_t LineMode;
uint8_t LastReadBit;
uint8_t ModemControlShadow;
}
