// Full capture paths.
#include "capture/full_path.h"

static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool HasDrive(const char *name)
{
    char c = Upper(name[0]);
    return c >= 'A' && c <= 'Z' && name[1] == ':';
}

uint8_t PathDrive(const char *name, uint8_t current)
{
    return HasDrive(name) ? (uint8_t)(Upper(name[0]) - 'A') : current;
}

namespace {

// The path being built: "X:" then components, each after a backslash.
struct Builder {
    char *out;
    unsigned size, length;
    bool ok;

    void Put(char c)
    {
        if (length + 1 < size)
            out[length++] = c;
        else
            ok = false;
    }

    // Adds one component of `n` bytes at s; "." adds nothing, ".." takes
    // the last component away.
    void AddComponent(const char *s, unsigned n)
    {
        if (n == 0 || (n == 1 && s[0] == '.'))
            return;
        if (n == 2 && s[0] == '.' && s[1] == '.') {
            if (length <= 2) {
                ok = false;  // above the root
                return;
            }
            while (out[--length] != '\\') {
            }
            return;
        }
        Put('\\');
        for (unsigned i = 0; i < n; i++) {
            if (s[i] == '*' || s[i] == '?')
                ok = false;
            Put(Upper(s[i]));
        }
    }

    void AddComponents(const char *s)
    {
        while (*s) {
            unsigned n = 0;
            while (s[n] && !IsSeparator(s[n]))
                n++;
            AddComponent(s, n);
            s += n;
            if (*s)
                s++;
        }
    }
};

}  // namespace

bool FullPath(const char *name, uint8_t drive, const char *cwd, char *out, unsigned size)
{
    if (size == 0)
        return false;
    Builder b = {out, size, 0, true};
    b.Put((char)('A' + drive));
    b.Put(':');
    if (HasDrive(name))
        name += 2;
    // The file part: what follows the last separator, which must not be
    // empty, "." or "..".
    const char *last = name;
    for (const char *p = name; *p; p++)
        if (IsSeparator(*p))
            last = p + 1;
    if (!*last || (last[0] == '.' && (!last[1] || (last[1] == '.' && !last[2])))) {
        out[0] = 0;
        return false;
    }
    if (!IsSeparator(name[0]))
        b.AddComponents(cwd);
    b.AddComponents(name);
    out[b.length] = 0;
    if (!b.ok)
        out[0] = 0;
    return b.ok;
}
