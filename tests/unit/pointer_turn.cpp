#include "pointer_turn.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

PointerTurn::PointerTurn()
{
    // One turn for each display: other displays have pointers of their own.
    std::string name = "glimmerkin-pointer-turn";
    if (const char* display = std::getenv("DISPLAY"))
        for (const char* c = display; *c; ++c)
            name += (*c >= '0' && *c <= '9') ? *c : '-';
    std::error_code error;
    folder_ = std::filesystem::temp_directory_path(error) / name;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::create_directory(folder_, error)) {
            held_ = true;
            return;
        }
        const auto made = std::filesystem::last_write_time(folder_, error);
        if (!error && std::filesystem::file_time_type::clock::now() - made > std::chrono::minutes(1))
            std::filesystem::remove(folder_, error);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PointerTurn::~PointerTurn()
{
    std::error_code error;
    if (held_)
        std::filesystem::remove(folder_, error);
}
