// The file layer: DOS handle calls and the pending error status.
#include "rt/file.h"
#include "rt/rt.h"

static uint16_t pending_status;

uint16_t file_status()
{
    uint16_t s = pending_status;
    pending_status = 0;
    return s;
}

__attribute__((noinline)) void file_guard()
{
    uint16_t s = file_status();
    if (s)
        rt_run_error(s, (uint16_t)(uintptr_t)__builtin_return_address(0));
}

static void fail(uint16_t code) { pending_status = code; }

// One int 21h call with the registers the file services use. Names and
// buffers are in our data segment (DS:DX).
struct DosRegs {
    uint16_t ax, bx, cx, dx;
};

static bool dos_call(DosRegs *r)
{
    uint8_t cf;
    asm volatile("int $0x21\n\t"
                 "setc %4"
                 : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "=qm"(cf)
                 :
                 : "si", "di", "memory", "cc");
    if (cf)
        fail(rt_dos_error(r->ax));
    return !cf;
}

static bool name_fits(const char *name)
{
    unsigned n = 0;
    while (name[n])
        if (++n > kMaxFileName) {
            fail(kErrFileNotFound);
            return false;
        }
    return true;
}

static bool is_open(DosFile *f)
{
    if (!f->open)
        fail(kErrFileNotOpen);
    return f->open;
}

static void open_with(DosFile *f, uint16_t ax, const char *name)
{
    if (f->open)
        file_close(f);
    if (!name_fits(name))
        return;
    DosRegs r = {ax, 0, 0, (uint16_t)(uintptr_t)name};
    if (dos_call(&r)) {
        f->handle = r.ax;
        f->open = true;
    }
}

void file_open(DosFile *f, const char *name) { open_with(f, 0x3D02, name); }

void file_create(DosFile *f, const char *name) { open_with(f, 0x3C00, name); }

__attribute__((noinline)) static uint16_t transfer(DosFile *f, uint16_t ax, const void *buf, uint16_t n)
{
    if (!is_open(f))
        return 0;
    DosRegs r = {ax, f->handle, n, (uint16_t)(uintptr_t)buf};
    return dos_call(&r) ? r.ax : 0;
}

uint16_t file_read(DosFile *f, void *buf, uint16_t n) { return transfer(f, 0x3F00, buf, n); }

uint16_t file_write(DosFile *f, const void *buf, uint16_t n) { return transfer(f, 0x4000, buf, n); }

// Moves the DOS file pointer; returns the new position, or -1 on failure.
static int32_t lseek(DosFile *f, uint8_t method, int32_t offset)
{
    DosRegs r = {(uint16_t)(0x4200 | method), f->handle, (uint16_t)((uint32_t)offset >> 16), (uint16_t)offset};
    if (!dos_call(&r))
        return -1;
    return (int32_t)((uint32_t)r.dx << 16 | r.ax);
}

void file_seek(DosFile *f, int32_t pos)
{
    if (!is_open(f))
        return;
    // DOS would take a negative position as one beyond 2 GiB, and what it
    // does then differs between systems; refuse it here instead.
    if (pos < 0) {
        fail(kErrSeek);
        return;
    }
    lseek(f, 0, pos);
}

int32_t file_position(DosFile *f)
{
    if (!is_open(f))
        return 0;
    int32_t pos = lseek(f, 1, 0);
    return pos < 0 ? 0 : pos;
}

int32_t file_size(DosFile *f)
{
    if (!is_open(f))
        return 0;
    int32_t pos = lseek(f, 1, 0);
    if (pos < 0)
        return 0;
    int32_t size = lseek(f, 2, 0);
    lseek(f, 0, pos);
    return size < 0 ? 0 : size;
}

void file_close(DosFile *f)
{
    if (!is_open(f))
        return;
    f->open = false;
    DosRegs r = {0x3E00, f->handle, 0, 0};
    dos_call(&r);
}

void file_erase(const char *name)
{
    if (!name_fits(name))
        return;
    DosRegs r = {0x4100, 0, 0, (uint16_t)(uintptr_t)name};
    dos_call(&r);
}

void file_rename(const char *from, const char *to)
{
    if (!name_fits(from) || !name_fits(to))
        return;
    // The new name goes in ES:DI; ES = DS in our programs.
    uint16_t ax = 0x5600;
    uint8_t cf;
    uint32_t di = (uint32_t)(uintptr_t)to;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(cf), "+D"(di)
                 : "d"((uint16_t)(uintptr_t)from)
                 : "bx", "cx", "si", "memory", "cc");
    if (cf)
        fail(rt_dos_error(ax));
}
