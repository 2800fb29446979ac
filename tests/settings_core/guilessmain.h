#pragma once

#include <QCoreApplication>
#include <QTest>

#include <cstring>
#include <vector>

// Every test is started with "-platform offscreen"; a test without a GUI has no platform to
// choose, and Qt Test rejects the option, so it is dropped before Qt Test sees the arguments.
#define QUILLANE_GUILESS_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        std::vector<char *> args;                                                                  \
        for (int i = 0; i < argc; ++i) {                                                           \
            if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc) {                          \
                ++i;                                                                               \
                continue;                                                                          \
            }                                                                                      \
            args.push_back(argv[i]);                                                               \
        }                                                                                          \
        int count = int(args.size());                                                              \
        args.push_back(nullptr);                                                                   \
        QCoreApplication app(count, args.data());                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        TestObject test;                                                                           \
        return QTest::qExec(&test, count, args.data());                                            \
    }
