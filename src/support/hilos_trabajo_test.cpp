#include "support/hilos_trabajo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace varn {
namespace {

// Every index runs exactly once per call, on more than one thread when
// asked, over many rounds with different thread counts (the workers of
// earlier rounds are reused), and two callers at once each get their own
// tasks run whole.
TEST(HilosTrabajo, CadaIndiceUnaVezEnVariosHilos) {
    std::set<std::thread::id> vistos;
    std::mutex mutexVistos;
    auto ronda = [&](size_t n, int hilos, int marca, std::vector<std::atomic<int>>& cuenta) {
        EjecutarEnHilos(n, hilos, [&](size_t i) {
            cuenta[i] += marca;
            {
                const std::lock_guard<std::mutex> l(mutexVistos);
                vistos.insert(std::this_thread::get_id());
            }
            // Until a second thread has taken part, a task waits a while (at
            // most 100 ms) so that a worker slow to wake (under Wine, on a
            // loaded machine) finds tasks left instead of the caller running
            // them all.
            const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < limite) {
                {
                    const std::lock_guard<std::mutex> l(mutexVistos);
                    if (vistos.size() > 1) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    for (int r = 0; r < 40; ++r) {
        const size_t n = static_cast<size_t>(r % 7);
        std::vector<std::atomic<int>> cuenta(n);
        ronda(n, 1 + r % 4, 1, cuenta);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(cuenta[i], 1) << "ronda " << r << ", " << i;
    }
    EXPECT_GT(vistos.size(), 1u);

    std::vector<std::atomic<int>> a(300), b(300);
    std::thread otro([&] { ronda(a.size(), 3, 1, a); });
    ronda(b.size(), 3, 2, b);
    otro.join();
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], 1) << i;
        ASSERT_EQ(b[i], 2) << i;
    }
}

}  // namespace
}  // namespace varn
