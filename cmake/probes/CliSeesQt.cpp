// Must not compile: the command line has no Qt.
#include <QtCore/QString>
