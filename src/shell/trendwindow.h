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
class QToolButton;
class QValueAxis;

// 趋势图: lux on the left axis, temperature and humidity on the right, time along the bottom,
// drawn from the whole series but only as many points as the plot has pixel columns. The wheel
// zooms the time axis, dragging pans it; 最新 goes back to the last ten minutes, following.
// A curve breaks where readings went missing: each unbroken run is a series of its own, at most
// MaxRuns of them. The stations picked (every station read, until the operator picks) each
// have their three curves.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RedrawMs = 200;
    // Runs drawn per curve; past this (a line that loses a few readings in a row every few
    // pixel columns) the remaining runs are drawn joined.
    static constexpr int MaxRuns = 50;

    explicit TrendWindow(const TrendSeries &series, QWidget *parent = nullptr);

    const TrendRange &range() const { return m_range; }
    // The series drawn for a channel (0 lux, 1 temperature, 2 humidity) of a station, the unused
    // ones empty; none for a station not shown.
    std::vector<QLineSeries *> runs(int channel, quint8 station) const;
    // Of the first station shown.
    std::vector<QLineSeries *> runs(int channel) const;
    // The stations whose curves are drawn, ascending.
    std::vector<quint8> shownStations() const;
    // Shows the given stations' curves only (the operator's pick in the 站号 menu).
    void showStations(const std::vector<quint8> &stations);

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
    struct Curve
    {
        quint8 station = 0;
        int channel = 0;
        std::vector<QLineSeries *> runs;
    };
    void drawCurve(Curve &curve, double &low, double &high);
    QLineSeries *run(Curve &curve, std::size_t index);
    // Curves for the stations shown, made or let go to match; the 站号 menu likewise.
    void updateStations();
    void rebuildCurves();
    qint64 timeAt(double sceneX) const;

    const TrendSeries &m_series;
    TrendRange m_range;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_luxAxis = nullptr;
    QValueAxis *m_climateAxis = nullptr;
    std::vector<Curve> m_curves;
    std::vector<quint8> m_known;           // stations in the 站号 menu
    std::vector<quint8> m_shown;           // of them, those drawn
    bool m_picked = false;                 // the operator chose; new stations are not added
    QToolButton *m_stationButton = nullptr;
    QTimer *m_redraw = nullptr;
    QElapsedTimer m_sinceRedraw;
    bool m_dirty = true;
    bool m_dragging = false;
    double m_dragX = 0;
};
