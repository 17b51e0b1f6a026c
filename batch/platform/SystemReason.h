// The system's words for an error number.
#pragma once

#include <string>

namespace marvane {

/// The system's words for an error number, to go inside a sentence: "permission denied".
std::string SystemReason(int error);

}  // namespace marvane
