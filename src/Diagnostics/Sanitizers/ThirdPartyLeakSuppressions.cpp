// Compiled only into sanitized builds of the programs (not into a library, where nothing would
// pull it in): what third-party libraries keep for the process's life is no leak of ours, so a
// sanitized program run by hand ends with its own status rather than LeakSanitizer's.
extern "C" const char* __lsan_default_suppressions() {
  // c-ares (gRPC's name resolver) keeps a few bytes per resolver channel until the process ends.
  return "leak:libcares.so\n";
}
