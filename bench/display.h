#pragma once

// The real program on a real X server (Xvfb, the xcb platform), driven through the preloaded
// hook (displayhook.cpp), with and without the accessibility bridge: what the operator's machine
// pays for the loop, for sitting idle with the port open, for starting, and in memory.
#include <QString>

#include <utility>
#include <vector>

using BenchRows = std::vector<std::pair<QString, QString>>;

// Rows for the program built beside this benchmark. Empty with one explaining row when Xvfb or
// the bus tools are missing.
BenchRows displayRows();

// The click-to-pixels run: this benchmark started again on the display given, with the shell's
// main window of its own; prints one line "click <round trip median> <p99> <pixels median> <p99>"
// in milliseconds. Called as a child by displayRows().
int clickToPixelsMain(int argc, char *argv[]);

// The paint pieces' rows: this benchmark started again on the display given; prints "row" lines
// and "end". Called as a child by displayRows() and paintPiecesRows().
int paintPiecesMain(int argc, char *argv[]);
// The window's paint pieces with and without each, on Xvfb.
BenchRows paintPiecesRows();
