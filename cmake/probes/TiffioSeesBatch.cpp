// Must not compile: the page layer sees no layer above it.
#include "batch/Batch.h"
