// KEPCAP's transient copy: reads the command line, then installs the
// resident capture, removes it, or explains itself.
//
//   KEPCAP [file]   stays resident; PrtSc appends the screen to file
//   KEPCAP /U       removes the resident copy
//   KEPCAP /?       the usage text
//
// Exit codes: 0 installed, removed, or usage asked for; 1 refused; the
// failure number when a message cannot be written (rt/out.h).
#include "capture/full_path.h"
#include "capture/resident.h"
#include "rt/dos.h"
#include "rt/file.h"
#include "rt/out.h"
#include "rt/pc.h"
#include "rt/rt.h"
#include "rt/tsr.h"

static const char kDefaultName[] = "KEP.SCN";
static const uint16_t kHandleCount = 20;

static char Argument[128];
static char CurrentDir[68];

enum Action { kInstall, kRemove, kUsage, kBadUsage };

static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Options start with '/' or '-'; one file name at most.
static Action ReadArguments(const char **name)
{
    static char file_arg[128];
    Action action = kInstall;
    *name = kDefaultName;
    bool have_name = false;
    for (unsigned i = 0, n = rt_arg_count(); i < n; i++) {
        rt_arg(i, Argument, sizeof Argument);
        if (Argument[0] == '/' || Argument[0] == '-') {
            char option = Upper(Argument[1]);
            if (Argument[2] != 0)
                return kBadUsage;
            if (option == 'U')
                action = kRemove;
            else if (option == '?' || option == 'H')
                return kUsage;
            else
                return kBadUsage;
        } else {
            if (have_name)
                return kBadUsage;
            have_name = true;
            rt_arg(i, file_arg, sizeof file_arg);
            *name = file_arg;
        }
    }
    if (action == kRemove && have_name)
        return kBadUsage;
    return action;
}

[[noreturn]] static void Usage(uint8_t code)
{
    out_line("KEPCAP [file]  stays resident: each PrtSc appends the screen to file");
    out_line("               (default KEP.SCN), one 4000-byte record per screen");
    out_line("KEPCAP /U      removes the resident KEPCAP");
    rt_halt(code);
}

// --- Finding a resident copy ---------------------------------------------------

struct Resident {
    bool present;
    FarPtr path;  // its capture file, NUL-terminated
};

static Resident QueryResident()
{
    Resident r = {false, {0, 0}};
    FarPtr v = dos_get_vector(0x2F);
    if (v.seg == 0 && v.off == 0)
        return r;
    uint16_t ax = KEPCAP_MULTIPLEX_ID << 8 | KEPCAP_QUERY_INSTALLED, bx = 0, es, di = 0;
    asm volatile("pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x2F\n\t"
                 "popl %%ebp\n\t"
                 "movw %%es, %3\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(bx), "+D"(di), "=r"(es)
                 :
                 : "ecx", "edx", "esi", "memory", "cc");
    r.present = (ax & 0xFF) == KEPCAP_INSTALLED && bx == KEPCAP_SIGNATURE;
    r.path.seg = es;
    r.path.off = di;
    return r;
}

// The resident copy's path, for a message.
static const char *ResidentPath(FarPtr p)
{
    static char path[kCapturePathSize];
    unsigned i = 0;
    for (; i + 1 < sizeof path; i++)
        if ((path[i] = (char)rdfs8(p.seg, (uint16_t)(p.off + i))) == 0)
            break;
    path[i] = 0;
    return path;
}

[[noreturn]] static void RemoveResident(const Resident &r)
{
    if (!r.present) {
        out_line("KEPCAP is not resident");
        rt_halt(1);
    }
    uint16_t ax = KEPCAP_MULTIPLEX_ID << 8 | KEPCAP_QUERY_REMOVE, bx = 0;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x2F\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
    if (ax == KEPCAP_REMOVED) {
        dos_free_block(bx);
        out_line("KEPCAP removed");
        rt_halt(0);
    }
    if (ax == KEPCAP_REMOVE_BUSY)
        out_line("KEPCAP is busy writing a capture; try again");
    else
        out_line("KEPCAP cannot be removed: another program has taken over its interrupts since");
    rt_halt(1);
}

// --- Installation -------------------------------------------------------------------

static uint8_t CurrentDrive()
{
    DosRegs r = {.ax = dos_ax(dosfn::kCurrentDrive)};
    dos_call(r);
    return (uint8_t)r.ax;
}

// The current directory of `drive` (0 = A:) as DOS gives it, or false for a
// drive that is not there.
static bool CurrentDirectory(uint8_t drive)
{
    DosRegs r = {.ax = dos_ax(dosfn::kCurrentDirectory), .dx = (uint16_t)(drive + 1)};
    return dos_call(r, CurrentDir);
}

static bool IsDevice(uint16_t handle)
{
    DosRegs r = {.ax = dos_ax(dosfn::kIoctl, dos_ioctl::kDeviceInfo), .bx = handle};
    return dos_call(r) && (r.dx & dos_ioctl::kIsDevice);
}

// Checks before going resident that the capture file can take records: an
// existing one is a file, writable, and holds whole screens only; a new one
// can be created (it is erased again: a capture creates it).
static void CheckCaptureFile()
{
    DosFile f = {0, false};
    file_open(&f, CapturePath);
    uint16_t status = file_status();
    if (status == 0) {
        bool device = IsDevice(f.handle);
        int32_t size = file_size(&f);
        file_close(&f);
        if (file_status() || device) {
            out_line("Cannot write captures to ", CapturePath);
            rt_halt(1);
        }
        if (size % video::kScreenBytes) {
            out_line(CapturePath, " is not a capture file: its size is not a multiple of 4000");
            rt_halt(1);
        }
        return;
    }
    if (status == kErrFileNotFound) {
        file_create(&f, CapturePath);
        file_close(&f);
        file_erase(CapturePath);
        status = file_status();
    }
    if (status) {
        out_line("Cannot write captures to ", CapturePath);
        rt_halt(1);
    }
}

// What stays needs neither the environment nor the handles inherited from
// the caller: a redirected output file would otherwise stay open for good.
static void LetGoOfCallerResources()
{
    uint16_t env = rdfs16(rt_psp_segment, psp::kEnvironment);
    if (env) {
        dos_free_block(env);
        wrfs16(rt_psp_segment, psp::kEnvironment, 0);
    }
    for (uint16_t h = 0; h < kHandleCount; h++) {
        DosRegs r = {.ax = dos_ax(dosfn::kClose), .bx = h};
        dos_call(r);
    }
}

extern "C" char __resident_paras[];

[[noreturn]] static void Install(const char *name)
{
    uint8_t drive = PathDrive(name, CurrentDrive());
    if (!CurrentDirectory(drive) || !FullPath(name, drive, CurrentDir, CapturePath, sizeof CapturePath)) {
        out_line("Invalid capture file name: ", name);
        rt_halt(1);
    }
    CheckCaptureFile();
    InDosFlag = dos_indos_address();
    ResidentPsp = rt_psp_segment;
    out_line("KEPCAP installed: PrtSc appends the screen to ", CapturePath);

    LetGoOfCallerResources();
    tsr_prepare(IgnoreBreak);
    GoResident((uint16_t)(uintptr_t)__resident_paras);
}

int main()
{
    out_setup();
    const char *name;
    Action action = ReadArguments(&name);
    if (action == kUsage)
        Usage(0);
    if (action == kBadUsage)
        Usage(1);
    Resident resident = QueryResident();
    if (action == kRemove)
        RemoveResident(resident);
    if (resident.present) {
        out_line("KEPCAP is already resident, capturing to ", ResidentPath(resident.path));
        return 1;
    }
    Install(name);
}
