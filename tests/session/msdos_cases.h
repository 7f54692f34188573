// MS-DOS's batch language and COMMAND.COM's commands as its documents
// give them, one table: each row a batch file (or keys typed at the
// prompt) with the files it starts with, the output and the files MS-DOS
// leaves, and the document it follows. The emulated PC runs every row
// (msdos_emu_test.cpp); headless DOSBox runs the rows it agrees on
// (msdos_dosbox_test.cpp), and a row where it differs says why.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace msdos_table {

struct File {
    std::string name;  // in C:\ ("SUB\\A.TXT"); a name ending in '\\' is a directory
    std::string bytes;
    bool read_only = false;
    bool dated = false;  // last changed at kDated (the emulated PC's rows only)
};

constexpr long kDated = 981173106;  // 3 Feb 2001, 04:05:06 UTC

struct Row {
    const char* doc;          // the document the row follows
    std::string batch;        // C:\T.BAT, lines ended by "\n" (written with CR LF); "" a prompt row
    std::string keys;         // a prompt row: keys typed at C:\> ("\r" is Enter)
    std::vector<File> files;  // on C: before
    // The output's lines without their trailing blanks, blank lines at its
    // start and end left out, "N bytes free" for DIR's figure.
    std::vector<std::string> out;
    std::map<std::string, std::string> after;  // files afterwards with their bytes
    std::vector<std::string> names;            // every file on C: afterwards (empty: not checked)
    const char* dosbox;                        // "" when DOSBox agrees; else how it differs
    std::vector<std::string> dated = {};       // files last changed at kDated afterwards
};

// A text with "\n" line ends written with DOS's CR LF.
inline std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// CAT.COM: standard input to standard output a byte at a time through
// int 21h 3Fh/40h, then exit code 7.
inline std::string cat_com() {
    const unsigned char code[] = {0xB4, 0x3F, 0x31, 0xDB, 0xB9, 0x01, 0x00, 0xBA, 0x23, 0x01, 0xCD, 0x21,
                                  0x72, 0x10, 0x09, 0xC0, 0x74, 0x0C, 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9,
                                  0x01, 0x00, 0xCD, 0x21, 0xEB, 0xE2, 0xB8, 0x07, 0x4C, 0xCD, 0x21, 0x00};
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

// KEYS.COM: keys read through int 21h 08h written to standard output (40h)
// until a '.', then exit code 5.
inline std::string keys_com() {
    const unsigned char code[] = {0xB4, 0x08, 0xCD, 0x21, 0x3C, 0x2E, 0x74, 0x12, 0xA2, 0x1F, 0x01,
                                  0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x01, 0x00, 0xBA, 0x1F, 0x01,
                                  0xCD, 0x21, 0xEB, 0xE6, 0xB8, 0x05, 0x4C, 0xCD, 0x21, 0x00};
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

// SAY.COM: "hi" and CR LF through int 21h 09h, then '!' through 02h.
inline std::string say_com() {
    const unsigned char code[] = {0xB4, 0x09, 0xBA, 0x12, 0x01, 0xCD, 0x21, 0xB4, 0x02, 0xB2, 0x21, 0xCD,
                                  0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 'h',  'i',  '\r', '\n', '$'};
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

inline std::vector<Row> rows() {
    const std::string ifs = [] {
        std::string s;
        for (int i = 0; i < 15; i++)
            s += "IF a==a ";
        return s;
    }();
    std::string deep = ifs + "ECHO 12";
    for (int i = 0; i < 12000; i++)
        deep += "IF a==a ";  // 96 KB in all
    const File cat{"CAT.COM", cat_com()};
    const File a{"A.TXT", "a\r\n"}, b{"B.TXT", "b\r\n\x1a"
                                               "B"};
    return {
        {"MS-DOS 6.22 HELP, Redirection: > NUL, > and >> on built-in commands",
         "@ECHO OFF\nECHO x > NUL\nECHO hi>OUT.TXT\nECHO more >> OUT.TXT\nTYPE OUT.TXT\n",
         "",
         {},
         {"hi", "more"},
         {{"OUT.TXT", "hi\r\nmore \r\n"}},
         {"OUT.TXT", "T.BAT"},
         "DOSBox 0.74 drops the blank before >> (MS-DOS writes \"more \")"},
        {"MS-DOS 5 User's Guide, redirecting a program's input and output: < and > through its handles",
         "@ECHO OFF\nCAT < IN.TXT > OUT.TXT\nIF ERRORLEVEL 7 ECHO seven\nTYPE OUT.TXT\n",
         "",
         {cat, {"IN.TXT", "in\r\n"}},
         {"seven", "in"},
         {{"OUT.TXT", "in\r\n"}},
         {},
         ""},
        {"MS-DOS 5 User's Guide, redirecting input: < feeds a program that reads keys through DOS (int 21h 08h)",
         "@ECHO OFF\nKEYS < IN.TXT > OUT.TXT\nIF ERRORLEVEL 5 ECHO five\nTYPE OUT.TXT\n",
         "",
         {{"KEYS.COM", keys_com()}, {"IN.TXT", "yes\r\n.no\r\n"}},
         {"five", "yes"},
         {{"OUT.TXT", "yes\r\n"}},
         {},
         ""},
        {"MS-DOS 5 User's Guide, redirecting output: > takes what a program writes through int 21h 09h and 02h",
         "@ECHO OFF\nSAY > OUT.TXT\nSAY > NUL\nECHO done\n",
         "",
         {{"SAY.COM", say_com()}},
         {"done"},
         {{"OUT.TXT", "hi\r\n!"}},
         {},
         ""},
        {"MS-DOS 5 User's Guide, pipes: through a temporary file that is deleted",
         "@ECHO OFF\nECHO piped | CAT\nECHO twice | CAT | CAT > P.TXT\nTYPE P.TXT\n",
         "",
         {cat},
         {"piped", "twice"},
         {},
         {"CAT.COM", "P.TXT", "T.BAT"},
         ""},
        {"MS-DOS 6.22 HELP, SHIFT: %1 moves to %0, a tenth argument into %9",
         "@ECHO OFF\nCALL S.BAT 1 2 3 4 5 6 7 8 9 10\n",
         "",
         {{"S.BAT",
           "@ECHO OFF\r\nSHIFT\r\nECHO %0 %9\r\n:a\r\nIF \"%1\"==\"\" GOTO end\r\nSHIFT\r\nGOTO a\r\n:end\r\nECHO [%0]\r\n"}},
         {"1 10", "[10]"},
         {},
         {},
         ""},
        {"MS-DOS 6.22 HELP, COPY: source+source target joins in ASCII mode, the names listed",
         "@ECHO OFF\nCOPY A.TXT+B.TXT C.TXT\nCOPY A.TXT + B.TXT D.TXT\nCOPY /B A.TXT+B.TXT E.TXT\n",
         "",
         {a, b},
         {"A.TXT", "B.TXT", "        1 file(s) copied", "A.TXT", "B.TXT", "        1 file(s) copied", "A.TXT", "B.TXT",
          "        1 file(s) copied"},
         {{"C.TXT", "a\r\nb\r\n\x1a"},
          {"D.TXT", "a\r\nb\r\n\x1a"},
          {"E.TXT", "a\r\nb\r\n\x1a"
                    "B"}},
         {},
         "DOSBox 0.74 joins in binary (Ctrl-Z and what follows kept), takes A + B as \"Illegal Path.\" and says \"1 File(s) copied.\""},
        {"MS-DOS 6.22 HELP, COPY: A+B appends B to A; 0 file(s) copied when nothing is",
         "@ECHO OFF\nCOPY A.TXT+B.TXT\nCOPY NONE.TXT X.TXT\n",
         "",
         {a, b},
         {"A.TXT", "B.TXT", "        1 file(s) copied", "File not found - NONE.TXT", "        0 file(s) copied"},
         {{"A.TXT", "a\r\nb\r\n\x1a"}},
         {"A.TXT", "B.TXT", "T.BAT"},
         "DOSBox 0.74 appends in binary, lists B.TXT only, says \"File NONE.TXT not found.\""},
        {"MS-DOS 5 User's Guide, COPY: a read-only target is refused; a copy keeps the source's date and "
         "time and touches no other file",
         "@ECHO OFF\nCOPY A.TXT R.TXT\nCOPY A.TXT B.TXT\n",
         "",
         {{"A.TXT", "a\r\n", false, true},
          b,
          {"R.TXT", "old", true},
          {"COPY$OLD.$$$", "user's"},
          {"COPY0000.$$$", "user's too"}},
         {"Access denied", "        0 file(s) copied", "        1 file(s) copied"},
         {{"R.TXT", "old"}, {"B.TXT", "a\r\n"}, {"COPY$OLD.$$$", "user's"}, {"COPY0000.$$$", "user's too"}},
         {"A.TXT", "B.TXT", "COPY$OLD.$$$", "COPY0000.$$$", "R.TXT", "T.BAT"},
         "DOSBox 0.74 says \"Copy failure : R.TXT.\" and \"1 File(s) copied.\"",
         {"B.TXT"}},
        {"KB Q63071's own example: labels written \": name\", the first 8 characters count",
         "@ECHO OFF\ngoto latestch\n: latestchanges\necho two\n: latestch\necho three\n",
         "",
         {},
         {"two", "three"},
         {},
         {},
         "DOSBox 0.74 compares whole labels (it goes to \": latestch\")"},
        {"KB Q63071: a label written \": name\" (a shorter one)",
         "@ECHO OFF\nGOTO there\nECHO skipped\n: there\nECHO here\n",
         "",
         {},
         {"here"},
         {},
         {},
         ""},
        {"MS-DOS and DOSBox: IF with blanks around ==; IF NOT a == a runs nothing",
         "@ECHO OFF\nIF a == a ECHO same\nIF \"%1\" == \"\" ECHO empty\nIF NOT a == a ECHO wrong\nIF a == b ECHO wrong\n",
         "",
         {},
         {"same", "empty"},
         {},
         {},
         ""},
        {"KB Q75634: a lone percent sign is dropped; %a b% is a variable",
         "@ECHO OFF\nECHO 5% off\nECHO a%b b%a\n",
         "",
         {},
         {"5 off", "aa"},
         {},
         {},
         ""},
        {"KB Q69563: a batch line keeps its first 127 bytes (here 96 KB of nested IF)",
         "@ECHO OFF\n" + deep + "\nECHO next\n",
         "",
         {},
         {"12", "next"},
         {},
         {},
         "DOSBox 0.74 reads the whole line and runs the nested IFs"},
        {"KB Q65994: IF EXIST DIR\\NUL is true for a directory only",
         "@ECHO OFF\nIF EXIST SUB\\NUL ECHO dir\nIF EXIST NONE\\NUL ECHO wrong\nIF EXIST A.TXT\\NUL ECHO wrong\n",
         "",
         {a, {"SUB\\", ""}},
         {"dir"},
         {},
         {},
         ""},
        {"MS-DOS 6.22 HELP, DIR /W: five names a row, no empty line between rows",
         "@ECHO OFF\nDIR /W\n",
         "",
         {{"F1.TXT", "1"}, {"F2.TXT", "2"}, {"F3.TXT", "3"}, {"F4.TXT", "4"}, {"F5.TXT", "5"}, {"F6.TXT", "6"}},
         {" Volume in drive C has no label", " Directory of C:\\", "",
          "F1.TXT          F2.TXT          F3.TXT          F4.TXT          F5.TXT", "F6.TXT          T.BAT",
          "        7 file(s)         25 bytes", "N bytes free"},
         {},
         {},
         "DOSBox 0.74 lists . and .. and words the lines its own way"},
        {"MS-DOS 6.22 HELP, VER",
         "@ECHO OFF\nVER\n",
         "",
         {},
         {"MS-DOS Version 5.00"},
         {},
         {},
         "DOSBox 0.74 says \"DOSBox version 0.74-3. Reported DOS version 5.00.\""},
        {"MS-DOS 6.22 HELP, ECHO: ECHO OFF at the prompt hides the prompt",
         "",
         "ECHO OFF\rECHO hi\rEXIT\r",
         {},
         {"C:\\>ECHO OFF", "ECHO hi", "hi", "EXIT"},
         {},
         {},
         "the DOSBox harness runs batch files only"},
        {"MS-DOS 6.22 HELP, CALL: a batch file that calls itself ends when DOS has no memory for one more level",
         "@ECHO OFF\nCALL T.BAT\n",
         "",
         {},
         {"Insufficient memory"},
         {},
         {},
         "DOSBox 0.74 ends the nesting without a message"},
    };
}

}  // namespace msdos_table

namespace msdos_table {

// The output as the rows give it (see Row::out).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text + "\n") {
        if (c == '\r')
            continue;
        if (c != '\n') {
            cur.push_back(c);
            continue;
        }
        while (!cur.empty() && cur.back() == ' ')
            cur.pop_back();
        const std::string free = " bytes free";
        if (cur.size() > free.size() && cur.compare(cur.size() - free.size(), free.size(), free) == 0)
            cur = "N bytes free";
        lines.push_back(cur);
        cur.clear();
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        first++;
    return std::vector<std::string>(lines.begin() + long(first), lines.end());
}

}  // namespace msdos_table
