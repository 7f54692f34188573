// kepconv: screen-capture files to PNG pictures and text, and back.
#include <iostream>

#include "cli.h"

int main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    return kepconv::RunKepconv(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
