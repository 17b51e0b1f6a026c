#include "batch/platform/SystemReason.h"

#include <cctype>
#include <cstring>

namespace marvane {

// The system's words begin with a capital ("Permission denied").
std::string SystemReason(int error) {
    std::string words = std::strerror(error);
    if (!words.empty()) {
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    }
    return words;
}

}  // namespace marvane
