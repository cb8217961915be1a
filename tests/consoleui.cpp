#include "consoleui.h"

#include "console/frmmain.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

template<typename T>
T *named(const frmMain &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("frmMain has no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

template<typename T, size_t N>
std::array<T *, N> rows(const frmMain &window, const char *name)
{
    std::array<T *, N> found{};
    for (size_t i = 0; i < N; ++i)
        found[i] = named<T>(window, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
    return found;
}

} // namespace

ConsoleUi::ConsoleUi(const frmMain &window)
    : txtStationID(named<QLineEdit>(window, "txtStationID")),
      txtFunID(named<QLineEdit>(window, "txtFunID")),
      txtStartID(named<QLineEdit>(window, "txtStartID")),
      txtDataLength(named<QLineEdit>(window, "txtDataLength")),
      PictureShow(named<QFrame>(window, "PictureShow")),
      txtValue(rows<QLineEdit, 4>(window, "txtValue")),
      txtsetValue(rows<QLineEdit, 4>(window, "txtsetValue")),
      cmdREAD(rows<QPushButton, 4>(window, "cmdREAD")),
      cmdSet(rows<QPushButton, 4>(window, "cmdSet")),
      txtSetID(rows<QLineEdit, 2>(window, "txtSetID")),
      cmdChangeID(named<QPushButton>(window, "cmdChangeID")),
      cmdReadAdd(named<QPushButton>(window, "cmdReadAdd")),
      txtTimerSet(named<QLineEdit>(window, "txtTimerSet")),
      comDoOnce(named<QPushButton>(window, "comDoOnce")),
      cmdOneM(named<QPushButton>(window, "cmdOneM")),
      cmdStopOnce(named<QPushButton>(window, "cmdStopOnce")),
      Command1(named<QPushButton>(window, "Command1")),
      Timer2(named<QTimer>(window, "Timer2")),
      Combo1(named<QComboBox>(window, "Combo1")),
      Combo2(named<QComboBox>(window, "Combo2")),
      cmdCom(named<QPushButton>(window, "cmdCom")),
      txtCommand(named<QLineEdit>(window, "txtCommand")),
      txtState(named<QPlainTextEdit>(window, "txtState")),
      Picture2(named<QWidget>(window, "Picture2")),
      imgNotConnected(named<QLabel>(window, "imgNotConnected")),
      ImgYellow(named<QLabel>(window, "ImgYellow")),
      imgConnected(named<QLabel>(window, "imgConnected")),
      lblErrCounter(named<QLabel>(window, "lblErrCounter")),
      lblCounter(named<QLabel>(window, "lblCounter"))
{
}
