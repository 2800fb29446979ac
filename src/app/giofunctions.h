#pragma once

// The GIO, GObject and GLib functions the trash opens at run time (trash.cpp), as a list macro:
// F(name) for each. The package's dependency on GLib is found from this list (lazyprobe.cpp);
// a function the trash takes must be named here or it does not build.
#define GIO_FUNCTIONS(F)                                                                           \
    F(g_file_new_for_path)                                                                         \
    F(g_file_trash)                                                                                \
    F(g_object_unref)                                                                              \
    F(g_clear_error)
