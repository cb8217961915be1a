#pragma once

#include <QObject>

class QTimer;
class QWidget;

// Holds a window's paint back for a moment after the first change, so that what changes with it
// is painted in the same pass.
//
// A request and its answer change the window a few milliseconds apart: the value boxes turn red
// and the trace empties, then the values, the trace, the lamp and the counters change again. Each
// change asks the window for a paint of its own, and a paint pass on a real display (the backing
// store's put to the X server, waiting for the previous one) costs more than everything else an
// exchange does. Held back by half a frame, both changes reach the screen as one picture; a slower
// answer still shows red while it is awaited.
class FramePacer : public QObject
{
    Q_OBJECT
public:
    FramePacer(QWidget *window, int gatherMs);

    // Gathers for half a refresh of the window's screen.
    static FramePacer *install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintNow();

    QWidget *m_window;
    QTimer *m_timer;
    bool m_passing = false;
};
