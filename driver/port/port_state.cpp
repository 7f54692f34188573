// The port-layer state: one instance, zero at program start.
#include "driver/port/line.h"

extern "C" {
uint16_t PortBase;
ProbeStatusValue ProbeStatus;
LineModeValue LineMode;
uint8_t LastReadBit;
uint8_t ModemControlShadow;
}
