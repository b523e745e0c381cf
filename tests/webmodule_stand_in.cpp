// A stand-in for the web module in tst_webmodule: a shared library that is no
// web module at all. It must never be asked to make a pane.

extern "C" __attribute__((visibility("default"))) int talmeno_stand_in()
{
    return 0;
}
