#pragma once

#include "gui/QHubApplication.h"

#include <QtTest>

// main() for a suite that needs the program's application object. The test's own command
// line goes to QtTest, not to the program's option parser.
#define ZOQ_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                              \
    {                                                                                            \
        QHubApplication app(argc, argv);                                                         \
        app.setOrganizationName(QStringLiteral("ZOQ"));                                          \
        app.setApplicationName(QStringLiteral("ZOQ Hub Control"));                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                 \
        TestClass tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return QTest::qExec(&tc, argc, argv);                                                    \
    }
