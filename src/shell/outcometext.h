#pragma once

#include "link/exchange.h"

#include <QCoreApplication>
#include <QString>

// What the status bar says of an ended exchange, in the operator's words.
class OutcomeText
{
    Q_DECLARE_TR_FUNCTIONS(OutcomeText)
public:
    static QString describe(const lux::Exchange &exchange);
    // The standard name of a Modbus exception code.
    static QString exceptionName(quint8 code);
};

// Exchanges counted by how they ended, since the program started or the loop last started.
struct Tally
{
    int answered = 0;
    int unanswered = 0;
    int garbled = 0;
    int refused = 0;
    int mismatched = 0;

    void count(lux::Outcome outcome);
    QString text() const;
};
