// Linked into sanitized builds of korvel only. In a window on X11, SDL opens the session bus
// (screensaver and input method) and libdbus keeps a buffer of its own until the process ends;
// the leak checker leaves that library's allocations aside and keeps watching ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
