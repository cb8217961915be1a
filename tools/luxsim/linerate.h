#pragma once

// The output rate, in bits per second, set on the terminal behind fd; for a pseudo-terminal's
// master, the rate the program on the far end set. 0 when it cannot be told.
// Apart from the rest because the kernel's termios2, which carries any rate as a number, cannot
// share a translation unit with <termios.h>.
int lineRate(int fd);
