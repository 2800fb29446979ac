#pragma once

// The libgit2 functions the merge of a note changed elsewhere opens at run time (textmerge.cpp),
// as a list macro: F(name) for each. The package's dependency on libgit2 is found from this
// list (app/lazyprobe.cpp); a function the merge takes must be named here or it does not build.
#define LIBGIT2_FUNCTIONS(F)                                                                       \
    F(git_libgit2_init)                                                                            \
    F(git_merge_file_input_init)                                                                   \
    F(git_merge_file_options_init)                                                                 \
    F(git_merge_file)                                                                              \
    F(git_error_last)                                                                              \
    F(git_merge_file_result_free)
