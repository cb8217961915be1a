/*
 * Opens one raw terminal pair in the constructor and passes bytes through its master, while the
 * slave's path goes to the program that opens it as a port. A master of -1 means never opened or
 * closed, and write and read then return at once. While it waits, read runs the Qt event loop, so
 * test and program can share a thread.
 */
#include "pseudoterminal.h"

#include <QCoreApplication>

#include <algorithm>

#include "rawterminal.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    if (const auto pair = openRawTerminalPair()) {
        m_master = pair->master;
        m_slave = pair->slave;
        m_slavePath = pair->slavePath;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        // The terminal may take only part, so done marks where the next write begins.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray PseudoTerminal::read(int count, int timeoutMs)
{
    QByteArray result;
    QElapsedTimer clock;
    clock.start();
    while (m_master >= 0 && result.size() < count) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        // The program writes from its event loop, which runs while this waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd pfd{ m_master, POLLIN, 0 };
        // At most 2 ms at a time, so the event loop soon runs again.
        const int ready = ::poll(&pfd, 1, int(std::min<qint64>(left, 2)));
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    return result;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
