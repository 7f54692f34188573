// Full capture paths.
#include "capture/full_path.h"

static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

static bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool has_drive(const char *name)
{
    char c = upper(name[0]);
    return c >= 'A' && c <= 'Z' && name[1] == ':';
}

uint8_t path_drive(const char *name, uint8_t current)
{
    return has_drive(name) ? (uint8_t)(upper(name[0]) - 'A') : current;
}

namespace {

// The path being built: "X:" then components, each after a backslash.
struct Builder {
    char *out;
    unsigned size, length;
    bool ok;

    void put(char c)
    {
        if (length + 1 < size)
            out[length++] = c;
        else
            ok = false;
    }

    // Adds one component of `n` bytes at s; "." adds nothing, ".." takes
    // the last component away.
    void component(const char *s, unsigned n)
    {
        if (n == 0 || (n == 1 && s[0] == '.'))
            return;
        if (n == 2 && s[0] == '.' && s[1] == '.') {
            if (length <= 2) {
                ok = false;                     // above the root
                return;
            }
            while (out[--length] != '\\') {
            }
            return;
        }
        put('\\');
        for (unsigned i = 0; i < n; i++) {
            if (s[i] == '*' || s[i] == '?')
                ok = false;
            put(upper(s[i]));
        }
    }

    void components(const char *s)
    {
        while (*s) {
            unsigned n = 0;
            while (s[n] && !is_separator(s[n]))
                n++;
            component(s, n);
            s += n;
            if (*s)
                s++;
        }
    }
};

}  // namespace

bool full_path(const char *name, uint8_t drive, const char *cwd, char *out, unsigned size)
{
    if (size == 0)
        return false;
    Builder b = {out, size, 0, true};
    b.put((char)('A' + drive));
    b.put(':');
    if (has_drive(name))
        name += 2;
    // The file part: what follows the last separator, which must not be
    // empty, "." or "..".
    const char *last = name;
    for (const char *p = name; *p; p++)
        if (is_separator(*p))
            last = p + 1;
    if (!*last || (last[0] == '.' && (!last[1] || (last[1] == '.' && !last[2])))) {
        out[0] = 0;
        return false;
    }
    if (!is_separator(name[0]))
        b.components(cwd);
    b.components(name);
    out[b.length] = 0;
    if (!b.ok)
        out[0] = 0;
    return b.ok;
}
