#pragma once

#include "records/trend.h"
#include "csvfilechoice.h"
#include "recordsdialogs.h"

#include <QElapsedTimer>
#include <QWidget>

#include <vector>

class QComboBox;
class QCPAxis;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QTimer;
class QToolButton;
class QWheelEvent;

// 趋势图: lux on the left axis, temperature and humidity on two axes at the right, local time
// along the bottom, drawn from the whole series but only as many points as the plot has pixel
// columns. One line per port and station and value ("COM1 · 站 1"), broken where readings went
// missing. The wheel zooms the time axis, dragging pans it, a double click or 最新 follows the
// newest readings again over the span chosen; the readout under the plot gives the values under
// the mouse. 导出图片… saves what is shown as PNG or PDF, 导出数据… its readings as CSV.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RedrawMs = 200;

    // Exports ask through `dialogs` (trendImageFile, trendDataFile, warn) for files chosen where
    // `files` says.
    TrendWindow(const TrendSeries &series, RecordsDialogs dialogs, CsvFileChoice files, QWidget *parent = nullptr);

    const TrendRange &range() const { return m_range; }
    QCustomPlot *plot() const { return m_plot; }
    // The line of a channel (0 lux, 1 temperature, 2 humidity) of a port and station, NaN where it
    // breaks; nothing for one not shown.
    QCPGraph *graph(int channel, const TrendKey &key) const;
    // The ports and stations whose lines are drawn.
    std::vector<TrendKey> shownKeys() const { return m_shown; }
    // Shows those lines only (the operator's pick in the 站号 menu).
    void showKeys(const std::vector<TrendKey> &keys);
    // The legend's and the picker's name of a line's port and station: "COM1 · 站 1".
    static QString keyName(const TrendKey &key);
    // The readout's text for the mouse at plot pixel x.
    QString readoutAt(double x) const;

public slots:
    // New readings in the series: drawn at the next redraw.
    void seriesChanged();
    void zoom(double factor);
    void pan(double plotWidths); // by a share of the shown span; negative goes back in time
    void showLatest();
    // Draws now what the next timer tick would draw.
    void redraw();
    void exportImage();
    void exportData();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Curve
    {
        TrendKey key;
        int channel = 0;
        QCPGraph *line = nullptr;
        QCPGraph *dots = nullptr; // readings alone between gaps
    };
    void drawCurve(Curve &curve, double &low, double &high);
    // Lines for the keys shown, made or let go to match; the 站号 menu likewise.
    void updateKeys();
    void rebuildCurves();
    void spanChosen(int index);
    void following(bool all);
    qint64 timeAt(double x) const;
    void wheel(QWheelEvent *event);
    void press(QMouseEvent *event);
    void move(QMouseEvent *event);

    const TrendSeries &m_series;
    RecordsDialogs m_dialogs;
    CsvFileChoice m_files;
    TrendRange m_range;
    QCustomPlot *m_plot = nullptr;
    QCPAxis *m_humidityAxis = nullptr;
    QComboBox *m_spanBox = nullptr;
    QLabel *m_readout = nullptr;
    std::vector<Curve> m_curves;
    std::vector<TrendKey> m_known; // in the 站号 menu
    std::vector<TrendKey> m_shown; // of them, those drawn
    bool m_picked = false;         // the operator chose; new ones are not added
    bool m_all = false;            // 全部: the span grows with the readings
    QToolButton *m_stationButton = nullptr;
    QTimer *m_redraw = nullptr;
    QElapsedTimer m_sinceRedraw;
    bool m_dirty = true;
    bool m_dragging = false;
    double m_dragX = 0;
};
