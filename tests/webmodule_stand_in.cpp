// Stand-ins for the web module in tst_webmodule: a shared library that is no
// web module at all (built plain), and one that claims to be the web module
// of another version of the program (built with STAND_IN_VERSION). Neither
// may ever be asked to make a pane.

#include <cstdlib>

#ifdef STAND_IN_VERSION
extern "C" __attribute__((visibility("default"))) const char *talmeno_web_module_version()
{
    return STAND_IN_VERSION;
}

extern "C" __attribute__((visibility("default"))) void *talmeno_make_web_pane(void *)
{
    std::abort();
}
#else
extern "C" __attribute__((visibility("default"))) int talmeno_stand_in()
{
    return 0;
}
#endif
