#pragma once

#include <QtGlobal>

// Asks the driver of the open tty handle to drive RTS itself: raised while it sends, dropped
// after (RS-485 mode). False where the driver has no such mode (a pseudo-terminal, most USB
// adapters' drivers): the caller names the refusal.
bool enableRtsOnSend(qintptr handle);
