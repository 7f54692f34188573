// Runs one randomized case on the emulated PC and on the model side by
// side, comparing the screen at every key the viewer waits for, and at the
// end the exit code and every file on the drives.
#pragma once
#include <string>

#include "tests/viewer_model/random_case.h"

namespace viewer_model_test {

struct RunFigures {
    int keys = 0;  // keystrokes fed
    int screens_checked = 0;
    int deletions = 0;  // records the model removed
    int deletions_refused = 0;
    uint64_t instructions = 0;
};

struct RunReport {
    explicit RunReport(const ViewerModel& m) : model(m) {}
    bool agreed = false;
    // On disagreement: the case, the keys with their step numbers, the step
    // at which the program and the model parted, and what each showed.
    std::string why;
    ViewerModel model;  // the model at the end of the run
    RunFigures figures;
};

RunReport run_case(const Case& c, const std::string& kepview_exe);

}  // namespace viewer_model_test
