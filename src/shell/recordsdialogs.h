#pragma once

#include "records/csvrecorder.h"
#include "serial/toolsettings.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The questions the records ask the operator, each a modal dialog. Tests put answers in their
// place, so nothing blocks them.
struct RecordsDialogs
{
    // The file to record readings into, the dialog starting in folder; empty when cancelled.
    std::function<QString(QWidget *parent, const QString &folder)> recordingFile;
    // That file exists: append to it or replace it; nothing when cancelled.
    std::function<std::optional<CsvRecorder::Mode>(QWidget *parent, const QString &path)> appendOrReplace;
    // Where to export the traffic log, the dialog starting in folder; empty when cancelled.
    std::function<QString(QWidget *parent, const QString &folder)> exportFile;
    // Where to save a picture of the trend (a .png or .pdf file), the dialog starting in folder;
    // empty when cancelled.
    std::function<QString(QWidget *parent, const QString &folder)> trendImageFile;
    // Where to export the trend's readings shown, likewise (a .csv file).
    std::function<QString(QWidget *parent, const QString &folder)> trendDataFile;
    // 同时写入文件…: the traffic file, its size limit and how many files to keep, starting from
    // `proposed`; nothing when cancelled.
    std::function<std::optional<TrafficFileSettings>(QWidget *parent, const TrafficFileSettings &proposed)> trafficFile;
    // A failure the operator must see (an export that could not be written), under the title of
    // the window it concerns.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warn;

    // QFileDialog (a name typed without a suffix gets .csv) and QMessageBox.
    static RecordsDialogs modal();
};
