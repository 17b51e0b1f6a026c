// Must not compile: the dialog's logic makes no window calls.
#include <windows.h>
