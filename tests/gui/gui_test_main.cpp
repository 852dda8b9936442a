// The main of the windowed tests: a wxWidgets application without a main window is
// initialised on the display given by DISPLAY (a virtual one, see with_xvfb.py), then the
// tests run on its GUI thread.
#include "gui/application_scope.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    talvora::testing::application_scope const application{argc, argv};
    if (!application.started()) {
        fprintf(stderr, "cannot start the windowed tests: no display (DISPLAY=%s)\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 1;
    }
    return RUN_ALL_TESTS();
}
