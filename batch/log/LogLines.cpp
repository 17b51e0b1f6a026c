/*
 * Builds the log section of the help from the very formats the run prints with, so rewording a
 * format changes the help too.
 */
#include "batch/log/LogLines.h"

#include <initializer_list>

namespace marvane::loglines {

namespace {

// A line's format with each conversion replaced by the word for it, without the line break.
std::string Shown(const char* format, std::initializer_list<const char*> words) {
    std::string text;
    auto word = words.begin();
    for (const char* at = format; *at != '\0' && *at != '\n'; ++at) {
        // Takes each conversion as two characters, like %s or %d; a width such as %5d would leave
        // "d" in the text.
        if (*at == '%' && at[1] != '\0' && word != words.end()) {
            text += *word++;
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}

}  // namespace

std::string HelpText() {
    std::string text;
    // Words are matched to conversions by position, so kProcessed gives "Processed N images in
    // INPUT".
    for (const std::string& line : {Shown(kSkipping, {"OUTPUT"}), Shown(kUnableToOpen, {"INPUT"}),
                                    Shown(kUnableToCreate, {"OUTPUT"}), Shown(kStarting, {"INPUT"}),
                                    Shown(kProcessed, {"N", "INPUT"})}) {
        text += "    " + line + "\n";
    }
    return text +
           "  N counts the pages (directories) of the input, including pages that could not be "
           "read.\n";
}

}  // namespace marvane::loglines
