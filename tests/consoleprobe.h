#pragma once

#include "console/frmmain.h"

// What the window keeps between a request and its reply, as it stands at one moment.
struct ConsoleState
{
    qint16 ReplyLen = 0;
    qint16 ParamIndex = 0;
    bool PortReady = false;
    qint32 EventCount = 0;
    quint8 HiByte = 0;
    quint8 LoByte = 0;
    qint16 CommNum = 0;
    qint16 CommRate = 0;
};

// Test access to the exchange state behind the fields: read only, but for the error count, which
// a test cannot drive to its limit through 2^31 notifications.
class ConsoleProbe
{
public:
    static ConsoleState state(const frmMain &window)
    {
        ConsoleState s;
        s.ReplyLen = window.ReplyLen;
        s.ParamIndex = window.ParamIndex;
        s.PortReady = window.PortReady;
        s.EventCount = window.EventCount;
        s.HiByte = window.HiByte;
        s.LoByte = window.LoByte;
        s.CommNum = window.CommNum;
        s.CommRate = window.CommRate;
        return s;
    }

    // The count as if that many notifications had come; the label shows it from the next one.
    static void presetEventCount(frmMain &window, qint32 count) { window.EventCount = count; }
    // The loop's count as if that many ticks had sent, for its wrap at 65535.
    static void presetLoopCount(frmMain &window, qint64 count) { window.m_loopCount = count; }
    // The trace as the window sets it, for the benchmark's paint rows.
    static void setTrace(frmMain &window, const QString &text) { window.setTrace(text); }
};
