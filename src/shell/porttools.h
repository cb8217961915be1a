#pragma once

#include "serial/serialdevices.h"

#include <QString>

class CommControl;
class QMainWindow;
class QMenu;

// Hangs the serial-port tools on the frame around the window: 通讯 -> 串口映射… in menu, where each
// item leads in the drop-down of the port list (the frame's child named Combo1), and why the port
// did not open in the frame's status bar (a label named portFailure), until it opens; which
// settings files were not read (a label named settingsNote). listDevices defaults to the system's
// list.
void installPortTools(QMainWindow &frame, QMenu *menu, CommControl &comm, const QString &settingsDir,
                      DeviceLister listDevices = {});
