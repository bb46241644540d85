// The metafile text tests ask fontconfig for font families; fontconfig keeps a
// few hundred bytes for each name it has resolved, which the leak checker of
// the sanitizer build reports at exit. Only that library's leaks are ignored.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
