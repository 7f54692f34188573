#include "picture.h"

#include <ansilove.h>

namespace kepconv {

bool render_png(const Screen& screen, bool ice, std::vector<uint8_t>& png, std::string& error) {
    // libansilove draws an attribute with bit 7 set and background colour 0
    // (80h-8Fh) on dark grey when iCE colours are off; the background is
    // black there, so bit 7 is cleared before the library sees it. The
    // buffer always holds a whole screen: the library leaves out a part row
    // and refuses less than one row, so short records come here completed
    // (see read_capture).
    Screen cells = screen;
    if (!ice)
        for (size_t i = 1; i < kScreenBytes; i += 2)
            cells.bytes[i] &= 0x7F;

    ansilove_ctx ctx;
    ansilove_options options;
    if (ansilove_init(&ctx, &options) != 0) {
        error = "cannot start the picture library";
        return false;
    }
    ctx.buffer = cells.bytes.data();  // our memory: the library unmaps only what it loaded
    ctx.length = kScreenBytes;
    options.columns = kCols;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    options.icecolors = ice;

    bool ok = ansilove_binary(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0;
    if (ok)
        png.assign(ctx.png.buffer, ctx.png.buffer + ctx.png.length);
    else
        error = std::string("cannot draw the screen: ") + ansilove_error(&ctx);
    ctx.buffer = nullptr;
    ctx.maplen = 0;
    ansilove_clean(&ctx);
    return ok;
}

}  // namespace kepconv
