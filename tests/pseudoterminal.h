#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A pseudo-terminal pair: the test holds the master, the program under test opens the slave as
// if it were a serial port.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    // The master side's descriptor, for a test that floods the line from a thread of its own.
    int masterDescriptor() const { return m_master; }

    void write(const QByteArray &bytes);
    // Reads what the program wrote, waiting up to timeoutMs for at least `count` bytes.
    QByteArray read(int count, int timeoutMs = 2000);
    // Closes the master side, as an adapter pulled out would vanish.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// A pseudo-terminal linked as COMn in a fresh directory, where a RealConsole opens it.
struct LinkedTerminal
{
    explicit LinkedTerminal(int port)
        : linked(pty.isValid() && QFile::link(pty.slavePath(), dir.filePath(QStringLiteral("COM%1").arg(port))))
    {
    }
    PseudoTerminal pty;
    QTemporaryDir dir;
    bool linked;
};
