// Must not compile: the page layer sees no layer above it.
#include "batch/run/RunOptions.h"
