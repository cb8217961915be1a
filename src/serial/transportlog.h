#pragma once

#include <QLoggingCategory>

// lux.transport: opens, closes, losses, reconnects and byte counts; off unless QT_LOGGING_RULES
// turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcTransport)
