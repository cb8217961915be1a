#pragma once

#include "link/exchange.h"

#include <QCoreApplication>
#include <QString>

// What the status bar says of an ended exchange, in the operator's words.
class OutcomeText
{
    Q_DECLARE_TR_FUNCTIONS(OutcomeText)
public:
    // The traffic log's words for the outcome (records/exchangetext.h), with the response time
    // of an answer; nothing for unsolicited bytes.
    static QString describe(const lux::Exchange &exchange);
};

// Exchanges counted by how they ended, since the program started or the loop last started.
struct Tally
{
    int answered = 0;
    int unanswered = 0;
    int garbled = 0;
    int refused = 0;
    int mismatched = 0;
    int broadcast = 0;
    int disconnected = 0;

    void count(lux::Outcome outcome);
    QString text() const;
};
