// Must not compile: the engine sees no layer above it.
#include "batch/Batch.h"
