// The window tests run on the offscreen platform (on Windows, where the build links only its own
// platform, on that one) and never block on a modal box.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/janela.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    QApplication::setFont(qvx::fonteDoPrograma());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
