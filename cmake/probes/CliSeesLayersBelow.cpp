// Must compile: the layers below are in view (the other probes fail for their include alone).
#include "batch/Batch.h"
#include "engine/Engine.h"
#include "tiffio/TagCopy.h"
