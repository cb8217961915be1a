#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

// A console window shows what luxctl writes (UTF-8, see packaging/windows/utf8.manifest) as
// UTF-8 too, not in the console's own code page.
namespace {

const bool g_utf8Console = [] {
    SetConsoleOutputCP(CP_UTF8);
    return true;
}();

// Standard output carries the bytes luxctl writes, as on Linux: a CSV row's own CRLF would
// otherwise leave as CR CR LF.
const bool g_binaryOutput = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    return true;
}();

} // namespace
