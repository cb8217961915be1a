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

QString askCsvFile(QWidget *parent, const QString &title, const QString &folder, QFileDialog::Options options = {})
{
    QFileDialog dialog(parent, title, folder, DialogTexts::tr("CSV 文件 (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(options);
    // So that the file it asks about before replacing it is the one that will be written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

RecordsDialogs RecordsDialogs::modal()
{
    RecordsDialogs dialogs;
    dialogs.recordingFile = [](QWidget *parent, const QString &folder) {
        // Whether an existing file is appended to or replaced is asked next, not here.
        return askCsvFile(parent, DialogTexts::tr("记录到文件"), folder, QFileDialog::DontConfirmOverwrite);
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
    dialogs.exportFile = [](QWidget *parent, const QString &folder) {
        return askCsvFile(parent, DialogTexts::tr("导出通讯记录"), folder);
    };
    dialogs.warn = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text);
    };
    return dialogs;
}
