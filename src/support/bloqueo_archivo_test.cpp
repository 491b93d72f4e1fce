#include "support/bloqueo_archivo.h"

#include <gtest/gtest.h>

// These cases start and kill child processes with fork(): POSIX only. On
// Windows the jobs of varn_batch.exe under Wine run this code, but its
// dead-run and lock-release cases have no test of their own there yet.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace varn {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class BloqueoArchivo : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("varn_bloqueo_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        archivo_ = dir_ / "x.lck";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_, archivo_;
};

// Two holders of one byte exclude each other, even in one process; other
// bytes are free; a released byte can be taken again; a bounded wait ends
// with nothing after about its length, or with the lock once it is let go.
TEST_F(BloqueoArchivo, UnByteUnDuenoYEsperaAcotada) {
    auto a = TBloqueoArchivo::Intentar(archivo_, 7);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->sinSoporte());
    EXPECT_FALSE(TBloqueoArchivo::Intentar(archivo_, 7));
    EXPECT_TRUE(TBloqueoArchivo::Intentar(archivo_, 8));
    EXPECT_TRUE(TBloqueoArchivo::Intentar(archivo_, uint64_t{1234} << 24 | 45000));

    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(TBloqueoArchivo::Tomar(archivo_, 7, milliseconds(300)));
    const auto esperado = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(esperado, milliseconds(300));
    EXPECT_LT(esperado, milliseconds(3000));

    std::thread soltar([&] {
        std::this_thread::sleep_for(milliseconds(200));
        a.reset();
    });
    EXPECT_TRUE(TBloqueoArchivo::Tomar(archivo_, 7, milliseconds(10000)));
    soltar.join();
    EXPECT_EQ(fs::file_size(archivo_), 0u);  // never written
}

// The lock of a process that dies (killed, no clean-up of its own) is free
// at once for the others.
TEST_F(BloqueoArchivo, UnProcesoMuertoNoDejaElBloqueo) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        auto b = TBloqueoArchivo::Intentar(archivo_, 3);
        const char c = b ? 'S' : 'N';
        if (::write(tubo[1], &c, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(tubo[0], &c, 1), 1);
    EXPECT_EQ(c, 'S');
    EXPECT_FALSE(TBloqueoArchivo::Intentar(archivo_, 3));
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, nullptr, 0);
    EXPECT_TRUE(TBloqueoArchivo::Intentar(archivo_, 3));
    ::close(tubo[0]);
    ::close(tubo[1]);
}

}  // namespace
}  // namespace varn
#endif  // _WIN32
