// The table of MS-DOS cases (msdos_cases.h) in headless DOSBox, the rows
// it agrees on: one DOSBox session, each row in a directory C:\Rn of its
// own, run as COMMAND /C T.BAT with its output redirected to a file
// (compared when the batch file redirects nothing itself) and its files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dosbox/dosbox_session.h"
#include "tests/dosbox/launch.h"
#include "tests/session/msdos_cases.h"

using namespace dosbox_test;
using namespace msdos_table;

namespace {

Fixture fixture(const std::string& dir, const File& f) {
    Fixture x;
    x.path = dir + f.name;
    x.bytes.assign(f.bytes.begin(), f.bytes.end());
    x.read_only = f.read_only;
    x.directory = !f.name.empty() && f.name.back() == '\\';
    if (x.directory)
        x.path.pop_back();
    return x;
}

TEST(MsDos, TheRowsDosboxAgreesOn) {
    if (!dosbox_available())
        GTEST_SKIP() << "no dosbox";
    std::vector<Row> all = rows(), agreed;
    std::copy_if(all.begin(), all.end(), std::back_inserter(agreed), [](const Row& r) { return !*r.dosbox; });
    Session session;
    for (size_t i = 0; i < agreed.size(); i++) {
        std::string dir = "C:\\R" + std::to_string(i) + "\\";
        session.fixtures.push_back(fixture("", File{dir, ""}));
        for (const File& f : agreed[i].files)
            session.fixtures.push_back(fixture(dir, f));
        session.fixtures.push_back(fixture(dir, File{"T.BAT", crlf(agreed[i].batch)}));
        session.steps.push_back(typed("CD \\R" + std::to_string(i)));
        session.steps.push_back(typed("COMMAND /C T.BAT > H:\\OUT" + std::to_string(2 * i + 2) + ".TXT"));
    }
    session.timeout_seconds = 120;
    SessionResult r = run_session(session);
    ASSERT_FALSE(r.timed_out) << r.log;
    for (size_t i = 0; i < agreed.size(); i++) {
        const Row& row = agreed[i];
        SCOPED_TRACE(row.doc);
        std::string dir = "C:\\R" + std::to_string(i) + "\\";
        // After a redirection inside the batch file DOSBox writes to the
        // console, not back to the COMMAND /C file: such rows are compared
        // by their files.
        if (row.batch.find_first_of("<>|") == std::string::npos)
            EXPECT_EQ(lines_of(r.steps[2 * i + 1].out), row.out);
        for (auto& [name, bytes] : row.after) {
            const Bytes* b = r.file(dir + name);
            EXPECT_EQ(b ? std::string(b->begin(), b->end()) : "(none)", bytes) << name;
        }
        std::vector<std::string> names;
        for (auto& [path, bytes] : r.files)
            if (path.compare(0, dir.size(), dir) == 0 && path.find('\\', dir.size()) == std::string::npos)
                names.push_back(path.substr(dir.size()));
        if (!row.names.empty())
            EXPECT_EQ(names, row.names);
    }
}

}  // namespace
