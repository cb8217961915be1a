#pragma once

#include "records/trend.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;

// 趋势图: lux on the left axis, temperature and humidity on the right, time along the bottom,
// drawn from the whole series but only as many points as the plot has pixel columns. The wheel
// zooms the time axis, dragging pans it; 最新 goes back to the last ten minutes, following.
// A curve breaks where exchanges went unanswered: each unbroken run is a series of its own.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RedrawMs = 200;
    // Runs drawn per curve; past this (a line failing every other exchange at a width where
    // each gap fills a pixel column) the remaining runs are drawn joined.
    static constexpr int MaxRuns = 200;

    explicit TrendWindow(const TrendSeries &series, QWidget *parent = nullptr);

    const TrendRange &range() const { return m_range; }
    // The series drawn for a channel (0 lux, 1 temperature, 2 humidity), the unused ones empty.
    const std::vector<QLineSeries *> &runs(int channel) const { return m_runs[std::size_t(channel)]; }

public slots:
    // New readings in the series: drawn at the next redraw.
    void seriesChanged();
    void zoom(double factor);
    void pan(double plotWidths); // by a share of the shown span; negative goes back in time
    void showLatest();
    // Draws now what the next timer tick would draw.
    void redraw();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void drawChannel(int channel, double &low, double &high);
    QLineSeries *run(int channel, std::size_t index);
    qint64 timeAt(double sceneX) const;

    const TrendSeries &m_series;
    TrendRange m_range;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_luxAxis = nullptr;
    QValueAxis *m_climateAxis = nullptr;
    std::array<std::vector<QLineSeries *>, TrendSeries::Channels> m_runs;
    QTimer *m_redraw = nullptr;
    QElapsedTimer m_sinceRedraw;
    bool m_dirty = true;
    bool m_dragging = false;
    double m_dragX = 0;
};
