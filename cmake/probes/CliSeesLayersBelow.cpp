// Must compile: the layers below are in view (the other probes fail for their include alone).
#include "batch/run/RunOptions.h"
#include "engine/Engine.h"
#include "tiffio/TagCopy.h"
