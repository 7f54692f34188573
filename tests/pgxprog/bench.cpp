// PGXPROG's programming times on the emulated PC: WRITE (with its verify)
// of a full 24C02 and of a full PIC16F84A, in virtual time, per profile,
// next to the floor that the chips and the driver set:
//
//   floor = the chips' internal write and erase times
//         + what the driver's calls take on that machine (measured here by
//           calling SETPIN and GETPIN from the host) for every line change,
//           line read or clocked bit the protocol needs, every start
//           sequence and every SETPIN on VCC
//
// Everything else (call overhead, the poll that ends each write cycle,
// PGXPROG's own waits) is what the program adds. Goal: within 15 %.
//
//   pgxprog_bench            every profile, timer mode 3
//   pgxprog_bench 2          the same in mode 2
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emu/chips/eeprom24c.h"
#include "emu/chips/pic16f84a.h"
#include "prog_pc.h"

using namespace pgxprog_test;

namespace {

// What the driver's calls cost on this machine, measured by calling
// SETPIN and GETPIN from the host as a client would: the floor of any
// program that works through them.
struct DriverTimes {
    double line = 0;        // SETPIN(SDA or SCL) that changes the line
    double get_sda = 0;     // GETPIN(SDA)
    double bit_out = 0;     // SETPIN(DATA), SETPIN(CLOCK, 1), SETPIN(CLOCK, 0)
    double bit_in = 0;      // SETPIN(CLOCK, 1), GETPIN(DATA) reading 1
    double bit_in_low = 0;  // the same, the chip pulling the line low
    double probe = 0;       // SETPIN(VCC)
    double start = 0;       // the start sequence before the first bit
};

struct Client {
    emu::Machine& m;
    uint16_t seg = 0, set_off = 0, get_off = 0;

    explicit Client(emu::Machine& machine) : m(machine) {
        auto entry = [&](const char* name, uint16_t* off) {
            std::vector<uint8_t> bytes(name, name + strlen(name) + 1);
            m.write(m.client().seg(), 0x20, bytes);
            emu::Regs in;
            emu::Regs::set16(in.eax, 6);
            in.es = m.client().seg();
            emu::Regs::set16(in.esi, 0x20);
            emu::CallResult r = m.client().call_interrupt(0x52, in);
            seg = r.regs.es;
            *off = r.regs.si();
        };
        entry("SETPIN", &set_off);
        entry("GETPIN", &get_off);
    }
    // Virtual time of a run of calls, in microseconds.
    template <class F>
    double time(F calls) {
        emu::Picos t0 = m.now();
        calls();
        return double(m.now() - t0) / double(emu::kPicosPerMicro);
    }
    void set(uint16_t pin, uint16_t v) { m.client().far_call(seg, set_off, {pin, v}, emu::Regs{}); }
    void get(uint16_t pin) { m.client().far_call(seg, get_off, {pin}, emu::Regs{}); }
};

DriverTimes measure_driver(const emu::Profile& profile, int mode) {
    emu::FixedTarget socket;
    ProgPc pc(&socket, profile, mode);
    pc.pgx21("COM1");
    Client c(pc.m);
    DriverTimes d;
    const int n = 64;
    enum { VCC = 2, DATA = 4, CLOCK = 5, SDA = 6, SCL = 7 };
    d.probe = c.time([&] { c.set(VCC, 1); });
    d.start = c.time([&] {
        c.set(DATA, 0);
        c.set(CLOCK, 1);
        c.set(CLOCK, 0);
    });
    d.bit_out = c.time([&] {
        for (int i = 0; i < n; i++) {
            c.set(DATA, i & 1);
            c.set(CLOCK, 1);
            c.set(CLOCK, 0);
        }
    }) / n;
    d.start -= d.bit_out;
    auto clocked_reads = [&] {
        for (int i = 0; i < n; i++) {
            c.set(CLOCK, 1);
            c.get(DATA);
        }
    };
    d.bit_in = c.time(clocked_reads) / n;
    d.line = c.time([&] {
        for (int i = 0; i < n; i++)
            c.set(i & 1 ? SCL : SDA, i >> 1 & 1 ? 0 : 1);
    }) / n;
    d.get_sda = c.time([&] {
        for (int i = 0; i < n; i++)
            c.get(SDA);
    }) / n;
    socket.set_wiring(emu::Wiring::kStuckLow);  // no probe since: the line mode stays
    d.bit_in_low = c.time(clocked_reads) / n;
    return d;
}

// The line changes an I2C master needs (SDA only when it changes).
struct I2cEdges {
    long edges = 0, reads = 0;
    bool sda = false, scl = false, idle = false;
    void set_sda(bool v) {
        if (v != sda) {
            edges++;
            sda = v;
        }
    }
    void set_scl(bool v) {
        edges++;
        scl = v;
    }
    void begin() {
        sda = false;
        set_sda(true);
        set_scl(true);
        idle = true;
    }
    void start() {
        if (!idle) {
            set_sda(true);
            set_scl(true);
        }
        set_sda(false);
        set_scl(false);
        idle = false;
    }
    void stop() {
        set_sda(false);
        set_scl(true);
        set_sda(true);
        idle = true;
    }
    void bit(bool b) {
        set_sda(b);
        set_scl(true);
        set_scl(false);
    }
    void in() {
        reads++;
        bit(true);
    }
    void write(uint8_t byte) {
        for (int i = 7; i >= 0; i--)
            bit(byte >> i & 1);
        in();
    }
    void read(bool more) {
        for (int i = 0; i < 8; i++)
            in();
        bit(!more);
    }
};

double millis(emu::Picos ps) { return double(ps) / double(emu::kPicosPerMilli); }

void print(const char* what, const char* profile, double measured_ms, double floor_ms, int violations) {
    std::printf("  %-8s %-7s %10.1f ms   floor %10.1f ms   %+6.1f %%   %d violations\n", what, profile, measured_ms,
                floor_ms, 100.0 * (measured_ms / floor_ms - 1.0), violations);
}

void bench_eeprom(const emu::Profile& profile, int mode) {
    emu::Eeprom24c chip(emu::Eeprom24c::k24c02);
    ProgPc pc(&chip, profile, mode);
    pc.pgx21("COM1");
    std::vector<uint8_t> image(256);
    for (int i = 0; i < 256; i++)
        image[i] = uint8_t(i * 37 + 11);
    pc.m.drives().write_file("FULL.BIN", std::string(image.begin(), image.end()));
    emu::Picos t0 = pc.m.now();
    ProgRun r = pc.prog("24C02 WRITE FULL.BIN");
    emu::Picos took = pc.m.now() - t0;
    if (r.exit_code() != 0 || chip.memory() != image)
        std::printf("  24C02 WRITE failed (%d): %s", r.exit_code(), r.out.c_str());

    DriverTimes d = measure_driver(profile, mode);
    I2cEdges e;
    e.begin();
    for (int page = 0; page < 256; page += 8) {
        e.start();
        e.write(0xA0);
        e.write(uint8_t(page));
        for (int i = 0; i < 8; i++)
            e.write(image[page + i]);
        e.stop();
    }
    e.start();
    e.write(0xA0);
    e.write(0);
    e.start();
    e.write(0xA1);
    for (int i = 0; i < 256; i++)
        e.read(i < 255);
    e.stop();
    e.set_scl(false);
    // Plus the check that the line follows DTR (one read).
    double floor_us = 32 * 10000.0 + e.edges * d.line + (e.reads + 1) * d.get_sda + 2 * d.probe;
    print("24C02", profile.name.c_str(), millis(took), floor_us / 1000, int(chip.violations().size()));
}

// Every cell of a PIC16F84A written: program memory, IDs, configuration
// and data memory.
void fill_full_pic(emu::Pic16f84a& want) {
    for (int w = 0; w < 1024; w++)
        want.program()[w] = uint16_t((w * 0x2A5 + 0x123) % 0x3FFF);
    for (int i = 0; i < 4; i++)
        want.id()[i] = uint16_t(i + 1);
    want.config() = 0x3FF1;
    for (int b = 0; b < 64; b++)
        want.data_memory()[b] = uint8_t(b * 3 + 1);
}

// The bits a WRITE of `want` moves: sent, read as 1, read as 0 (the chip
// pulling the line low).
struct PicBits {
    long out = 0, in = 0, pulled = 0;
};

// Bits sent (commands and load frames) and read (16 per read frame,
// those the chip pulls low apart): the device ID, the chip erase and
// the data-memory erase, program memory, data memory, then the IDs and
// the configuration word. Every cell is read back.
PicBits pic_write_bits(const emu::Pic16f84a& want, uint16_t device_id) {
    const long command = 6, frame = 16;
    PicBits n;
    auto zeros = [](uint16_t w) { return 14 - __builtin_popcount(w); };
    n.out += command + frame + 6 * command + command;  // Load Configuration, to 2006h, read
    n.in += frame;
    n.pulled += zeros(device_id);
    n.out += command + frame + 7 * command + 5 * command;  // erase at 2007h: 01 07 08, 01 07
    n.out += command + frame + 5 * command;                // data memory: Load, 01 07 08, 01 07
    auto cell = [&](uint16_t value, bool loaded) {
        n.out += (loaded ? command + frame : 0) + command + command + command;
        n.in += frame;
        n.pulled += zeros(value);
    };
    for (int w = 0; w < 1024; w++)
        cell(want.program()[w], true);
    for (int b = 0; b < 64; b++)
        cell(want.data_memory()[b], true);
    n.out += command + frame;  // Load Configuration with ID 0
    for (int i = 0; i < 4; i++)
        cell(want.id()[i], i > 0);
    cell(want.config(), true);
    n.out += 3 * command - command;  // increments past 2004h-2006h; none after 2007h
    n.in -= n.pulled;
    return n;
}

void bench_pic(const emu::Profile& profile, int mode) {
    emu::Pic16f84a chip;
    ProgPc pc(&chip, profile, mode);
    pc.pgx21("COM1");
    emu::Pic16f84a want;
    fill_full_pic(want);
    pc.m.drives().write_file("FULL.HEX", want.to_hex());
    emu::Picos t0 = pc.m.now();
    ProgRun r = pc.prog("16F84A WRITE FULL.HEX");
    emu::Picos took = pc.m.now() - t0;
    if (r.exit_code() != 0 || chip.to_hex() != want.to_hex())
        std::printf("  16F84A WRITE failed (%d): %s", r.exit_code(), r.out.c_str());

    PicBits bits = pic_write_bits(want, chip.device_id);
    DriverTimes d = measure_driver(profile, mode);
    // The chips' cycles as the model times them after the maker's and the
    // peers' figures: two erases, program and ID words, data bytes.
    const emu::Pic16f84a::Timing t;
    auto us = [](emu::Picos p) { return double(p) / double(emu::kPicosPerMicro); };
    double internal_us = 2 * us(t.t_bulk_erase) + (1024 + 4 + 1) * us(t.t_program) + 64 * us(t.t_data_erase_program);
    // Plus the check that the data line follows DTR (two line changes, one
    // read); a session for the device ID, the erase, program memory and
    // data memory, each with the driver's start sequence.
    double driver_us = bits.out * d.bit_out + bits.in * d.bit_in + bits.pulled * d.bit_in_low + 4 * d.start +
                       5 * d.probe + 2 * d.line + d.get_sda;
    print("16F84A", profile.name.c_str(), millis(took), (internal_us + driver_us) / 1000,
          int(chip.violations().size()));
}

}  // namespace

int main(int argc, char** argv) {
    int mode = argc > 1 ? std::atoi(argv[1]) : 3;
    std::printf("PGXPROG WRITE with verify, full chip, virtual time (timer mode %d)\n", mode);
    for (const std::string& name : emu::Profile::names()) {
        emu::Profile profile;
        emu::Profile::by_name(name, &profile);
        bench_eeprom(profile, mode);
        bench_pic(profile, mode);
    }
    return 0;
}
