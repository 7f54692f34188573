// no_modal: a Qt program's modal dialogs, answered at once instead of
// waiting for a user, for running a GUI program (PonyProg) headless under
// LD_PRELOAD. QDialog::exec() is replaced: it writes the dialog's class and,
// for a message box, its text to stderr as
//
//   no_modal: QMessageBox "Write failed" (answered 0)
//
// and returns 0: QDialog::Rejected, and for a message box no button at
// all, which the program takes as neither Retry nor Ignore. Built without
// Qt's headers: the few Qt calls it makes are looked up by their symbols.
// With NO_MODAL_LOG set, the same lines are appended to that file too, so
// a test can tell that a dialog came up even when stderr is noisy.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Qt 5's QString is one pointer to a QArrayData header followed, at
// `offset` bytes from the header, by `size` UTF-16 code units.
struct QArrayDataHeader {
    int ref;
    int size;
    uint32_t alloc;
    intptr_t offset;
};
struct QStringValue {
    QArrayDataHeader* d;
};

std::string latin(const QStringValue& s) {
    std::string out;
    if (!s.d)
        return out;
    const uint16_t* units = reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(s.d) + s.d->offset);
    for (int i = 0; i < s.d->size; ++i) {
        uint16_t u = units[i];
        out += u == '\n' ? ' ' : (u < 0x80 ? char(u) : '?');
    }
    return out;
}

const char* class_name(void* object) {
    // QObject's first virtual function is metaObject().
    using MetaObjectFn = const void* (*)(void*);
    using ClassNameFn = const char* (*)(const void*);
    static auto class_name = reinterpret_cast<ClassNameFn>(dlsym(RTLD_DEFAULT, "_ZNK11QMetaObject9classNameEv"));
    MetaObjectFn meta = (*reinterpret_cast<MetaObjectFn**>(object))[0];
    return class_name ? class_name(meta(object)) : "?";
}

std::string message_text(void* box) {
    // QString QMessageBox::text() const: the result through a hidden pointer.
    using TextFn = void (*)(QStringValue*, void*);
    static auto text = reinterpret_cast<TextFn>(dlsym(RTLD_DEFAULT, "_ZNK11QMessageBox4textEv"));
    if (!text)
        return "";
    QStringValue s{nullptr};
    text(&s, box);  // left allocated: the process is about to end or go on
    return latin(s);
}

}  // namespace

extern "C" int _ZN7QDialog4execEv(void* dialog) {
    const char* cls = class_name(dialog);
    std::string line = std::string("no_modal: ") + cls;
    if (strcmp(cls, "QMessageBox") == 0)
        line += " \"" + message_text(dialog) + "\"";
    line += " (answered 0)\n";
    fputs(line.c_str(), stderr);
    if (const char* log = getenv("NO_MODAL_LOG")) {
        if (FILE* f = fopen(log, "a")) {
            fputs(line.c_str(), f);
            fclose(f);
        }
    }
    return 0;
}
