#pragma once
#include <filesystem>

// Tests run side by side on one display, and one that moves the pointer would turn another's
// eyes or drag its window: those that depend on the pointer take turns. The turn is a folder,
// made by one process at a time; one left by a test that was killed is taken after a minute.
class PointerTurn {
public:
    PointerTurn();
    ~PointerTurn();
    PointerTurn(const PointerTurn&) = delete;
    PointerTurn& operator=(const PointerTurn&) = delete;

private:
    std::filesystem::path folder_;
    bool held_ = false;
};
