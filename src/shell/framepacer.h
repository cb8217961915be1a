#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

// Paints a window at most once a frame, and its first paint after a quiet spell a moment late.
//
// A request and its answer change the window a few milliseconds apart: the value boxes turn red
// and the trace empties, then the values, the trace, the lamp and the counters change again. Each
// change asks the window for a paint of its own, and a paint pass on a real display (the backing
// store's put to the X server, waiting for the previous one) costs more than everything else an
// exchange does. Held back by a few milliseconds, well under a frame, both changes reach the
// screen as one picture; a slower answer still shows red while it is awaited.
class FramePacer : public QObject
{
    Q_OBJECT
public:
    // gatherMs: how long the first change after a quiet spell waits for more to join it;
    // frameMs: the least time between two paints of the window.
    FramePacer(QWidget *window, int gatherMs, int frameMs);

    // One paint a refresh of the window's screen, gathering for half of one.
    static FramePacer *install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintNow();

    QWidget *m_window;
    QTimer *m_timer;
    QElapsedTimer m_sincePaint;
    int m_gatherMs;
    int m_frameMs;
    bool m_passing = false;
};
