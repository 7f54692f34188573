// PGXPROG in DOSBox, which has no driver: the usage text, the refusals and
// the "no driver" runs give the same bytes and exit codes there as on the
// emulated PC.
#include <gtest/gtest.h>

#include "prog_pc.h"
#include "tests/dosbox/dosbox_session.h"
#include "tests/dosbox/launch.h"

#ifndef SAMPLE_HEX
#error "SAMPLE_HEX must name the 24C02 sample"
#endif

using namespace pgxprog_test;

namespace {

TEST(Dosbox, UsageAndNoDriverAsOnTheEmulatedPc) {
    if (!dosbox_test::dosbox_available())
        GTEST_SKIP() << "dosbox is not installed";
    const char* const args[] = {
        "",
        "/?",
        "24c02 read DUMP.HEX",
        "24C02 WRITE 24C02.HEX",
        "16F84A BLANK",
        "24C16 ERASE",
        "24C02 WRITE MISSING.HEX",
        "24C32 READ DUMP.HEX",
    };
    FILE* f = fopen(SAMPLE_HEX, "rb");
    ASSERT_NE(f, nullptr);
    std::string sample;
    for (int c; (c = fgetc(f)) != EOF;)
        sample += (char)c;
    fclose(f);

    // PGXPROG on H:, the sample in C:\, the current directory.
    dosbox_test::Session session;
    session.programs = {{"PGXPROG", PGXPROG_EXE}};
    session.fixtures = {{"C:\\24C02.HEX", dosbox_test::Bytes(sample.begin(), sample.end())}};
    for (const char* a : args)
        session.steps.push_back({std::string("PGXPROG ") + a});
    session.timeout_seconds = 120;
    auto outcomes = dosbox_test::run_session(session).steps;
    ASSERT_EQ(outcomes.size(), std::size(args));

    ProgPc pc;
    pc.m.drives().write_file("24C02.HEX", sample);
    for (size_t i = 0; i < std::size(args); i++) {
        ProgRun r = pc.prog(args[i]);
        EXPECT_EQ(outcomes[i].out, r.out) << "PGXPROG " << args[i];
        EXPECT_EQ(outcomes[i].exit_code, r.exit_code()) << "PGXPROG " << args[i];
    }
    EXPECT_EQ(outcomes[2].exit_code, 2);
    EXPECT_FALSE(pc.m.drives().file_exists("DUMP.HEX"));
}

}  // namespace
