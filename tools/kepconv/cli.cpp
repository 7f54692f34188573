#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ansi.h"
#include "capture.h"
#include "host_file.h"
#include "picture.h"
#include "text.h"

namespace kepconv {

namespace {

const char kHelp[] = "usage: kepconv COMMAND [OPTIONS] FILE...\n"
                     "\n"
                     "Turns screen-capture files (80 x 25 text screens of 4000 bytes each, as\n"
                     "KEPVIEW shows them) into pictures and text, and makes them from text and\n"
                     "ANSI art.\n"
                     "\n"
                     "  kepconv png [--ice] [--screen N] FILE.SCN [OUTDIR]\n"
                     "      one 640 x 400 PNG per screen: OUTDIR/FILE-001.png, FILE-002.png, ...\n"
                     "      (OUTDIR: the current directory when not given)\n"
                     "  kepconv text [--ansi] [--ice] [--screen N] FILE.SCN\n"
                     "      the screens as UTF-8 text on standard output, 25 lines a screen or\n"
                     "      fewer ended by a form feed; with --ansi all 25 rows in colour, which\n"
                     "      make turns back into the very capture (plain text: characters only)\n"
                     "  kepconv make [--attr HH] [--ans | --text] IN OUT.SCN\n"
                     "      a capture file from plain text (25 lines a screen, a form feed\n"
                     "      ends one) or from ANSI art (IN named *.ANS, or holding\n"
                     "      ESC [ sequences), shown as DOS's ANSI.SYS showed it; IN - is\n"
                     "      standard input\n"
                     "  kepconv info FILE.SCN\n"
                     "      the number of screens, and whether a short last record follows\n"
                     "\n"
                     "Options:\n"
                     "  --ice        attribute bit 7 brightens the background (default: blink)\n"
                     "  --screen N   only screen N, counted from 1\n"
                     "  --attr HH    attribute of plain text in hex (default 07, grey on black)\n"
                     "  --ans        read IN as ANSI art\n"
                     "  --text       read IN as plain text\n"
                     "  -h, --help   this text\n"
                     "\n"
                     "A short last record (a file size that is not a multiple of 4000) is\n"
                     "converted with its missing cells blank. Output files are written whole\n"
                     "or not at all. A capture file holds at most 536,870 screens, the\n"
                     "2,147,483,647 bytes KEPVIEW opens: a larger capture file is refused, and\n"
                     "so is a 'make' that would give more screens or an input of more than\n"
                     "3,248,063,500 bytes.\n"
                     "\n"
                     "Exit status: 0 done, 1 a file could not be read, written or converted\n"
                     "(standard output included), 2 bad usage.\n";

// The most `make` reads: the text of the largest capture file, every cell
// a character of 3 bytes in UTF-8 and every row ended by CR LF.
constexpr uint64_t kMaxMakeInputBytes = (uint64_t)kMaxScreens * kRows * (3 * kCols + 2);
static_assert(kMaxMakeInputBytes == 3248063500, "the figure the message gives");

struct Options {
    std::string command;
    std::vector<std::string> files;
    bool ice = false, ansi = false;
    int screen = 0;  // 0: every screen
    int attr = kBlankAttr;
    enum { kGuess, kAns, kText } input = kGuess;
    bool help = false;
};

class Cli {
public:
    Cli(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    int run(const std::vector<std::string>& args) {
        int status = command(args);
        // Standard output may be a full disk or a closed pipe: what could
        // not be written is a failure like any other file's.
        out_.flush();
        if (!out_) {
            err_ << "kepconv: standard output: write error\n";
            return kExitFailed;
        }
        return status;
    }

private:
    int command(const std::vector<std::string>& args) {
        if (!parse(args))
            return kExitUsage;
        if (o_.help || o_.command == "help") {
            out_ << kHelp;
            return kExitOk;
        }
        if (o_.command == "png")
            return files(1, 2) ? png() : kExitUsage;
        if (o_.command == "text")
            return files(1, 1) ? text() : kExitUsage;
        if (o_.command == "make")
            return files(2, 2) ? make() : kExitUsage;
        if (o_.command == "info")
            return files(1, 1) ? info() : kExitUsage;
        usage("unknown command '" + o_.command + "'");
        return kExitUsage;
    }

    // The options, each with the commands it belongs to.
    struct OptionRow {
        const char* name;
        const char* commands;                        // "png text"
        bool (Cli::*set)(const std::string& value);  // nullptr: a flag
        void (*flag)(Options&);
    };
    static const OptionRow* option_row(const std::string& name) {
        static const OptionRow kRows[] = {
            {"--ice", "png text", nullptr, [](Options& o) { o.ice = true; }},
            {"--ansi", "text", nullptr, [](Options& o) { o.ansi = true; }},
            {"--ans", "make", nullptr, [](Options& o) { o.input = Options::kAns; }},
            {"--text", "make", nullptr, [](Options& o) { o.input = Options::kText; }},
            {"--screen", "png text", &Cli::parse_screen, nullptr},
            {"--attr", "make", &Cli::parse_attr, nullptr},
        };
        for (const OptionRow& row : kRows)
            if (name == row.name)
                return &row;
        return nullptr;
    }

    bool parse(const std::vector<std::string>& args) {
        bool options_end = false;
        for (size_t i = 0; i < args.size(); i++) {
            const std::string& a = args[i];
            const OptionRow* row = option_row(a);
            if (options_end || a.size() < 2 || a[0] != '-') {
                (o_.command.empty() ? o_.command : o_.files.emplace_back()) = a;
            } else if (a == "--") {
                options_end = true;
            } else if (a == "-h" || a == "--help") {
                o_.help = true;
            } else if (!row) {
                return usage("unknown option '" + a + "'");
            } else if (!row->set) {
                row->flag(o_), given_.push_back(row);
            } else if (i + 1 == args.size()) {
                return usage(a + " needs a value");
            } else if (!(this->*row->set)(args[++i])) {
                return false;
            } else {
                given_.push_back(row);
            }
        }
        if (o_.command.empty() && !o_.help)
            return usage("no command given");
        return o_.help || fitting();
    }

    // Every option given belongs to the command (an unknown command is
    // said later), and none contradicts another.
    bool fitting() {
        static const char* const kCommands[] = {"png", "text", "make", "info"};
        bool known = std::find(std::begin(kCommands), std::end(kCommands), o_.command) != std::end(kCommands);
        for (const OptionRow* row : given_) {
            std::string commands = row->commands;
            if (!known || (" " + commands + " ").find(" " + o_.command + " ") != std::string::npos)
                continue;
            if (size_t sp = commands.find(' '); sp != std::string::npos)
                commands.replace(sp, 1, " and ");
            return usage(std::string(row->name) + " is an option of " + commands + ", not of " + o_.command);
        }
        if (given("--ans") && given("--text"))
            return usage("--ans and --text contradict each other: give one");
        if (given("--ans") && given("--attr"))
            return usage("--attr and --ans contradict each other: --attr colours plain text, ANSI art has its own");
        return true;
    }

    bool given(const char* name) const {
        for (const OptionRow* row : given_)
            if (std::strcmp(row->name, name) == 0)
                return true;
        return false;
    }

    bool parse_screen(const std::string& v) {
        char* end;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 1000000)
            return usage("--screen takes a screen number from 1, not '" + v + "'");
        o_.screen = (int)n;
        return true;
    }

    bool parse_attr(const std::string& v) {
        std::string h = v;
        if (h.size() > 2 && (h.compare(0, 2, "0x") == 0 || h.compare(0, 2, "0X") == 0))
            h = h.substr(2);
        else if (h.size() > 1 && (h.back() == 'h' || h.back() == 'H'))
            h.pop_back();
        char* end;
        long n = std::strtol(h.c_str(), &end, 16);
        if (h.empty() || h.size() > 2 || *end || n < 0)
            return usage("--attr takes an attribute byte in hex (07, 1F, 0x4E), not '" + v + "'");
        o_.attr = (int)n;
        return true;
    }

    bool files(size_t min, size_t max) {
        if (o_.files.size() < min)
            return usage(o_.command + ": " + (min == 2 ? "an input and an output file are" : "a capture file is") +
                         " needed");
        if (o_.files.size() > max)
            return usage(o_.command + ": too many arguments ('" + o_.files[max] + "')");
        return true;
    }

    bool usage(const std::string& what) {
        err_ << "kepconv: " << what << "\nTry 'kepconv --help'.\n";
        return false;
    }

    int fail(const std::string& what) {
        err_ << "kepconv: " << what << "\n";
        return kExitFailed;
    }

    // Reads the capture file and picks the screens asked for.
    bool load(Capture& c, std::vector<size_t>& picked) {
        const std::string& name = o_.files[0];
        std::string error;
        if (!read_capture(name, true, c, error))
            return fail(error), false;
        if (c.screens.empty())
            return fail(name + ": empty file, no screen in it"), false;
        if (o_.screen > (int)c.screens.size())
            return fail(name + " has " + count(c.screens.size(), "screen") + ", no screen " +
                        std::to_string(o_.screen)),
                   false;
        for (size_t i = 0; i < c.screens.size(); i++)
            if (o_.screen == 0 || (size_t)o_.screen == i + 1)
                picked.push_back(i);
        return true;
    }

    static std::string count(size_t n, const char* noun) {
        return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
    }

    int info() {
        const std::string& name = o_.files[0];
        Capture c;
        std::string error;
        if (!read_capture(name, false, c, error))
            return fail(error);
        size_t whole = c.file_bytes / kScreenBytes;
        out_ << name << ": " << count(whole, "screen") << ", " << count(c.file_bytes, "byte") << "\n";
        if (c.short_bytes)
            out_ << name << ": a short last record follows: " << count(c.short_bytes, "byte") << " of 4000 ("
                 << c.short_bytes / 2 << " of 2000 cells" << (c.short_bytes % 2 ? " and a character" : "") << ")\n";
        if (c.file_bytes < kScreenBytes)
            out_ << name << ": too short for KEPVIEW, which needs at least one whole screen\n";
        return kExitOk;
    }

    int text() {
        Capture c;
        std::vector<size_t> picked;
        if (!load(c, picked))
            return kExitFailed;
        std::vector<Screen> screens;
        for (size_t i : picked)
            screens.push_back(c.screens[i]);
        if (o_.ansi)
            out_ << screens_to_ansi(screens, o_.ice);
        else
            out_ << screens_to_text(screens);
        return kExitOk;
    }

    int png() {
        Capture c;
        std::vector<size_t> picked;
        if (!load(c, picked))
            return kExitFailed;
        std::string dir = o_.files.size() > 1 ? o_.files[1] : ".";
        std::string stem = o_.files[0];
        stem = stem.substr(stem.find_last_of('/') + 1);
        if (size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
            stem.resize(dot);
        int digits = std::max<int>(3, (int)std::to_string(c.screens.size()).size());

        for (size_t i : picked) {
            std::vector<uint8_t> png;
            std::string error;
            char number[16];
            std::snprintf(number, sizeof number, "-%0*zu.png", digits, i + 1);
            std::string path = dir + "/" + stem + number;
            if (!render_png(c.screens[i], o_.ice, png, error))
                return fail(o_.files[0] + ", screen " + std::to_string(i + 1) + ": " + error);
            if (!write_file_whole(path, png.data(), png.size(), error))
                return fail(error);
            out_ << path << "\n";
        }
        return kExitOk;
    }

    static bool looks_like_ansi(const std::string& name, const std::vector<uint8_t>& bytes) {
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".ans") == 0)
            return true;
        for (size_t i = 0; i + 1 < bytes.size() && bytes[i] != 0x1A; i++)
            if (bytes[i] == 0x1B && bytes[i + 1] == '[')
                return true;
        return false;
    }

    // The input of `make` whole, within its bound; "-" is standard input.
    bool read_make_input(const std::string& in, std::vector<uint8_t>& bytes) {
        std::string error;
        auto take = [&](const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); };
        switch (read_file_chunks(in, kMaxMakeInputBytes, take, error)) {
        case ReadResult::kFailed:
            return fail(error), false;
        case ReadResult::kTooLarge:
            return fail(shown(in) +
                        ": larger than 3,248,063,500 bytes, more than the text of the largest capture file"),
                   false;
        case ReadResult::kDone:
            break;
        }
        return true;
    }

    static std::string shown(const std::string& in) { return in == "-" ? "standard input" : in; }

    // Bytes other than 1Ah after the first 1Ah of `bytes[0, end)`.
    static size_t after_end_of_text(const std::vector<uint8_t>& bytes) {
        auto eof = std::find(bytes.begin(), bytes.end(), 0x1A);
        return (size_t)std::count_if(eof, bytes.end(), [](uint8_t b) { return b != 0x1A; });
    }

    void warn_after_end(const std::string& in, size_t after_end) {
        if (after_end)
            err_ << "kepconv: " << shown(in) << ": the text ends at its first 1Ah: " << count(after_end, "byte")
                 << " after it " << (after_end == 1 ? "is" : "are") << " left out\n";
    }

    bool art_screens(const std::string& in, const std::vector<uint8_t>& bytes, std::vector<Screen>& screens) {
        AnsiArt art = interpret_ansi(bytes);
        if (!art.error.empty())
            return fail(shown(in) + ": " + art.error), false;
        if (art.too_long)
            return fail(shown(in) + ": " + kTooManyScreens), false;
        screens = std::move(art.screens);
        warn_after_end(in, art.after_end);
        if (art.sauce_ice)
            err_ << "kepconv: " << shown(in) << " is drawn for bright backgrounds: show it with --ice\n";
        return true;
    }

    // Plain text; a file holding 00h bytes is no text (a capture file, most
    // likely), unless --text says it is.
    bool text_screens(const std::string& in, const std::vector<uint8_t>& bytes, std::vector<Screen>& screens) {
        auto eof = std::find(bytes.begin(), bytes.end(), 0x1A);
        if (o_.input == Options::kGuess && std::find(bytes.begin(), eof, 0) != eof)
            return fail(shown(in) + " holds 00h bytes, as a capture file does: make reads text or ANSI art "
                                    "(--text reads it as code page 437 text all the same)"),
                   false;
        std::string error;
        if (!text_to_screens(bytes, (uint8_t)o_.attr, screens, error))
            return fail(shown(in) + ": " + error), false;
        warn_after_end(in, after_end_of_text(bytes));
        return true;
    }

    int make() {
        const std::string &in = o_.files[0], &out_name = o_.files[1];
        std::vector<uint8_t> bytes;
        if (!read_make_input(in, bytes))
            return kExitFailed;
        bool ansi = o_.input == Options::kAns || (o_.input == Options::kGuess && looks_like_ansi(in, bytes));
        std::vector<Screen> screens;
        if (!(ansi ? art_screens(in, bytes, screens) : text_screens(in, bytes, screens)))
            return kExitFailed;
        bytes = std::vector<uint8_t>();  // its memory back before the file is written
        std::string error;
        if (!write_capture(out_name, screens, error))
            return fail(error);
        return kExitOk;
    }

    std::ostream &out_, &err_;
    Options o_;
    std::vector<const OptionRow*> given_;
};

}  // namespace

int run_kepconv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return Cli(out, err).run(args);
}

}  // namespace kepconv
