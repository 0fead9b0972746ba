// c-ares (through gRPC's resolver) leaks a few bytes per lookup of "localhost"; that is not
// ours, so LeakSanitizer builds of the tests that open gRPC channels skip leaks from it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcares.so\n"; }
