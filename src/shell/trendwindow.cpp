#include "trendwindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Channel
{
    const char *name;
    QColor colour;
};

const Channel kChannels[TrendSeries::Channels] = {
    { QT_TRANSLATE_NOOP("TrendWindow", "光照度 (lx)"), QColor(0xD0, 0x8A, 0x00) },
    { QT_TRANSLATE_NOOP("TrendWindow", "温度 (℃)"), QColor(0xC0, 0x20, 0x20) },
    { QT_TRANSLATE_NOOP("TrendWindow", "湿度 (%RH)"), QColor(0x20, 0x60, 0xC0) },
};

// Axis bounds around the values shown, with a margin so a flat line is not drawn on the frame.
void setAxisRange(QValueAxis *axis, double low, double high, double emptyLow, double emptyHigh)
{
    if (low > high) {
        low = emptyLow;
        high = emptyHigh;
    }
    const double margin = std::max((high - low) * 0.05, std::max(std::abs(high) * 0.05, 1.0));
    axis->setRange(low - margin, high + margin);
}

} // namespace

TrendWindow::TrendWindow(const TrendSeries &series, QWidget *parent)
    : QWidget(parent, Qt::Window), m_series(series)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(tr("趋势图"));
    resize(900, 520);

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(7);
    m_luxAxis = new QValueAxis;
    m_luxAxis->setTitleText(tr("光照度 (lx)"));
    m_luxAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_climateAxis = new QValueAxis;
    m_climateAxis->setTitleText(tr("温度 (℃) / 湿度 (%RH)"));
    m_climateAxis->setLabelFormat(QStringLiteral("%.1f"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_luxAxis, Qt::AlignLeft);
    m_chart->addAxis(m_climateAxis, Qt::AlignRight);
    for (int channel = 0; channel < TrendSeries::Channels; ++channel)
        run(channel, 0);

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("trendView"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->viewport()->installEventFilter(this);

    auto *zoomInButton = new QPushButton(tr("放大"), this);
    zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    auto *zoomOutButton = new QPushButton(tr("缩小"), this);
    zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    auto *latestButton = new QPushButton(tr("最新"), this);
    latestButton->setObjectName(QStringLiteral("latestButton"));
    latestButton->setToolTip(tr("最近 10 分钟，随新数据移动"));
    connect(zoomInButton, &QPushButton::clicked, this, [this] { zoom(0.5); });
    connect(zoomOutButton, &QPushButton::clicked, this, [this] { zoom(2.0); });
    connect(latestButton, &QPushButton::clicked, this, &TrendWindow::showLatest);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(zoomInButton);
    buttons->addWidget(zoomOutButton);
    buttons->addWidget(latestButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view);

    m_redraw = new QTimer(this);
    m_redraw->setInterval(RedrawMs);
    connect(m_redraw, &QTimer::timeout, this, [this] {
        // A redraw lays out and repaints the whole chart: not before time has moved a pixel column.
        const qint64 msPerColumn = m_range.span() / std::max(1, int(m_chart->plotArea().width()));
        if (m_dirty && (!m_sinceRedraw.isValid() || m_sinceRedraw.elapsed() >= msPerColumn))
            redraw();
    });
    if (!m_series.empty())
        m_range.setLatest(m_series.times().back());
}

QLineSeries *TrendWindow::run(int channel, std::size_t index)
{
    auto &runs = m_runs[std::size_t(channel)];
    while (runs.size() <= index) {
        auto *line = new QLineSeries;
        line->setName(tr(kChannels[channel].name));
        QPen pen(kChannels[channel].colour);
        pen.setWidthF(2);
        line->setPen(pen);
        m_chart->addSeries(line);
        line->attachAxis(m_timeAxis);
        line->attachAxis(channel == 0 ? m_luxAxis : m_climateAxis);
        // One legend entry per curve, however many runs it is drawn in.
        if (!runs.empty())
            for (QLegendMarker *marker : m_chart->legend()->markers(line))
                marker->setVisible(false);
        runs.push_back(line);
    }
    return runs[index];
}

void TrendWindow::seriesChanged()
{
    if (!m_series.empty())
        m_range.setLatest(m_series.times().back());
    m_dirty = true;
}

void TrendWindow::zoom(double factor)
{
    m_range.zoom(factor, m_range.from() + m_range.span() / 2);
    m_dirty = true;
    redraw();
}

void TrendWindow::pan(double plotWidths)
{
    m_range.pan(qint64(std::llround(plotWidths * double(m_range.span()))));
    m_dirty = true;
    redraw();
}

void TrendWindow::showLatest()
{
    m_range.reset();
    m_dirty = true;
    redraw();
}

void TrendWindow::redraw()
{
    m_dirty = false;
    m_sinceRedraw.start();
    double luxLow = std::numeric_limits<double>::infinity();
    double luxHigh = -luxLow;
    double climateLow = luxLow;
    double climateHigh = luxHigh;
    drawChannel(0, luxLow, luxHigh);
    drawChannel(1, climateLow, climateHigh);
    drawChannel(2, climateLow, climateHigh);
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(m_range.from()), QDateTime::fromMSecsSinceEpoch(m_range.to()));
    setAxisRange(m_luxAxis, luxLow, luxHigh, 0, 1000);
    setAxisRange(m_climateAxis, climateLow, climateHigh, 0, 100);
}

void TrendWindow::drawChannel(int channel, double &low, double &high)
{
    const int columns = std::max(1, int(m_chart->plotArea().width()));
    auto segments = decimateTrend(m_series.times(), m_series.values(channel), m_range.from(), m_range.to(), columns);
    if (segments.size() > std::size_t(MaxRuns)) {
        for (std::size_t i = MaxRuns; i < segments.size(); ++i)
            segments[MaxRuns - 1].insert(segments[MaxRuns - 1].end(), segments[i].begin(), segments[i].end());
        segments.resize(MaxRuns);
    }
    const qreal from = qreal(m_range.from());
    const qreal to = qreal(m_range.to());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (const QPointF &point : segments[i]) {
            // The points just outside lead the line to the edges but do not scale the axis.
            if (point.x() >= from && point.x() <= to) {
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
        QLineSeries *line = run(channel, i);
        // A reading alone between gaps is a dot, not nothing.
        line->setPointsVisible(segments[i].size() == 1);
        line->replace(QList<QPointF>(segments[i].begin(), segments[i].end()));
    }
    auto &runs = m_runs[std::size_t(channel)];
    for (std::size_t i = segments.size(); i < runs.size(); ++i)
        if (runs[i]->count() > 0)
            runs[i]->clear();
}

qint64 TrendWindow::timeAt(double sceneX) const
{
    const QRectF plot = m_chart->plotArea();
    const double share = plot.width() > 0 ? (sceneX - plot.left()) / plot.width() : 1.0;
    return m_range.from() + qint64(std::llround(std::clamp(share, 0.0, 1.0) * double(m_range.span())));
}

bool TrendWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int steps = wheel->angleDelta().y() / 120;
        if (steps != 0) {
            const double sceneX = m_chart->mapFromScene(m_view->mapToScene(wheel->position().toPoint())).x();
            m_range.zoom(std::pow(0.8, steps), timeAt(sceneX));
            m_dirty = true;
            redraw();
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        m_dragX = mouse->position().x();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging)
            break;
        const double width = m_chart->plotArea().width();
        if (width > 0)
            pan((m_dragX - mouse->position().x()) / width);
        m_dragX = mouse->position().x();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        showLatest();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_dirty = true;
    m_redraw->start();
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    // Hidden, it draws nothing; the series goes on filling and is drawn when shown again.
    m_redraw->stop();
    QWidget::hideEvent(event);
}
