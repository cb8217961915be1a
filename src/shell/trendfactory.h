#pragma once

#include "records/trend.h"

class QWidget;

// What the program looks up in libluxtrend: a TrendWindow over `series`, a window of `parent`.
// The series outlives the window.
using CreateTrendWindow = QWidget *(*)(const TrendSeries &series, QWidget *parent);
inline constexpr char kCreateTrendWindow[] = "luxCreateTrendWindow";
// The window's slot the program calls with each new reading.
inline constexpr char kSeriesChanged[] = "seriesChanged()";

// The program and the library each compile their own TrendSeries, and the series crosses between
// them by reference: a library from another build (a portable copy updated by halves) is refused
// rather than read with another layout. The revision counts changes of the factory's terms.
using TrendInterface = int (*)();
inline constexpr char kTrendInterface[] = "luxTrendInterface";
inline constexpr int kTrendInterfaceRevision = 1;
inline constexpr int kTrendInterfaceKey = kTrendInterfaceRevision << 16 | int(sizeof(TrendSeries));
