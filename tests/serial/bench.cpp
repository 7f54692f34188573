// Programming a chip from Linux through a serial port, in wall-clock time:
// PGX21 and PGXPROG in dosrun --com1 serial:DEVICE, beside PonyProg (what
// a user of the field would run instead) on the same fake serial port and
// latency profile (tests/peer/fakeport/fakeport.h). Each run writes a full
// chip and verifies it; the chip models count the rules broken in wall-
// clock time. Goal: faster than PonyProg on every chip, with 0 violations.
//
//   serial_bench          every chip on the profiles none and pci, the
//                         24C01 and 24C02 on usb
//   serial_bench CHIP...  those chips only (24c01 ... 24c16, pic16f84a)
//
// The usb profile reports modem status every 16 ms: every bit read costs
// that much, so the larger chips take many minutes there and are left out.
// PonyProg does not wait for a status report: what it reads there is
// stale.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "tests/serial/serial_session.h"

using namespace serial_test;

namespace {

struct BenchCase {
    const char* latency;
    const char* chip;       // FAKEPORT_CHIP
    const char* device;     // PGXPROG's name
    const char* pony;       // PonyProg's SELECTDEVICE
    const char* interface;  // PonyProg's InterfaceType
    unsigned size;          // EEPROM bytes; 0: the PIC
};

const BenchCase kCases[] = {
    {"none", "24c02", "24C02", "2402", "SI-ProgAPI", 256},
    {"none", "24c16", "24C16", "2416", "SI-ProgAPI", 2048},
    {"none", "pic16f84a", "16F84A", "PIC16F84A", "JDM-API", 0},
    {"pci", "24c02", "24C02", "2402", "SI-ProgAPI", 256},
    {"pci", "24c16", "24C16", "2416", "SI-ProgAPI", 2048},
    {"pci", "pic16f84a", "16F84A", "PIC16F84A", "JDM-API", 0},
    {"usb", "24c01", "24C01", "2401-A", "SI-ProgAPI", 128},
    {"usb", "24c02", "24C02", "2402", "SI-ProgAPI", 256},
};

std::string eeprom_image(unsigned size) { return peer_test::pattern_bytes(size, 0x2545F491u); }

// A full PIC16F84A: every program word, the configuration word (no code
// protection) and every data byte, in the 8-bit merged layout.
std::string pic_image() {
    std::map<uint32_t, uint8_t> bytes;
    uint32_t x = 0x1234567u;
    auto word = [&](uint32_t address, uint16_t value) {
        bytes[address] = uint8_t(value);
        bytes[address + 1] = uint8_t(value >> 8);
    };
    for (uint32_t w = 0; w < 1024; ++w) {
        x = x * 1103515245u + 12345u;
        word(2 * w, uint16_t((x >> 16) & 0x3FFF));
    }
    word(0x400E, 0x3FF1);
    for (uint32_t b = 0; b < 64; ++b)
        word(0x4200 + 2 * b, uint16_t(b * 3 + 1));
    return emu::format_intel_hex(bytes);
}

std::string ponyprog_conf(const BenchCase& c) {
    return std::string("[General]\n") + "InterfaceType=" + c.interface +
           "\nPortNumber=0\nBogoMipsX1000=1000\nPonyProgVers=3.1.3\n"
           "JDM-CmdToCmdDelay=100\n"
           "\n[LegacyPorts]\nCOMDevName=/dev/ttyS\nCOMDevList=/dev/ttyS0\nAutoDetectPorts=false\n"
           "\n[Preferences]\nSkipStartupDialog=YES\nSoundEnabled=NO\n";
}

struct Figure {
    bool ok = false;
    double seconds = 0;
    int violations = -1;
    std::string why;  // of a failure, when known
};

Figure run_ours(const BenchCase& c, double limit) {
    Drive drive;
    std::string file = c.size ? "IMAGE.BIN" : "IMAGE.HEX";
    write_file(drive.dir() / file, c.size ? eeprom_image(c.size) : pic_image());
    Session s = drive.run(serial_spec(c.latency), c.chip, c.latency, {"WRITE.BAT", c.device, file}, limit);
    Figure f;
    f.ok = s.run.ok() && s.run.output.find("verified") != std::string::npos;
    f.seconds = s.run.seconds;
    f.violations = s.violations.ours();
    return f;
}

Figure run_ponyprog(const BenchCase& c, double limit) {
    Figure f;
    if (peer_test::find_program("ponyprog").empty())
        return f;
    TempDir dir("serial-bench-ponyprog");
    std::system(("mkdir -p '" + dir / ".config" + "'").c_str());
    write_file(dir / ".config/PonyProg.conf", ponyprog_conf(c));
    std::string file = c.size ? "image.bin" : "image.hex";
    write_file(dir / file, c.size ? eeprom_image(c.size) : pic_image());
    write_file(dir / "job.e2s", std::string("SELECTDEVICE ") + c.pony + "\nLOAD-ALL " + file + "\nWRITE&VERIFY-ALL\n");
    std::vector<std::string> env = {
        "HOME=" + dir.path(),
        "XDG_CONFIG_HOME=" + dir / ".config",
        "XDG_RUNTIME_DIR=" + dir.path(),
        "QT_QPA_PLATFORM=offscreen",
        "LD_PRELOAD=" FAKEPORT_LIB " " NO_MODAL_LIB,
        "NO_MODAL_LOG=" + dir / "dialogs.txt",
        "FAKEPORT_DEVICE=/dev/ttyS0",
        std::string("FAKEPORT_CHIP=") + c.chip,
        "FAKEPORT_FILE=" + dir / (c.size ? "chip.bin" : "chip.hex"),
        "FAKEPORT_VIOLATIONS=" + dir / "violations.txt",
        std::string("FAKEPORT_LATENCY=") + c.latency,
    };
    PeerRun run = peer_test::run({"ponyprog", dir / "job.e2s"}, dir.path(), env, limit);
    std::string dialogs = read_file(dir / "dialogs.txt");
    f.ok = run.ok() && dialogs.empty();
    if (!f.ok)
        f.why = dialogs.empty() ? run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0) : dialogs;
    f.seconds = run.seconds;
    f.violations = read_violations(dir / "violations.txt").ours();
    return f;
}

std::string show(const Figure& f) {
    char text[64];
    if (f.violations < 0 && !f.ok)
        return "did not run";
    std::snprintf(text, sizeof text, "%8.1f s %5d%s", f.seconds, f.violations, f.ok ? "" : "  FAILED");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> only(argv + 1, argv + argc);
    std::printf("Full write and verify through a serial port, wall-clock time; violations judged by the chip\n"
                "models in wall-clock time (FAILED: the program did not report success)\n\n");
    std::printf("%-6s %-10s %-26s %-26s\n", "port", "chip", "PGXPROG in dosrun  viol.", "PonyProg           viol.");
    int bad = 0;
    for (const BenchCase& c : kCases) {
        bool wanted = only.empty();
        for (const std::string& o : only)
            wanted |= o == c.chip;
        if (!wanted)
            continue;
        double limit = std::string(c.latency) == "usb" ? 300 : 600;
        Figure ours = run_ours(c, limit);
        Figure pony = run_ponyprog(c, limit);
        std::printf("%-6s %-10s %-26s %-26s%s\n", c.latency, c.chip, show(ours).c_str(), show(pony).c_str(),
                    ours.ok && pony.ok && ours.seconds < pony.seconds ? "  faster" : "");
        if (!pony.why.empty())
            std::fprintf(stderr, "PonyProg, %s %s: %s\n", c.latency, c.chip, pony.why.c_str());
        std::fflush(stdout);
        if (!ours.ok || ours.violations != 0)
            ++bad;
    }
    return bad ? 1 : 0;
}
