#include "trendwindow.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Channel
{
    const char *name;
    const char *unit;
    QColor colour;
};

const Channel kChannels[TrendSeries::Channels] = {
    { QT_TRANSLATE_NOOP("TrendWindow", "光照度 (lx)"), "lx", QColor(0xD0, 0x8A, 0x00) },
    { QT_TRANSLATE_NOOP("TrendWindow", "温度 (℃)"), "℃", QColor(0xC0, 0x20, 0x20) },
    { QT_TRANSLATE_NOOP("TrendWindow", "湿度 (%RH)"), "%RH", QColor(0x20, 0x60, 0xC0) },
};

struct Span
{
    const char *name;
    qint64 ms; // 0: all readings kept
};

const Span kSpans[] = {
    { QT_TRANSLATE_NOOP("TrendWindow", "最近 1 分钟"), 60'000 },
    { QT_TRANSLATE_NOOP("TrendWindow", "最近 10 分钟"), 600'000 },
    { QT_TRANSLATE_NOOP("TrendWindow", "最近 1 小时"), 3'600'000 },
    { QT_TRANSLATE_NOOP("TrendWindow", "全部"), 0 },
};
constexpr int kDefaultSpan = 1;

// Local time ticks on whole seconds, minutes or hours, labelled as finely as their step.
class TimeTicker : public QCPAxisTicker
{
public:
    void generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override
    {
        const TrendTicks found = trendTimeTicks(qint64(std::ceil(range.lower)), qint64(std::floor(range.upper)),
                                                tickCount() + 1);
        ticks.clear();
        for (const qint64 at : found.at)
            ticks.append(double(at));
        if (subTicks)
            subTicks->clear();
        if (tickLabels) {
            tickLabels->clear();
            for (const qint64 at : found.at)
                tickLabels->append(trendTickText(at, found.stepMs));
        }
    }
};

QString valueText(float value, int channel)
{
    if (std::isnan(value))
        return QStringLiteral("—");
    return QString::number(double(value), 'f', channel == 0 ? 0 : 1) + QLatin1Char(' ')
        + QString::fromUtf8(kChannels[channel].unit);
}

} // namespace

TrendWindow::TrendWindow(const TrendSeries &series, RecordsDialogs dialogs, CsvFileChoice files, QWidget *parent)
    : QWidget(parent, Qt::Window), m_series(series), m_dialogs(std::move(dialogs)), m_files(std::move(files))
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(tr("趋势图"));
    resize(960, 560);

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("trendPlot"));
    m_plot->setNotAntialiasedElements(QCP::aePlottables);
    // The readout follows the mouse without a button held.
    m_plot->setMouseTracking(true);
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker));
    m_plot->xAxis->ticker()->setTickCount(7);
    m_plot->xAxis->setSubTicks(false);
    const auto valueAxis = [](QCPAxis *axis, int channel) {
        axis->setVisible(true);
        axis->setLabel(tr(kChannels[channel].name));
        // Plain numbers as fine as the step ("47.5", "17500"), never powers of ten.
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setNumberPrecision(7);
        axis->setLabelColor(kChannels[channel].colour);
        axis->setTickLabelColor(kChannels[channel].colour);
    };
    valueAxis(m_plot->yAxis, 0);
    valueAxis(m_plot->yAxis2, 1);
    m_humidityAxis = m_plot->axisRect()->addAxis(QCPAxis::atRight);
    valueAxis(m_humidityAxis, 2);
    // The legend in a row of its own above the plot, so it never hides a line.
    m_plot->legend->setVisible(true);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setWrap(TrendSeries::Channels);
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->legend->setMargins(QMargins(4, 2, 4, 2));

    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("spanBox"));
    for (const Span &span : kSpans)
        m_spanBox->addItem(tr(span.name));
    m_spanBox->setCurrentIndex(kDefaultSpan);
    connect(m_spanBox, &QComboBox::activated, this, &TrendWindow::spanChosen);
    auto *zoomInButton = new QPushButton(tr("放大"), this);
    zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    auto *zoomOutButton = new QPushButton(tr("缩小"), this);
    zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    auto *latestButton = new QPushButton(tr("最新"), this);
    latestButton->setObjectName(QStringLiteral("latestButton"));
    latestButton->setToolTip(tr("回到最新数据，随新数据移动"));
    connect(zoomInButton, &QPushButton::clicked, this, [this] { zoom(0.5); });
    connect(zoomOutButton, &QPushButton::clicked, this, [this] { zoom(2.0); });
    connect(latestButton, &QPushButton::clicked, this, &TrendWindow::showLatest);
    m_stationButton = new QToolButton(this);
    m_stationButton->setObjectName(QStringLiteral("stationButton"));
    m_stationButton->setText(tr("站号"));
    m_stationButton->setToolTip(tr("显示哪些端口和站号的曲线"));
    m_stationButton->setPopupMode(QToolButton::InstantPopup);
    m_stationButton->setMenu(new QMenu(m_stationButton));
    auto *imageButton = new QPushButton(tr("导出图片…"), this);
    imageButton->setObjectName(QStringLiteral("exportImageButton"));
    auto *dataButton = new QPushButton(tr("导出数据…"), this);
    dataButton->setObjectName(QStringLiteral("exportDataButton"));
    connect(imageButton, &QPushButton::clicked, this, &TrendWindow::exportImage);
    connect(dataButton, &QPushButton::clicked, this, &TrendWindow::exportData);
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("readout"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_spanBox);
    buttons->addWidget(zoomInButton);
    buttons->addWidget(zoomOutButton);
    buttons->addWidget(latestButton);
    buttons->addWidget(m_stationButton);
    buttons->addStretch();
    buttons->addWidget(imageButton);
    buttons->addWidget(dataButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_readout);

    connect(m_plot, &QCustomPlot::mouseWheel, this, &TrendWindow::wheel);
    connect(m_plot, &QCustomPlot::mousePress, this, &TrendWindow::press);
    connect(m_plot, &QCustomPlot::mouseMove, this, &TrendWindow::move);
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this] { m_dragging = false; });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &TrendWindow::showLatest);

    m_redraw = new QTimer(this);
    m_redraw->setInterval(RedrawMs);
    connect(m_redraw, &QTimer::timeout, this, [this] {
        // A redraw repaints the whole plot: not before time has moved a pixel column.
        const qint64 msPerColumn = m_range.span() / std::max(1, m_plot->axisRect()->width());
        if (m_dirty && (!m_sinceRedraw.isValid() || m_sinceRedraw.elapsed() >= msPerColumn))
            redraw();
    });
    if (!m_series.empty())
        m_range.setLatest(m_series.latest());
    updateKeys();
}

QString TrendWindow::keyName(const TrendKey &key)
{
    if (key.port.isEmpty())
        return tr("站 %1").arg(key.station);
    return tr("%1 · 站 %2").arg(key.port).arg(key.station);
}

QCPGraph *TrendWindow::graph(int channel, const TrendKey &key) const
{
    for (const Curve &curve : m_curves)
        if (curve.key == key && curve.channel == channel)
            return curve.line;
    return nullptr;
}

void TrendWindow::showKeys(const std::vector<TrendKey> &keys)
{
    m_picked = true;
    std::vector<TrendKey> shown;
    for (const TrendKey &key : m_known)
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            shown.push_back(key);
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    const auto actions = m_stationButton->menu()->actions();
    for (std::size_t i = 0; i < m_known.size() && i < std::size_t(actions.size()); ++i) {
        const QSignalBlocker quiet(actions[qsizetype(i)]);
        actions[qsizetype(i)]->setChecked(std::find(m_shown.begin(), m_shown.end(), m_known[i]) != m_shown.end());
    }
    rebuildCurves();
    m_dirty = true;
    redraw();
}

void TrendWindow::updateKeys()
{
    const std::vector<TrendKey> known = m_series.keys();
    if (known == m_known && !m_curves.empty())
        return;
    for (const TrendKey &key : known)
        if (!m_picked && std::find(m_known.begin(), m_known.end(), key) == m_known.end())
            m_shown.push_back(key);
    std::sort(m_shown.begin(), m_shown.end());
    m_known = known;
    QMenu *menu = m_stationButton->menu();
    menu->clear();
    for (const TrendKey &key : m_known) {
        QAction *action = menu->addAction(keyName(key));
        action->setObjectName(QStringLiteral("station:%1:%2").arg(key.port).arg(key.station));
        action->setCheckable(true);
        action->setChecked(std::find(m_shown.begin(), m_shown.end(), key) != m_shown.end());
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            std::vector<TrendKey> keys = m_shown;
            if (on)
                keys.push_back(key);
            else
                keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
            showKeys(keys);
        });
    }
    // With a single line there is nothing to pick.
    m_stationButton->setVisible(m_known.size() > 1);
    rebuildCurves();
}

void TrendWindow::rebuildCurves()
{
    static constexpr Qt::PenStyle kStyles[] = { Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine };
    for (const Curve &curve : m_curves) {
        m_plot->removeGraph(curve.line);
        m_plot->removeGraph(curve.dots);
    }
    m_curves.clear();
    QCPAxis *axes[TrendSeries::Channels] = { m_plot->yAxis, m_plot->yAxis2, m_humidityAxis };
    for (std::size_t place = 0; place < m_shown.size(); ++place)
        for (int channel = 0; channel < TrendSeries::Channels; ++channel) {
            Curve curve;
            curve.key = m_shown[place];
            curve.channel = channel;
            // Each line of a value in the value's colour, told apart by its pattern.
            // One pixel wide: QPainter strokes wider lines through a path fill, about 400 times
            // slower on the zigzag of an hour's min/max columns.
            QPen pen(kChannels[channel].colour);
            pen.setWidth(1);
            pen.setStyle(kStyles[place % std::size(kStyles)]);
            curve.line = m_plot->addGraph(m_plot->xAxis, axes[channel]);
            curve.line->setName(keyName(curve.key) + QLatin1Char(' ') + tr(kChannels[channel].name));
            curve.line->setPen(pen);
            curve.line->setAdaptiveSampling(false); // the points are already one or two a column
            curve.dots = m_plot->addGraph(m_plot->xAxis, axes[channel]);
            curve.dots->setLineStyle(QCPGraph::lsNone);
            curve.dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kChannels[channel].colour, 5));
            curve.dots->removeFromLegend();
            m_curves.push_back(curve);
        }
}

void TrendWindow::seriesChanged()
{
    if (!m_series.empty())
        m_range.setLatest(m_series.latest());
    if (m_all)
        following(true);
    updateKeys();
    m_dirty = true;
}

void TrendWindow::following(bool all)
{
    m_all = all;
    if (all)
        m_range.follow(std::max(m_series.latest() - m_series.earliest(), TrendRange::MinSpanMs));
}

void TrendWindow::spanChosen(int index)
{
    if (index < 0 || index >= int(std::size(kSpans)))
        return;
    if (kSpans[index].ms == 0)
        following(true);
    else {
        m_all = false;
        m_range.follow(kSpans[index].ms);
    }
    m_dirty = true;
    redraw();
}

void TrendWindow::zoom(double factor)
{
    m_range.zoom(factor, m_range.from() + m_range.span() / 2);
    m_all = false;
    m_spanBox->setCurrentIndex(-1);
    m_dirty = true;
    redraw();
}

void TrendWindow::pan(double plotWidths)
{
    m_range.pan(qint64(std::llround(plotWidths * double(m_range.span()))));
    m_all = false;
    m_spanBox->setCurrentIndex(-1);
    m_dirty = true;
    redraw();
}

void TrendWindow::showLatest()
{
    if (m_spanBox->currentIndex() < 0)
        m_spanBox->setCurrentIndex(kDefaultSpan);
    spanChosen(m_spanBox->currentIndex());
}

void TrendWindow::redraw()
{
    m_dirty = false;
    m_sinceRedraw.start();
    double low[TrendSeries::Channels];
    double high[TrendSeries::Channels];
    std::fill(std::begin(low), std::end(low), std::numeric_limits<double>::infinity());
    std::fill(std::begin(high), std::end(high), -std::numeric_limits<double>::infinity());
    for (Curve &curve : m_curves)
        drawCurve(curve, low[curve.channel], high[curve.channel]);
    m_plot->xAxis->setRange(double(m_range.from()), double(m_range.to()));
    QCPAxis *axes[TrendSeries::Channels] = { m_plot->yAxis, m_plot->yAxis2, m_humidityAxis };
    for (int channel = 0; channel < TrendSeries::Channels; ++channel) {
        const auto [from, to] = trendValueRange(channel, low[channel], high[channel]);
        axes[channel]->setRange(from, to);
    }
    m_plot->replot();
}

void TrendWindow::drawCurve(Curve &curve, double &low, double &high)
{
    const int columns = std::max(1, m_plot->axisRect()->width());
    std::vector<std::vector<QPointF>> segments;
    if (const StationTrend *readings = m_series.at(curve.key))
        segments = decimateTrend(readings->times(), readings->values(curve.channel), readings->breaks(),
                                 m_range.from(), m_range.to(), columns);
    const double from = double(m_range.from());
    const double to = double(m_range.to());
    QVector<QCPGraphData> line;
    QVector<QCPGraphData> dots;
    for (const auto &segment : segments) {
        for (const QPointF &point : segment) {
            // The points just outside lead the line to the edges but do not scale the axis.
            if (point.x() >= from && point.x() <= to) {
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
        // A reading alone between gaps is a dot, not nothing.
        if (segment.size() == 1) {
            dots.append(QCPGraphData(segment.front().x(), segment.front().y()));
            continue;
        }
        // A NaN between two runs breaks the line there.
        if (!line.isEmpty())
            line.append(QCPGraphData(line.back().key, std::numeric_limits<double>::quiet_NaN()));
        for (const QPointF &point : segment)
            line.append(QCPGraphData(point.x(), point.y()));
    }
    curve.line->data()->set(line, true);
    curve.dots->data()->set(dots, true);
}

qint64 TrendWindow::timeAt(double x) const
{
    const double at = m_plot->xAxis->pixelToCoord(x);
    return std::clamp(qint64(std::llround(at)), m_range.from(), m_range.to());
}

QString TrendWindow::readoutAt(double x) const
{
    const qint64 at = timeAt(x);
    const QString time = QDateTime::fromMSecsSinceEpoch(at).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    // Near enough to be the reading under the mouse: three pixel columns, or two seconds.
    const qint64 within = std::max<qint64>(2000, 3 * m_range.span() / std::max(1, m_plot->axisRect()->width()));
    QStringList parts;
    for (const TrendKey &key : m_shown) {
        const StationTrend *readings = m_series.at(key);
        const auto found = readings ? nearestReading(*readings, at, within) : std::nullopt;
        if (!found)
            continue;
        QStringList values;
        for (int channel = 0; channel < TrendSeries::Channels; ++channel)
            values << valueText(readings->values(channel)[*found], channel);
        parts << keyName(key) + QStringLiteral(": ") + values.join(QStringLiteral("  "));
    }
    if (parts.isEmpty())
        return tr("%1  无数据").arg(time);
    return time + QStringLiteral("  ") + parts.join(QStringLiteral("  |  "));
}

void TrendWindow::wheel(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    m_range.zoom(std::pow(0.8, steps), timeAt(event->position().x()));
    m_all = false;
    m_spanBox->setCurrentIndex(-1);
    m_dirty = true;
    redraw();
}

void TrendWindow::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragX = event->position().x();
}

void TrendWindow::move(QMouseEvent *event)
{
    const double x = event->position().x();
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        const double width = m_plot->axisRect()->width();
        if (width > 0)
            pan((m_dragX - x) / width);
        m_dragX = x;
    }
    m_readout->setText(readoutAt(x));
}

void TrendWindow::exportImage()
{
    if (!m_dialogs.trendImageFile)
        return;
    const QString path = m_files.choose([this](const QString &folder) { return m_dialogs.trendImageFile(this, folder); });
    if (path.isEmpty())
        return;
    redraw();
    const bool pdf = QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0;
    const bool saved = pdf ? m_plot->savePdf(path) : m_plot->savePng(path);
    if (!saved && m_dialogs.warn)
        m_dialogs.warn(this, tr("导出图片"), tr("无法写入 %1。").arg(QDir::toNativeSeparators(path)));
}

void TrendWindow::exportData()
{
    if (!m_dialogs.trendDataFile)
        return;
    const QString path = m_files.choose([this](const QString &folder) { return m_dialogs.trendDataFile(this, folder); });
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray csv = trendCsv(m_series, m_shown, m_range.from(), m_range.to());
    // commit() alone reports success on a full disk; the flush sees the failed write.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.flush() || !file.commit()) {
        if (m_dialogs.warn)
            m_dialogs.warn(this, tr("导出数据"),
                           tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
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
