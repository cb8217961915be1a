#pragma once

#include <QString>

#include <optional>

// A pseudo-terminal pair carrying raw bytes both ways: no echo, no line discipline rewriting CR
// or LF. The setting belongs to the terminal, not to a descriptor: it is still there when a
// program opens the slave after these are closed. Both descriptors are the caller's to close.
struct RawTerminalPair
{
    int master = -1;
    int slave = -1;
    QString slavePath;
};

std::optional<RawTerminalPair> openRawTerminalPair();
