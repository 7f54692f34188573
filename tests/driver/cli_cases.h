// Runs of PGX21 whose outcome does not depend on the PC beyond its BIOS
// port table (COM1 and COM2 present with nothing answering a probe, COM3
// and COM4 absent) and an interrupt 52h that no driver answers: the same
// bytes and exit codes on every DOS.
#pragma once
#include <string>
#include <vector>

namespace driver_test {

struct CliCase {
    const char* args;
    const char* out;
    int exit_code;
};

inline const std::vector<CliCase>& portless_cases() {
    static const char kSyntax[] = "Syntax:\r\n"
                                  "  PGX21 COMn   - Install on COMn\r\n"
                                  "  PGX21 REMOVE - Remove PGX21\r\n";
    static const std::vector<CliCase> cases = {
        {"", kSyntax, 0},
        {"BYPASS", kSyntax, 0},
        {"HIGH bypass h", kSyntax, 0},
        {"COM5 OM1 COM12 XYZ", kSyntax, 0},
        {"COM3", "COM3 does not exist, Driver not loaded!\r\n", 1},
        {"com4", "COM4 does not exist, Driver not loaded!\r\n", 1},
        {"COM1 BYPASS COM3", "COM3 does not exist, Driver not loaded!\r\n", 1},
        {"COM1", "Programmer not found at COM1\r\n", 1},
        {"COM3 co", "Programmer not found at COM1\r\n", 1},
        {"HIGH COM2", "Programmer not found at COM2\r\n", 1},
        {"REMOVE", "Error uninstalling Driver\r\n", 1},
        {"COM1 r COM3", "Error uninstalling Driver\r\n", 1},
    };
    return cases;
}

}  // namespace driver_test
