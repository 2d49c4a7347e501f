// The views under QtQuickTest, with the module "Varkel" compiled into the program (the test
// imports it from qrc:/qt/qml).
#include <QtQuickTest>

QUICK_TEST_MAIN(desktop_views)
