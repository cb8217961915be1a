#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Answers the modal dialog that open() puts up (QFileDialog, QMessageBox, QInputDialog), which
// would otherwise wait for an operator: once it shows, answer() looks at it and may accept it;
// whatever answer() leaves open is then rejected. False when open() returned without a dialog.
inline bool answerModalDialog(const std::function<void()> &open, const std::function<void(QDialog &)> &answer)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        answered = true;
        answer(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    open();
    return answered;
}
