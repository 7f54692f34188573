// kepconv: screen-capture files to PNG pictures and text, and back.
#include <csignal>
#include <iostream>
#include <new>

#include "cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Past a file-size limit (ulimit -f) a write fails with EFBIG, and the
    // failure is reported and cleaned up like any other, instead of the
    // signal ending kepconv mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return kepconv::run_kepconv(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // Inputs and outputs are bounded, but the machine may still have
        // less memory than the largest of them takes.
        std::cerr << "kepconv: out of memory\n";
        return kepconv::kExitFailed;
    }
}
