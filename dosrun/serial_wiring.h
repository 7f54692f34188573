#pragma once
#include <cstdio>
#include <memory>

#include "dosrun/dosrun.h"
#include "dosrun/terminal_pc.h"
#include "emu/devices/host_serial.h"
#include "emu/machine/machine.h"

namespace dosrun {

// --com1 serial:DEVICE (host_serial.h): the port is opened and claimed
// before anything runs, COM1's registers go through the gate that keeps the
// port's timing, and at the end its lines are dropped, its figures told and
// its side added to the trace.
struct HostSerialWiring {
    std::unique_ptr<HostSerial> port;
    std::unique_ptr<SerialGate> gate;

    // Returns -1 to go on, else an exit code.
    int open(const HostSerialSettings& settings) {
        port.reset(new HostSerial(settings));
        std::string error = port->open();
        if (error.empty())
            return -1;
        std::fprintf(stderr, "dosrun: --com1 serial:%s\n", error.c_str());
        return kExitUsage;
    }
    void attach(Machine& m) {
        gate.reset(new SerialGate(m.com(1), *port));
        m.ports().attach(0x3F8, 0x3FF, gate.get());
    }
    // Once the terminal's signal handlers are set: the port's wrap them.
    void start(Machine& m, TerminalPc& pc) {
        HostSerial::guard_process(port.get());
        port->start(m.now());
        pc.set_serial(port.get());
    }
    void end() { port->finish(); }
    // The port's side of the trace goes in with save_outputs().
    void report() { std::fprintf(stderr, "dosrun: serial port %s\n", port->describe().c_str()); }
};

}  // namespace dosrun
