#include "recordsdialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The translation context of the texts below.
struct DialogTexts
{
    Q_DECLARE_TR_FUNCTIONS(RecordsDialogs)
};

} // namespace

RecordsDialogs RecordsDialogs::modal()
{
    RecordsDialogs dialogs;
    dialogs.recordingFile = [](QWidget *parent) {
        // Whether an existing file is appended to or replaced is asked next, not here.
        return QFileDialog::getSaveFileName(parent, DialogTexts::tr("记录到文件"), QString(),
                                            DialogTexts::tr("CSV 文件 (*.csv)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    dialogs.appendOrReplace = [](QWidget *parent, const QString &path) -> std::optional<CsvRecorder::Mode> {
        QMessageBox box(QMessageBox::Question, DialogTexts::tr("开始记录"),
                        DialogTexts::tr("文件 %1 已存在。").arg(QDir::toNativeSeparators(path)), QMessageBox::Cancel,
                        parent);
        box.setInformativeText(DialogTexts::tr("追加到文件末尾，还是替换整个文件？"));
        QPushButton *append = box.addButton(DialogTexts::tr("追加"), QMessageBox::AcceptRole);
        QPushButton *replace = box.addButton(DialogTexts::tr("替换"), QMessageBox::DestructiveRole);
        box.setDefaultButton(append);
        box.exec();
        if (box.clickedButton() == append)
            return CsvRecorder::Mode::Append;
        if (box.clickedButton() == replace)
            return CsvRecorder::Mode::Replace;
        return std::nullopt;
    };
    dialogs.exportFile = [](QWidget *parent) {
        return QFileDialog::getSaveFileName(parent, DialogTexts::tr("导出通讯记录"), QString(),
                                            DialogTexts::tr("CSV 文件 (*.csv)"));
    };
    dialogs.warn = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text);
    };
    return dialogs;
}
