// A shared library that looks like a client library but stops after its
// first entry point, for the test that a missing entry point is reported.

extern "C" __attribute__((visibility("default"))) int isc_attach_database()
{
    return 0;
}
