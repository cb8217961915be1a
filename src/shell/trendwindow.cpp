#include "trendwindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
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
    m_stationButton = new QToolButton(this);
    m_stationButton->setObjectName(QStringLiteral("stationButton"));
    m_stationButton->setText(tr("站号"));
    m_stationButton->setToolTip(tr("显示哪些站号的曲线"));
    m_stationButton->setPopupMode(QToolButton::InstantPopup);
    m_stationButton->setMenu(new QMenu(m_stationButton));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(zoomInButton);
    buttons->addWidget(zoomOutButton);
    buttons->addWidget(latestButton);
    buttons->addWidget(m_stationButton);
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
        m_range.setLatest(m_series.latest());
    updateStations();
}

QLineSeries *TrendWindow::run(Curve &curve, std::size_t index)
{
    static constexpr Qt::PenStyle kStyles[] = { Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine };
    while (curve.runs.size() <= index) {
        auto *line = new QLineSeries;
        const Channel &channel = kChannels[curve.channel];
        line->setName(m_shown.size() > 1 ? tr("%1 站 %2").arg(tr(channel.name)).arg(curve.station) : tr(channel.name));
        // Each station of a channel in the channel's colour, told apart by the line's pattern.
        const auto place = std::size_t(std::find(m_shown.begin(), m_shown.end(), curve.station) - m_shown.begin());
        QPen pen(channel.colour);
        pen.setWidthF(2);
        pen.setStyle(kStyles[place % std::size(kStyles)]);
        line->setPen(pen);
        m_chart->addSeries(line);
        line->attachAxis(m_timeAxis);
        line->attachAxis(curve.channel == 0 ? m_luxAxis : m_climateAxis);
        // One legend entry per curve, however many runs it is drawn in.
        if (!curve.runs.empty())
            for (QLegendMarker *marker : m_chart->legend()->markers(line))
                marker->setVisible(false);
        curve.runs.push_back(line);
    }
    return curve.runs[index];
}

std::vector<QLineSeries *> TrendWindow::runs(int channel, quint8 station) const
{
    for (const Curve &curve : m_curves)
        if (curve.station == station && curve.channel == channel)
            return curve.runs;
    return {};
}

std::vector<QLineSeries *> TrendWindow::runs(int channel) const
{
    return m_shown.empty() ? std::vector<QLineSeries *>() : runs(channel, m_shown.front());
}

std::vector<quint8> TrendWindow::shownStations() const
{
    return m_shown;
}

void TrendWindow::showStations(const std::vector<quint8> &stations)
{
    m_picked = true;
    std::vector<quint8> shown;
    for (const quint8 station : m_known)
        if (std::find(stations.begin(), stations.end(), station) != stations.end())
            shown.push_back(station);
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    for (QAction *action : m_stationButton->menu()->actions())
        action->setChecked(std::find(m_shown.begin(), m_shown.end(), quint8(action->data().toUInt())) != m_shown.end());
    rebuildCurves();
    m_dirty = true;
    redraw();
}

void TrendWindow::updateStations()
{
    const std::vector<quint8> known = m_series.stations();
    if (known == m_known && !m_curves.empty())
        return;
    for (const quint8 station : known)
        if (!m_picked && std::find(m_known.begin(), m_known.end(), station) == m_known.end())
            m_shown.push_back(station);
    std::sort(m_shown.begin(), m_shown.end());
    m_known = known;
    QMenu *menu = m_stationButton->menu();
    menu->clear();
    for (const quint8 station : m_known) {
        QAction *action = menu->addAction(tr("站 %1").arg(station));
        action->setObjectName(QStringLiteral("station%1").arg(station));
        action->setData(station);
        action->setCheckable(true);
        action->setChecked(std::find(m_shown.begin(), m_shown.end(), station) != m_shown.end());
        connect(action, &QAction::toggled, this, [this, station](bool on) {
            std::vector<quint8> stations = m_shown;
            if (on)
                stations.push_back(station);
            else
                stations.erase(std::remove(stations.begin(), stations.end(), station), stations.end());
            showStations(stations);
        });
    }
    // With a single station there is nothing to pick.
    m_stationButton->setVisible(m_known.size() > 1);
    rebuildCurves();
}

void TrendWindow::rebuildCurves()
{
    // Names and patterns depend on how many stations are shown: made anew.
    for (Curve &curve : m_curves)
        for (QLineSeries *line : curve.runs) {
            m_chart->removeSeries(line);
            delete line;
        }
    m_curves.clear();
    for (const quint8 station : m_shown)
        for (int channel = 0; channel < TrendSeries::Channels; ++channel) {
            Curve curve;
            curve.station = station;
            curve.channel = channel;
            m_curves.push_back(std::move(curve));
        }
    for (Curve &curve : m_curves)
        run(curve, 0);
}

void TrendWindow::seriesChanged()
{
    if (!m_series.empty())
        m_range.setLatest(m_series.latest());
    updateStations();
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
    for (Curve &curve : m_curves) {
        if (curve.channel == 0)
            drawCurve(curve, luxLow, luxHigh);
        else
            drawCurve(curve, climateLow, climateHigh);
    }
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(m_range.from()), QDateTime::fromMSecsSinceEpoch(m_range.to()));
    setAxisRange(m_luxAxis, luxLow, luxHigh, 0, 1000);
    setAxisRange(m_climateAxis, climateLow, climateHigh, 0, 100);
}

void TrendWindow::drawCurve(Curve &curve, double &low, double &high)
{
    const int columns = std::max(1, int(m_chart->plotArea().width()));
    std::vector<std::vector<QPointF>> segments;
    if (const StationTrend *readings = m_series.station(curve.station))
        segments = decimateTrend(readings->times(), readings->values(curve.channel), readings->breaks(),
                                 m_range.from(), m_range.to(), columns);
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
        QLineSeries *line = run(curve, i);
        // A reading alone between gaps is a dot, not nothing.
        line->setPointsVisible(segments[i].size() == 1);
        line->replace(QList<QPointF>(segments[i].begin(), segments[i].end()));
    }
    for (std::size_t i = segments.size(); i < curve.runs.size(); ++i)
        if (curve.runs[i]->count() > 0)
            curve.runs[i]->clear();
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
