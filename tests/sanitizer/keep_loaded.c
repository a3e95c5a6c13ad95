/* keep_loaded.c: preloaded into every process of the sanitizer pass, so that
 * no shared library is ever unloaded. LeakSanitizer reports leaks when the
 * process ends; by then the GL driver (which SDL and Mesa load and unload
 * with each window) is gone, its frames read "<unknown module>", and no
 * suppression by library name can match them. With the libraries kept, each
 * leak keeps the name of the library it came from, and lsan.supp can name
 * exactly the driver's. Nothing else changes: dlclose() only ever frees
 * code, and a process of the test run ends soon anyway.
 *
 * Built without sanitizers (it must load into any program, instrumented or
 * not) by tests/sanitizer/run.sh. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
