// Must not compile: the dialog's logic has no toolkit.
#include <QtCore/QString>
