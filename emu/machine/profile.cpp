#include "emu/machine/profile.h"

namespace emu {

Profile Profile::at8() { return {"at8", 375000, 1000000}; }
Profile Profile::dx2_66() { return {"486dx2", 30000, 800000}; }
Profile Profile::p200() { return {"p200", 4000, 600000}; }

bool Profile::by_name(const std::string& name, Profile* out) {
    for (const Profile& p : {at8(), dx2_66(), p200()}) {
        if (p.name == name) {
            *out = p;
            return true;
        }
    }
    return false;
}

std::vector<std::string> Profile::names() { return {"at8", "486dx2", "p200"}; }

}  // namespace emu
