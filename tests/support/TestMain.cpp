#include <QApplication>
#include <gtest/gtest.h>

// Every test executable gets an application object so that timers, sockets
// and widgets work; windows go to the offscreen platform unless the caller
// chose another.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
