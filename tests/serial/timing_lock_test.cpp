// The timing lock (emu/devices/timing_lock.h) on the host's clock, and the
// option that configures a host serial port.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "emu/devices/host_serial.h"
#include "emu/devices/timing_lock.h"

namespace {

using emu::kPicosPerMicro;
using emu::Picos;
using emu::WallNanos;

void sleep_nanos(int64_t ns) {
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    nanosleep(&ts, nullptr);
}

// Operations at virtual times 0, 100 us, 200 us ...; the one at index
// `slow` takes 3 ms (a slow call, a preempted process).
struct Op {
    Picos at;
    int64_t start, end;
};

std::vector<Op> run_ops(emu::TimingLock& lock, int count, int slow) {
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        Picos v = Picos(i) * 100 * kPicosPerMicro;
        int64_t start = lock.wait(v);
        if (i == slow)
            sleep_nanos(3000000);
        int64_t end = WallNanos();
        lock.done(v, end);
        ops.push_back({v, start, end});
    }
    return ops;
}

TEST(TimingLock, KeepsEveryVirtualGapAfterTheLastOperationEnded) {
    emu::TimingLock lock;
    lock.start(0, WallNanos());
    std::vector<Op> ops = run_ops(lock, 20, 5);
    for (size_t i = 1; i < ops.size(); ++i) {
        int64_t gap = int64_t((ops[i].at - ops[i - 1].at) / 1000);
        EXPECT_GE(ops[i].start - ops[i - 1].end, gap) << "operation " << i;
    }
    // The slow one put the lock behind by about its 3 ms, and it stays so.
    EXPECT_GE(lock.offset(), 2900000);
    int64_t behind = lock.offset();
    run_ops(lock, 5, -1);
    EXPECT_GE(lock.offset(), behind);
}

TEST(TimingLock, OperationsAreNotEarlierThanTheirVirtualTime) {
    emu::TimingLock lock;
    int64_t wall0 = WallNanos();
    lock.start(0, wall0);
    for (const Op& op : run_ops(lock, 10, -1))
        EXPECT_GE(op.start - wall0, int64_t(op.at / 1000));
}

TEST(TimingLock, OffWaitsForNothing) {
    // An operation 10 s of virtual time ahead: a lock that is on sleeps
    // 10 s for it, one that is off goes at once (the bound leaves seconds
    // for a loaded machine).
    emu::TimingLock lock(false);
    lock.start(0, WallNanos());
    int64_t before = WallNanos();
    lock.wait(10 * emu::kPicosPerSecond);
    EXPECT_LT(WallNanos() - before, 5000000000LL);
    // A slow call does not put it behind.
    run_ops(lock, 10, 5);
    EXPECT_EQ(lock.offset(), 0);
}

TEST(HostSerialOption, ParsesDeviceSettleAndLock) {
    struct Case {
        const char* spec;
        const char* error;  // part of the message, "" when accepted
        const char* device;
        Picos settle;
        bool lock;
    };
    const Case cases[] = {
        {"serial:/dev/ttyS0", "", "/dev/ttyS0", 10 * kPicosPerMicro, true},
        {"serial:/dev/ttyUSB0,settle=16000", "", "/dev/ttyUSB0", 16000 * kPicosPerMicro, true},
        {"serial:/dev/ttyS1,lock=off,settle=0", "", "/dev/ttyS1", 0, false},
        {"serial:", "needs a device", "", 0, true},
        {"serial:/dev/ttyS0,settle=", "microseconds", "", 0, true},
        {"serial:/dev/ttyS0,settle=-5", "microseconds", "", 0, true},
        {"serial:/dev/ttyS0,settle=2000000", "microseconds", "", 0, true},
        {"serial:/dev/ttyS0,speed=9600", "'speed=9600'", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        emu::HostSerialSettings s;
        std::string error = emu::parse_host_serial(c.spec, &s);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(s.device, c.device);
        EXPECT_EQ(s.settle, c.settle);
        EXPECT_EQ(s.lock, c.lock);
    }
}

}  // namespace
