#include "dosbox_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace pgx_test {
namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// CALL RC n writes the exit code of the command before it to RCn.TXT.
// DOS only tests "at least", so the ladder goes from 255 down.
std::string exit_code_ladder()
{
    std::string b = "@ECHO OFF\r\n";
    for (int n = 255; n >= 1; n--)
        b += "IF ERRORLEVEL " + std::to_string(n) + " GOTO L" + std::to_string(n) + "\r\n";
    b += "ECHO 0 > RC%1.TXT\r\nGOTO END\r\n";
    for (int n = 255; n >= 1; n--)
        b += ":L" + std::to_string(n) + "\r\nECHO " + std::to_string(n) +
             " > RC%1.TXT\r\nGOTO END\r\n";
    b += ":END\r\n";
    return b;
}

}  // namespace

bool DosboxAvailable()
{
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

std::vector<DosboxOutcome> RunInDosbox(const std::vector<std::string> &files,
                                       const std::vector<DosboxCommand> &commands)
{
    char tmpl[] = "/tmp/pgx-dosbox-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string c = dir + "/c";
    std::system(("mkdir -p " + c).c_str());
    for (const std::string &f : files)
        spit(c + "/" + base_name(f), slurp(f));

    spit(c + "/RC.BAT", exit_code_ladder());
    std::string run = "@ECHO OFF\r\n";
    for (size_t i = 0; i < commands.size(); i++) {
        std::string n = std::to_string(i + 1);
        run += commands[i].line + " > OUT" + n + ".TXT\r\nCALL RC.BAT " + n + "\r\n";
    }
    spit(c + "/RUN.BAT", run);

    spit(dir + "/dosbox.conf",
         "[sdl]\nautolock=false\n"
         "[cpu]\ncycles=max\n"
         "[mixer]\nnosound=true\n"
         "[serial]\nserial1=dummy\nserial2=dummy\nserial3=disabled\nserial4=disabled\n"
         "[autoexec]\nmount c " + c + "\nc:\nCALL RUN.BAT\nexit\n");
    std::string cmd = "cd " + dir + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                      "timeout 120 dosbox -conf dosbox.conf -exit >dosbox.log 2>&1";
    std::system(cmd.c_str());

    std::vector<DosboxOutcome> outcomes(commands.size());
    for (size_t i = 0; i < commands.size(); i++) {
        std::string n = std::to_string(i + 1);
        outcomes[i].out = slurp(c + "/OUT" + n + ".TXT");
        std::string rc = slurp(c + "/RC" + n + ".TXT");
        if (!rc.empty())
            outcomes[i].exit_code = std::atoi(rc.c_str());
    }
    std::system(("rm -rf " + dir).c_str());
    return outcomes;
}

}  // namespace pgx_test
