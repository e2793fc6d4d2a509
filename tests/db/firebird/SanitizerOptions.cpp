// Defaults for the sanitizer runtime of this test program; ASAN_OPTIONS from
// the environment still adds to and overrides them.
//
// The client library loads and unloads its plugins (the embedded engine,
// authentication) as attachments come and go. With glibc 2.36 the leak
// checker of GCC 12's runtime then sometimes walks a stale record of a
// plugin's thread-local block at exit and crashes ("Tracer caught signal 11",
// "LeakSanitizer has encountered a fatal error"), depending on the memory
// layout of the run. Not intercepting __tls_get_addr leaves those blocks out
// of the walk; no leak is hidden or reported by it in these tests.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
