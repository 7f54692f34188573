// fakeport_probe: works the fake port's lines the way a programming
// program does and prints what it sees, one line a step, for
// fakeport_test.cpp, which runs it under LD_PRELOAD with the settings of
// each case. The scenario is the first argument.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

double seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void show(int fd, const char* step) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
        printf("%s: TIOCMGET failed\n", step);
        return;
    }
    printf("%s: dtr %d rts %d cts %d dsr %d\n", step, !!(bits & TIOCM_DTR), !!(bits & TIOCM_RTS), !!(bits & TIOCM_CTS),
           !!(bits & TIOCM_DSR));
}

void set(int fd, unsigned long request, int bits) { ioctl(fd, request, &bits); }

// DTR and RTS through every modem-line call, then a break.
void lines_scenario(int fd) {
    show(fd, "opened");
    set(fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS);
    show(fd, "both cleared");
    set(fd, TIOCMBIS, TIOCM_DTR);
    show(fd, "dtr set");
    set(fd, TIOCMBIS, TIOCM_RTS);
    show(fd, "rts set");
    set(fd, TIOCMSET, TIOCM_RTS);
    show(fd, "set to rts only");
    printf("break %s\n", ioctl(fd, TIOCSBRK, 0) == 0 && ioctl(fd, TIOCCBRK, 0) == 0 ? "works" : "fails");
}

// Modem status comes every 16 ms and a line call takes 1 ms: CTS follows a
// change of DTR only at the next report, 0-16 ms later (plus the calls
// themselves, and a wide margin: on a loaded machine the probe itself may
// wait for a processor).
void usb_scenario(int fd) {
    double longest = 0, call = 1;
    for (int trial = 0; trial < 5; ++trial) {
        set(fd, TIOCMBIC, TIOCM_DTR);
        usleep(20000);
        double start = seconds();
        set(fd, TIOCMBIS, TIOCM_DTR);
        if (seconds() - start < call)
            call = seconds() - start;
        int bits = 0;
        while (ioctl(fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CTS) && seconds() - start < 0.1) {
        }
        double lag = seconds() - start;
        if (lag > longest)
            longest = lag;
    }
    printf("a line call took %s 1 ms\n", call >= 0.001 ? "at least" : "less than");
    printf("cts followed dtr within 50 ms: %s\n", longest < 0.05 ? "yes" : "no");
    fprintf(stderr, "longest lag %.3f ms\n", longest * 1e3);
    printf("cts lagged over 2.5 ms at least once: %s\n", longest > 0.0025 ? "yes" : "no");
}
}  // namespace

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "lines";
    const char* device = argc > 2 ? argv[2] : "/dev/ttyS0";
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_EXCL);
    if (fd < 0) {
        printf("open failed: %s\n", strerror(errno));
        return 1;
    }
    termios t;
    printf("tcgetattr %s\n", tcgetattr(fd, &t) == 0 ? "works" : "fails");
    cfmakeraw(&t);
    printf("tcsetattr %s\n", tcsetattr(fd, TCSANOW, &t) == 0 ? "works" : "fails");
    int again = open(device, O_RDWR);
    printf("second open %s\n", again < 0 && errno == EBUSY ? "busy" : "not refused");

    if (strcmp(scenario, "lines") == 0)
        lines_scenario(fd);
    else if (strcmp(scenario, "usb") == 0)
        usb_scenario(fd);
    close(fd);
    printf("closed\n");
    return 0;
}
