// Linked into every program of the sanitizer build: how LeakSanitizer looks at it as it ends.

// What SDL and the system libraries below it leave behind is set aside by the suppressions file of
// the repository, read wherever the program is started from.
extern "C" const char* __lsan_default_options() {
  return "suppressions=\"" ORVALIS_LEAK_SUPPRESSIONS "\":print_suppressions=0";
}

// A library's globals go when it is unloaded, and whatever they still pointed to then looks
// leaked, allocated by code no longer there to be named: the GL driver is unloaded as SDL closes
// the display, its caches still allocated. In this build nothing is unloaded, so the check sees
// what every library still holds, under the library's name.
extern "C" int dlclose(void*) { return 0; }
