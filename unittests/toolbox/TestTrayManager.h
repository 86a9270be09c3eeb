// A tray manager of a test: it owns the system-tray selection of the display's screen, so that a
// program's tray icon docks (the requests to embed it are left unanswered). Kept apart from the
// tests so that the X headers meet no other header.
#pragma once

#include <memory>
#include <string>

namespace toolboxtest {

class TestTrayManager {
public:
    explicit TestTrayManager(const std::string& display);
    ~TestTrayManager();
    TestTrayManager(const TestTrayManager&) = delete;
    TestTrayManager& operator=(const TestTrayManager&) = delete;
    // The selection is this manager's.
    bool Owns() const;

private:
    struct X;
    std::unique_ptr<X> x_;
};

}  // namespace toolboxtest
