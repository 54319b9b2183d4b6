// Assimp 5.2's FBX parser leaks a few hundred bytes of tokens on some malformed files (a torn
// download among them), inside the library; the leak checker leaves the library's own
// allocations aside and keeps watching ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}
