#include "batch/platform/SystemReason.h"

#include <cstring>

#include "tiffio/TextFormat.h"

namespace marvane {

// The system's words begin with a capital ("Permission denied").
std::string SystemReason(int error) { return FirstLowered(std::strerror(error)); }

}  // namespace marvane
