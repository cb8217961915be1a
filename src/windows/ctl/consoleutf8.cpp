#include <windows.h>

// A console window shows what luxctl writes (UTF-8, see packaging/windows/utf8.manifest) as
// UTF-8 too, not in the console's own code page.
namespace {

const bool g_utf8Console = [] {
    SetConsoleOutputCP(CP_UTF8);
    return true;
}();

} // namespace
