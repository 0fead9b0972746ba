// Compiled only into sanitized builds of the programs (not into a library, where nothing would
// pull it in): what third-party libraries keep for the process's life is no leak of ours, so a
// sanitized program run by hand ends with its own status rather than LeakSanitizer's.
extern "C" const char* __lsan_default_suppressions() {
  // c-ares (gRPC's name resolver) keeps a few bytes per resolver channel until the process ends.
  return "leak:libcares.so\n";
}

// The suppression above is expected at every exit: listing it would be noise on the program's
// output (and a report file wherever reports are collected).
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
