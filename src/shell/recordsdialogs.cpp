#include "recordsdialogs.h"

#include "csvfilechoice.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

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
    dialogs.trendImageFile = [](QWidget *parent, const QString &folder) {
        QFileDialog dialog(parent, DialogTexts::tr("导出趋势图片"), folder,
                           DialogTexts::tr("PNG 图片 (*.png);;PDF 文件 (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("png"));
        // The suffix follows the type picked, so a name typed without one is saved as that type.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.pdf")) ? QStringLiteral("pdf") : QStringLiteral("png"));
        });
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.trendDataFile = [](QWidget *parent, const QString &folder) {
        return askCsvFile(parent, DialogTexts::tr("导出趋势数据"), folder);
    };
    dialogs.trafficFile = [](QWidget *parent, const TrafficFileSettings &proposed) -> std::optional<TrafficFileSettings> {
        QDialog dialog(parent);
        dialog.setWindowTitle(DialogTexts::tr("同时写入文件"));
        auto *path = new QLineEdit(QDir::toNativeSeparators(proposed.path), &dialog);
        path->setObjectName(QStringLiteral("trafficFilePath"));
        path->setMinimumWidth(360);
        auto *browse = new QPushButton(DialogTexts::tr("浏览…"), &dialog);
        QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, path] {
            const QString chosen = askCsvFile(&dialog, DialogTexts::tr("通讯记录写入文件"),
                                              QFileInfo(QDir::fromNativeSeparators(path->text())).absolutePath(),
                                              QFileDialog::DontConfirmOverwrite);
            if (!chosen.isEmpty())
                path->setText(QDir::toNativeSeparators(chosen));
        });
        auto *limit = new QSpinBox(&dialog);
        limit->setRange(1, TrafficFileSettings::MaxLimitMiB);
        limit->setSuffix(QStringLiteral(" MB"));
        limit->setValue(proposed.limitMiB);
        auto *keep = new QSpinBox(&dialog);
        keep->setRange(1, TrafficFileSettings::MaxKeep);
        keep->setValue(proposed.keep);
        auto *fileRow = new QHBoxLayout;
        fileRow->addWidget(path);
        fileRow->addWidget(browse);
        auto *form = new QFormLayout;
        form->addRow(DialogTexts::tr("文件:"), fileRow);
        form->addRow(DialogTexts::tr("文件达到此大小时换新文件:"), limit);
        form->addRow(DialogTexts::tr("保留文件数（含正在写的）:"), keep);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addLayout(form);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted || path->text().trimmed().isEmpty())
            return std::nullopt;
        TrafficFileSettings chosen;
        chosen.path = withCsvSuffix(QDir::fromNativeSeparators(path->text().trimmed()));
        chosen.limitMiB = limit->value();
        chosen.keep = keep->value();
        return chosen;
    };
    dialogs.warn = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text);
    };
    return dialogs;
}
