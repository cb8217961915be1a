#pragma once

#include "console/consolefields.h"

class frmMain;

// The window's elements as a test or a benchmark reaches them: found by their object names, the
// rows of an array as "txtValue_0" and so on, the way an operator's tool (or Qt's own widget tests)
// would. A name that is not found stops the program at once rather than leave a null to crash on
// later.
struct ConsoleUi : ConsoleFields
{
    explicit ConsoleUi(const frmMain &window);

    // The status image the operator sees: of imgNotConnected, ImgYellow and imgConnected, the one
    // stacked on top of the others.
    QLabel *frontIndicator() const;
};
