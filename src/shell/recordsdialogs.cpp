#include "recordsdialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordsDialogs", text);
}

} // namespace

RecordsDialogs RecordsDialogs::modal()
{
    RecordsDialogs dialogs;
    dialogs.recordingFile = [](QWidget *parent) {
        // Whether an existing file is appended to or replaced is asked next, not here.
        return QFileDialog::getSaveFileName(parent, tr("记录到文件"), QString(), tr("CSV 文件 (*.csv)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    dialogs.appendOrReplace = [](QWidget *parent, const QString &path) -> std::optional<CsvRecorder::Mode> {
        QMessageBox box(QMessageBox::Question, tr("开始记录"),
                        tr("文件 %1 已存在。").arg(QDir::toNativeSeparators(path)), QMessageBox::Cancel, parent);
        box.setInformativeText(tr("追加到文件末尾，还是替换整个文件？"));
        QPushButton *append = box.addButton(tr("追加"), QMessageBox::AcceptRole);
        QPushButton *replace = box.addButton(tr("替换"), QMessageBox::DestructiveRole);
        box.setDefaultButton(append);
        box.exec();
        if (box.clickedButton() == append)
            return CsvRecorder::Mode::Append;
        if (box.clickedButton() == replace)
            return CsvRecorder::Mode::Replace;
        return std::nullopt;
    };
    dialogs.exportFile = [](QWidget *parent) {
        return QFileDialog::getSaveFileName(parent, tr("导出通讯记录"), QString(), tr("CSV 文件 (*.csv)"));
    };
    dialogs.warn = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text);
    };
    return dialogs;
}
