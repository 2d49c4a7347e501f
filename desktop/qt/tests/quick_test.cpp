// The views under QtQuickTest, with the module "Varkel" compiled into the program (the test
// imports it from qrc:/qt/qml).
#include <QtQuickTest>

#include "quick_setup.hpp"

QUICK_TEST_MAIN_WITH_SETUP(desktop_views, varkel_desktop_qt_views_test::Setup)
