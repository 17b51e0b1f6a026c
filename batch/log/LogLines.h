// The lines of the run's log: one form for each event, written by the run and spelled out by
// the help of both programs.
#pragma once

#include <string>

namespace marvane::loglines {

// Each line as printf writes it, with the path it names (and for kProcessed the pages first).
inline constexpr char kSkipping[] = "Skipping file that exists: %s\n";    // the output
inline constexpr char kUnableToOpen[] = "Unable to open file: %s\n";      // the input
inline constexpr char kUnableToCreate[] = "Unable to create file: %s\n";  // the output
inline constexpr char kStarting[] = "Starting file: %s\n";                // the input
inline constexpr char kProcessed[] = "Processed %d images in %s\n";       // pages, the input

/// The forms as a help text shows them, one to a line indented by four spaces (OUTPUT, INPUT
/// and N for what each names), followed by what N counts, indented by two.
std::string HelpText();

}  // namespace marvane::loglines
