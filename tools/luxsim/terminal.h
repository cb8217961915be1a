#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The pseudo-terminal luxsim answers on. The far end (the slave, where COMn leads) is left to
// the programs that open the port: luxsim keeps no descriptor of it, so the master reports a
// hang-up exactly while no program has the port open. That is how luxsim keeps its output for a
// program that will read it, instead of leaving it queued for the next one to open the port.
class Terminal
{
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int master() const { return m_master; }
    // Readable when a program opens or closes the far end; -1 where that cannot be watched, and
    // the caller looks at farEndOpen() now and then instead.
    int watch() const { return m_watch; }

    bool farEndOpen() const;
    struct Changes
    {
        bool closed = false;          // a program closed the far end since the last look
        bool openedSinceClose = false; // and one opened it after that close
    };
    // Takes the watch's events since the last call.
    Changes changesSinceLastLook();
    // Everything that arrived from the far end so far (non-blocking).
    QByteArray readAvailable();
    // What does not fit the far end's input queue is lost, as on a line nobody reads.
    void write(QByteArrayView bytes);
    // Throws away what was written to the far end and not read there yet.
    void discardUnread();
    // The rate the far end set on the port (bits per second), 0 when it cannot be told.
    int farEndRate() const;

private:
    int m_master = -1;
    int m_watch = -1;
    QString m_slavePath;
};
