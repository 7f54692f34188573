#include "dosrun/interpreter.h"

namespace emu {
namespace shell {

SessionResult Interpreter::batch(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& typed) {
    if (!load(path, typed.empty() ? path : typed, args, false)) {
        host_.print("Batch file missing\r\n");
        host_.report(path, 0, "cannot read the batch file");
    } else {
        run_batches();
    }
    return result();
}

SessionResult Interpreter::prompt() {
    while (!stopped_ && !exited_) {
        if (echo_)
            host_.print("\r\n" + host_.prompt());  // ECHO OFF hides the prompt, as in DOS
        std::string line;
        if (!read_line(&line)) {
            stopped_ = true;
            break;
        }
        bool echo = echo_;
        run_line(line, 0);
        bool batch = !stack_.empty();
        run_batches();
        if (batch)
            echo_ = echo;  // a batch file's ECHO OFF ends with it
        if (!stopped_ && !host_.command_done())
            stopped_ = true;
    }
    release_all();
    return result();
}

SessionResult Interpreter::result() const {
    SessionResult r;
    r.exit_code = errorlevel_;
    r.stopped = stopped_;
    r.exited = exited_;
    return r;
}

const std::string& Interpreter::batch_name() const {
    static const std::string kPrompt = "the prompt";
    return stack_.empty() ? kPrompt : stack_.back().path;
}

void Interpreter::out(const std::string& text) {
    if (stdout_redirected_)
        host_.write_handle(1, text);
    else
        host_.print(text);
}

void Interpreter::complain(int number, const std::string& message, const std::string& what) {
    out(message + "\r\n");
    if (!stack_.empty())
        host_.report(batch_name(), number, what);
}

void Interpreter::cannot_run(int number, const std::string& what) {
    complain(number, "Bad command or file name", what);
}

}  // namespace shell

SessionResult run_session(SessionHost& host, const std::string& path, const std::vector<std::string>& args,
                          const std::string& typed) {
    return shell::Interpreter(host).batch(path, args, typed);
}

SessionResult run_prompt(SessionHost& host) { return shell::Interpreter(host).prompt(); }

}  // namespace emu
