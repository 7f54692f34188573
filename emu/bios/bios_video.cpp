// int 10h text services on an 80x25 colour (or 40-column / mono) text screen.
#include "emu/bios/bios.h"

namespace emu {

void Video::power_on() {
    mem_.ww(bda::kCrtPort, 0x3D4);
    set_mode(3);
}

void Video::set_rows(int rows) {
    mem_.wb(bda::kRowsMinus1, uint8_t(rows - 1));
    mem_.ww(bda::kPageSize, uint16_t(rows * columns() * 2));
}

void Video::set_mode(uint8_t mode, bool clear) {
    if (clear && text_mode() && on_rows_leaving_)
        on_rows_leaving_(rows(), true);  // the text as it was
    mem_.wb(bda::kVideoMode, mode);
    uint16_t cols = 80;
    if (mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode == 0x0D || mode == 0x13)
        cols = 40;
    mem_.ww(bda::kColumns, cols);
    mem_.wb(bda::kRowsMinus1, 24);
    mem_.ww(bda::kPageSize, text_mode() ? uint16_t(cols * 25 * 2) : 0x2000);
    mem_.ww(bda::kPageStart, 0);
    mem_.fill(bda::kCursorPos, 0, 16);
    mem_.wb(bda::kActivePage, 0);
    mem_.ww(bda::kCursorShape, 0x0607);
    if (clear && text_mode()) {
        for (int i = 0; i < 0x4000; i += 2)
            mem_.ww(text_base() + i, 0x0720);
    }
}

void Video::set_cursor(int row, int col) {
    mem_.wb(bda::kCursorPos, uint8_t(col));
    mem_.wb(bda::kCursorPos + 1, uint8_t(row));
}

uint16_t Video::cell(int row, int col) const { return mem_.rw(text_base() + uint32_t(row * columns() + col) * 2); }

void Video::put_cell(int row, int col, uint16_t c) {
    if (!text_mode())
        return;
    mem_.ww(text_base() + uint32_t(row * columns() + col) * 2, c);
}

void Video::scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!text_mode())
        return;
    int maxr = rows() - 1, maxc = columns() - 1;
    if (bottom > maxr)
        bottom = maxr;
    if (right > maxc)
        right = maxc;
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height)
        lines = height;  // 0 clears the window
    if (up && top == 0 && left == 0 && right == maxc && on_rows_leaving_)
        on_rows_leaving_(lines, lines == height);
    uint16_t blank = uint16_t(attr << 8 | 0x20);
    for (int i = 0; i < height; i++) {
        int dst = up ? top + i : bottom - i;
        int src = up ? dst + lines : dst - lines;
        bool from_screen = up ? src <= bottom : src >= top;
        for (int c = left; c <= right; c++)
            put_cell(dst, c, from_screen ? cell(src, c) : blank);
    }
}

void Video::teletype(uint8_t ch) {
    int row = cursor_row(), col = cursor_col();
    int cols = columns();
    switch (ch) {
    case 0x07:  // bell: the BIOS's beep on the speaker
        if (on_bell_)
            on_bell_();
        return;
    case 0x08:
        if (col > 0)
            col--;
        break;
    case 0x0A:
        row++;
        break;
    case 0x0D:
        col = 0;
        break;
    default:
        if (text_mode()) {
            uint16_t old = cell(row, col);
            put_cell(row, col, uint16_t((old & 0xFF00) | ch));
        }
        if (++col >= cols) {
            col = 0;
            row++;
        }
    }
    if (row >= rows()) {
        // The new line takes the attribute of the cell under the cursor.
        row = rows() - 1;
        uint8_t attr = text_mode() ? uint8_t(cell(row, col) >> 8) : 0;
        scroll(true, 1, attr, 0, 0, rows() - 1, cols - 1);
    }
    set_cursor(row, col);
}

// One row per function. Functions not listed do nothing: the registers
// come back as they went in.
const Video::ServiceRow Video::kServices[] = {
    {0x00, &Video::fn_set_mode},             // set video mode
    {0x01, &Video::fn_set_cursor_shape},     // set cursor type
    {0x02, &Video::fn_set_cursor},           // set cursor position
    {0x03, &Video::fn_get_cursor},           // read cursor position and type
    {0x05, &Video::fn_select_page},          // select active page
    {0x06, &Video::fn_scroll},               // scroll window up
    {0x07, &Video::fn_scroll},               // scroll window down
    {0x08, &Video::fn_read_cell},            // read character and attribute
    {0x09, &Video::fn_write_cells},          // write character and attribute
    {0x0A, &Video::fn_write_cells},          // write character
    {0x0E, &Video::fn_teletype},             // teletype output
    {0x0F, &Video::fn_get_mode},             // get video mode
    {0x11, &Video::fn_font},                 // character generator
    {0x12, &Video::fn_alternate_select},     // alternate select
    {0x1A, &Video::fn_display_combination},  // display combination code
};

Video::Service Video::service(uint8_t ah) {
    static const auto table = [] {
        struct Table {
            Service run[256];
        } t;
        for (Service& s : t.run)
            s = &Video::fn_unsupported;
        for (const ServiceRow& row : kServices)
            t.run[row.ah] = row.run;
        return t;
    }();
    return table.run[ah];
}

void Video::int10(Regs& r) { (this->*service(r.ah()))(r); }

void Video::fn_unsupported(Regs&) {}

// AL bit 7 keeps the screen's contents.
void Video::fn_set_mode(Regs& r) { set_mode(r.al() & 0x7F, !(r.al() & 0x80)); }

void Video::fn_set_cursor_shape(Regs& r) { mem_.ww(bda::kCursorShape, r.cx()); }

// Page 0 only: the others are not there.
void Video::fn_set_cursor(Regs& r) {
    if (r.bh() == 0)
        set_cursor(r.dh(), r.dl());
}

void Video::fn_get_cursor(Regs& r) {
    Regs::set16(r.edx, uint16_t(cursor_row() << 8 | cursor_col()));
    Regs::set16(r.ecx, cursor_shape());
}

void Video::fn_select_page(Regs&) { mem_.wb(bda::kActivePage, 0); }  // one page only

// 06h up, 07h down: AL lines (0 clears), BH the new lines' attribute, CH:CL
// to DH:DL the window.
void Video::fn_scroll(Regs& r) { scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl()); }

void Video::fn_read_cell(Regs& r) { Regs::set16(r.eax, text_mode() ? cell(cursor_row(), cursor_col()) : 0); }

// CX times the character AL from the cursor on, wrapping at the line's end
// and stopping at the screen's; 09h with the attribute BL, 0Ah keeping the
// cells' own. The cursor stays.
void Video::fn_write_cells(Regs& r) {
    int n = r.cx(), pos = cursor_row() * columns() + cursor_col(), end = rows() * columns();
    for (int i = 0; i < n && pos + i < end; i++) {
        int row = (pos + i) / columns(), col = (pos + i) % columns();
        uint8_t attr = r.ah() == 0x09 ? r.bl() : uint8_t(cell(row, col) >> 8);
        put_cell(row, col, uint16_t(attr << 8 | r.al()));
    }
}

void Video::fn_teletype(Regs& r) { teletype(r.al()); }

// AH columns, AL the mode, BH the active page.
void Video::fn_get_mode(Regs& r) {
    Regs::set16(r.eax, uint16_t(columns() << 8 | mode()));
    Regs::sethi(r.ebx, 0);
}

// Of the character generator only 1130h, font information: rows-1 in DL.
void Video::fn_font(Regs& r) {
    if (r.al() == 0x30) {
        Regs::setlo(r.edx, uint8_t(rows() - 1));
        Regs::set16(r.ecx, 16);
    }
}

// Of the alternate select only BL=10h, the EGA information.
void Video::fn_alternate_select(Regs& r) {
    if (r.bl() == 0x10)
        Regs::set16(r.ebx, 0x0003);  // EGA/VGA, colour, 256K
}

// 1A00h: the display combination.
void Video::fn_display_combination(Regs& r) {
    if (r.al() == 0x00) {
        Regs::setlo(r.eax, 0x1A);
        Regs::set16(r.ebx, 0x0008);  // VGA with colour display
    }
}

std::string Video::screen_line(int row) const {
    std::string s;
    for (int c = 0; c < 80; c++)
        s.push_back(char(mem_.rb(0xB8000 + uint32_t(row * 80 + c) * 2)));
    return s;
}

std::vector<std::string> Video::screen_lines() const {
    std::vector<std::string> v;
    for (int r = 0; r < rows(); r++)
        v.push_back(screen_line(r));
    return v;
}

std::vector<uint8_t> Video::screen_raw() const {
    std::vector<uint8_t> v(4000);
    mem_.read(0xB8000, v.data(), v.size());
    return v;
}

}  // namespace emu
