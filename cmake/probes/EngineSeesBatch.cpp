// Must not compile: the engine sees no layer above it.
#include "batch/run/RunOptions.h"
