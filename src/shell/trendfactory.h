#pragma once

class QWidget;
class TrendSeries;

// What the program looks up in libluxtrend: a TrendWindow over `series`, a window of `parent`.
// The series outlives the window.
using CreateTrendWindow = QWidget *(*)(const TrendSeries &series, QWidget *parent);
inline constexpr char kCreateTrendWindow[] = "luxCreateTrendWindow";
