// Must compile: the dialog's logic sees the run below it.
#include "batch/session/RunSession.h"
#include "dialog/StartRun.h"
