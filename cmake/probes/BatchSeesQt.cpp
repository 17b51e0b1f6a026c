// Must not compile: the batch layer has no user interface.
#include <QtCore/QString>
