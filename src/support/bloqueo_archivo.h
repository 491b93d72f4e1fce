// An exclusive lock on one byte of a lock file, held through the operating
// system for as long as the object lives. Processes that share a folder use
// it to take turns over a resource (the daily store locks one byte per day
// in a lock file of each measure folder).
//
// The lock belongs to the open file, not to the process: two objects of one
// process exclude each other exactly as two processes do, so threads with
// their own objects can stand for processes in tests. The system releases
// the lock when the file is closed, also when the process dies: a killed run
// never leaves a lock behind, and nothing needs to be cleaned after it.
//
//   POSIX:   open file description locks (fcntl F_OFD_SETLK) on the byte,
//            where the system has them (Linux); elsewhere flock() on the
//            whole file, coarser (every byte of the file is one lock) but
//            with the same guarantees.
//   Windows: LockFileEx on the byte (owned by the handle).
//
// The lock file is created empty when missing and is never written or
// removed: removing a lock file while another process waits on it would let
// two holders in at once. Locks are advisory: only code that takes them is
// kept out. A file system that cannot lock at all (some network shares)
// gives a held lock that excludes nothing (sinSoporte() is true): the
// callers must stay safe without it, and only lose the coordination.
//
// An object serves one thread; objects on different threads share nothing.
//
//   auto b = TBloqueoArchivo::Tomar(carpeta / "m1234.lck", 45000, std::chrono::seconds(30));
//   if (!b) throw Excepcion("ocupado");
//   ... work on day 45000 ...
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace varn {

class TBloqueoArchivo {
  public:
    // Takes the exclusive lock on byte `posicion` of `archivo` (created when
    // missing; its folder must exist), waiting up to `espera` while another
    // holder has it. Returns nullptr when the wait ran out. Throws
    // ErrorEntradaSalida naming the file when it cannot be opened or created.
    static std::unique_ptr<TBloqueoArchivo> Tomar(const std::filesystem::path& archivo,
                                                  uint64_t posicion,
                                                  std::chrono::milliseconds espera);

    // Takes the lock only when it is free at once; nullptr otherwise.
    static std::unique_ptr<TBloqueoArchivo> Intentar(const std::filesystem::path& archivo,
                                                     uint64_t posicion) {
        return Tomar(archivo, posicion, std::chrono::milliseconds(0));
    }

    // Releases the lock and closes the file.
    ~TBloqueoArchivo();
    TBloqueoArchivo(const TBloqueoArchivo&) = delete;
    TBloqueoArchivo& operator=(const TBloqueoArchivo&) = delete;

    // True when the file system refused to lock at all: nothing is excluded.
    bool sinSoporte() const { return sinSoporte_; }

  private:
    TBloqueoArchivo() = default;

#ifdef _WIN32
    void* manejador_ = nullptr;
#else
    int fd_ = -1;
#endif
    uint64_t posicion_ = 0;
    bool sinSoporte_ = false;
};

}  // namespace varn
