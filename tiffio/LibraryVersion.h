// The version of the libtiff the program runs with, for the about box; libtiff's header stays
// inside this layer.
#pragma once

#include <string>

namespace marvane {

/// "4.5.0": the version number from the library's own banner, or the whole banner's first line
/// when it holds no number.
std::string LibtiffVersion();

}  // namespace marvane
