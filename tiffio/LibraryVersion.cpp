/*
 * Cuts the version number out of libtiff's banner text; a null banner gives an empty string.
 */
#include "tiffio/LibraryVersion.h"

#include <tiffio.h>

#include <cctype>

namespace marvane {

std::string LibtiffVersion() {
    // "LIBTIFF, Version 4.5.0\nCopyright ..."
    const char* banner = TIFFGetVersion();
    std::string line = banner ? banner : "";
    line = line.substr(0, line.find('\n'));
    const size_t at = line.find("Version ");
    if (at == std::string::npos) return line;
    // 8 is the length of "Version ", so "LIBTIFF, Version 4.5.0" leaves "4.5.0".
    std::string number = line.substr(at + 8);
    while (!number.empty() && std::isspace(static_cast<unsigned char>(number.back())))
        number.pop_back();
    return number.empty() ? line : number;
}

}  // namespace marvane
